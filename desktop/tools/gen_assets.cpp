// Build step: turns the front end's static export into the embedded asset table.
// Usage: gen_assets <export folder> <output folder>
// Writes <output>/assets_table.cpp and <output>/assets_blob.bin; does nothing when the export's
// listing is unchanged since the last run.
#include "AssetBuilder.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Compares the old file with the new content byte for byte and leaves it alone when they match, so
// it keeps its modification time. Otherwise the content goes to a sibling ".tmp" file that is then
// renamed over the target. Returns false when writing or renaming fails.
bool writeIfChanged(const fs::path& path, std::string_view content)
{
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == content)
                return true;
        }
    }
    fs::path temp = path;
    temp += ".tmp";
    {
        // The inner scope closes the stream before the rename below.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out)
            return false;
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    return !ec;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: gen_assets <export folder> <output folder>\n";
        return 2;
    }
    fs::path exportDir = argv[1];
    // Made absolute because the blob's path goes into the generated source, where it must not
    // depend on the compiler's working directory.
    fs::path outDir = fs::absolute(argv[2]);
    fs::path source = outDir / "assets_table.cpp";
    fs::path blob = outDir / "assets_blob.bin";
    std::error_code ec;
    fs::create_directories(outDir, ec);

    if (!fs::exists(exportDir / "index.html")) {
        std::cerr << "gen_assets: " << (exportDir / "index.html").string()
                  << " is missing; build the front end's static export first\n";
        return 1;
    }

    std::string fingerprint = vn::assetgen::fingerprintOf(exportDir);
    {
        std::ifstream in(source);
        std::string firstLine;
        // Skips the build only if the source opens with the current fingerprint line and the blob
        // is still there; a deleted blob forces a rebuild.
        if (in && std::getline(in, firstLine) && firstLine == "// fingerprint " + fingerprint && fs::exists(blob))
            return 0;
    }

    vn::assetgen::BuildOptions options;
    options.cacheDir = outDir / "brotli-cache";
    auto table = vn::assetgen::buildTable(exportDir, options);
    if (!table) {
        std::cerr << "gen_assets: " << table.error() << "\n";
        return 1;
    }
    const auto& built = table.value();
    std::string_view blobBytes(reinterpret_cast<const char*>(built.blob.data()), built.blob.size());
    // The blob goes first. If it cannot be written, the source keeps its old fingerprint and the
    // next run builds again.
    if (!writeIfChanged(blob, blobBytes) || !writeIfChanged(source, vn::assetgen::emitSource(built, blob, fingerprint))) {
        std::cerr << "gen_assets: cannot write into " << outDir.string() << "\n";
        return 1;
    }
    std::size_t pages = 0;
    // pageHashes is -1 by default, so entries with an index of 0 or more count as pages.
    for (const auto& entry : built.entries)
        pages += entry.pageHashes >= 0;
    std::cout << "gen_assets: " << built.entries.size() << " assets (" << pages << " pages, "
              << built.globalScriptHashes.size() << " script files), " << built.unpackedBytes << " bytes unpacked, "
              << built.blob.size() << " stored\n";
    return 0;
}
