#include "AssetBuilder.h"

#include "assets/PathHash.h"

#include <algorithm>
#include <atomic>
#include <brotli/encode.h>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <openssl/evp.h>
#include <sstream>
#include <thread>

namespace vn::assetgen {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view generatorVersion = "vn-assetgen-1";

std::array<unsigned char, 32> sha256(std::string_view bytes)
{
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

std::string hex(std::span<const unsigned char> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t findIgnoreCase(std::string_view haystack, std::string_view needle, std::size_t from)
{
    if (needle.size() > haystack.size())
        return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && lower(haystack[i + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

Result<std::string> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("cannot read " + path.string());
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::vector<std::uint8_t> compress(std::string_view raw, int quality)
{
    std::size_t capacity = BrotliEncoderMaxCompressedSize(raw.size());
    if (capacity == 0)
        capacity = raw.size() + 1024;
    std::vector<std::uint8_t> out(capacity);
    std::size_t size = out.size();
    int window = BROTLI_MAX_WINDOW_BITS; // 24
    if (!BrotliEncoderCompress(quality, window, BROTLI_MODE_GENERIC, raw.size(),
            reinterpret_cast<const std::uint8_t*>(raw.data()), &size, out.data()))
        return {};
    out.resize(size);
    return out;
}

bool isScriptFile(std::string_view path) { return path.ends_with(".js") || path.ends_with(".mjs"); }
bool isHtmlPage(std::string_view path) { return path.ends_with(".html") || path.ends_with(".htm"); }

// A C++ string literal for any bytes: octal escapes never swallow the next character.
std::string literal(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (u < 0x20 || u >= 0x7F || c == '?') {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\%03o", u);
            out += buffer;
        } else {
            out.push_back(c);
        }
    }
    return out + "\"";
}

// Calls `visit` for each regular file below `dir`, leaving out names that start with '.' and all
// below such folders; stops when `visit` returns false or listing sets `ec`.
template <class Visit>
void forEachExportedFile(const fs::path& dir, std::error_code& ec, Visit visit)
{
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!name.empty() && name.front() == '.') {
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file())
            continue;
        if (!visit(*it))
            return;
    }
}

} // namespace

std::vector<std::string_view> inlineScripts(std::string_view html)
{
    std::vector<std::string_view> scripts;
    std::size_t pos = 0;
    while ((pos = findIgnoreCase(html, "<script", pos)) != std::string_view::npos) {
        std::size_t i = pos + 7;
        if (i < html.size() && !isSpace(html[i]) && html[i] != '>' && html[i] != '/') {
            pos = i; // e.g. "<scripts"
            continue;
        }
        bool hasSrc = false;
        bool closed = false;
        while (i < html.size()) {
            while (i < html.size() && isSpace(html[i]))
                ++i;
            if (i >= html.size())
                break;
            if (html[i] == '>') {
                ++i;
                closed = true;
                break;
            }
            if (html[i] == '/') {
                ++i;
                continue;
            }
            std::size_t nameStart = i;
            while (i < html.size() && !isSpace(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/')
                ++i;
            std::string name;
            for (std::size_t k = nameStart; k < i; ++k)
                name.push_back(lower(html[k]));
            if (name == "src")
                hasSrc = true;
            while (i < html.size() && isSpace(html[i]))
                ++i;
            if (i < html.size() && html[i] == '=') {
                ++i;
                while (i < html.size() && isSpace(html[i]))
                    ++i;
                if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                    char quote = html[i++];
                    while (i < html.size() && html[i] != quote)
                        ++i;
                    if (i < html.size())
                        ++i;
                } else {
                    while (i < html.size() && !isSpace(html[i]) && html[i] != '>')
                        ++i;
                }
            }
        }
        if (!closed)
            break;
        std::size_t end = findIgnoreCase(html, "</script", i);
        if (end == std::string_view::npos)
            break;
        if (!hasSrc)
            scripts.push_back(html.substr(i, end - i));
        pos = end + 8;
    }
    return scripts;
}

std::string scriptHashExpression(std::string_view bytes)
{
    auto digest = sha256(bytes);
    unsigned char encoded[64];
    int length = EVP_EncodeBlock(encoded, digest.data(), static_cast<int>(digest.size()));
    return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(length)) + "'";
}

PerfectHash buildPerfectHash(const std::vector<std::string>& keys)
{
    PerfectHash result;
    if (keys.empty())
        return result;
    std::size_t n = keys.size();
    for (std::size_t extra = n / 8 + 1;; extra += n / 8 + 1) {
        std::size_t bucketCount = n / 4 + 1;
        std::size_t slotCount = n + extra;
        std::vector<std::vector<std::size_t>> buckets(bucketCount);
        for (std::size_t k = 0; k < n; ++k)
            buckets[assets::pathHash(keys[k], 0) % bucketCount].push_back(k);
        std::vector<std::size_t> order(bucketCount);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

        result.seeds.assign(bucketCount, 0);
        result.slots.assign(slotCount, -1);
        bool placedAll = true;
        for (std::size_t b : order) {
            if (buckets[b].empty())
                break;
            bool placed = false;
            for (std::uint32_t seed = 1; seed < 1'000'000 && !placed; ++seed) {
                std::vector<std::size_t> chosen;
                bool fits = true;
                for (std::size_t k : buckets[b]) {
                    std::size_t slot = assets::pathHash(keys[k], seed) % slotCount;
                    if (result.slots[slot] >= 0 || std::find(chosen.begin(), chosen.end(), slot) != chosen.end()) {
                        fits = false;
                        break;
                    }
                    chosen.push_back(slot);
                }
                if (!fits)
                    continue;
                for (std::size_t j = 0; j < chosen.size(); ++j)
                    result.slots[chosen[j]] = static_cast<std::int32_t>(buckets[b][j]);
                result.seeds[b] = seed;
                placed = true;
            }
            if (!placed) {
                placedAll = false;
                break;
            }
        }
        if (placedAll)
            return result;
    }
}

Result<BuiltTable> buildTable(const fs::path& exportDir, const BuildOptions& options)
{
    std::error_code ec;
    if (!fs::is_directory(exportDir, ec))
        return fail("export folder not found: " + exportDir.string());

    struct File {
        std::string path;
        std::string content;
        std::string digest;
    };
    std::vector<File> files;
    std::optional<std::string> readError;
    forEachExportedFile(exportDir, ec, [&](const fs::directory_entry& entry) {
        auto content = readFile(entry.path());
        if (!content) {
            readError = content.error();
            return false;
        }
        std::string relative = fs::relative(entry.path(), exportDir).generic_string();
        files.push_back({"/" + relative, std::move(content).value(), {}});
        return true;
    });
    if (readError)
        return fail(*readError);
    if (ec)
        return fail("cannot list " + exportDir.string() + ": " + ec.message());
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.path < b.path; });
    if (files.size() > static_cast<std::size_t>(INT32_MAX))
        return fail("too many assets");

    // Each distinct content is compressed once.
    std::map<std::string, std::size_t> contentIndex;
    std::vector<const File*> distinct;
    for (auto& file : files) {
        file.digest = hex(sha256(file.content));
        if (contentIndex.emplace(file.digest, distinct.size()).second)
            distinct.push_back(&file);
    }

    std::vector<std::vector<std::uint8_t>> compressed(distinct.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto worker = [&] {
        for (std::size_t i; (i = next++) < distinct.size();) {
            const File& file = *distinct[i];
            fs::path cached;
            if (!options.cacheDir.empty()) {
                cached = options.cacheDir / (file.digest + ".q" + std::to_string(options.quality) + ".br");
                if (auto hit = readFile(cached); hit && !hit.value().empty()) {
                    compressed[i].assign(hit.value().begin(), hit.value().end());
                    continue;
                }
            }
            compressed[i] = compress(file.content, options.quality);
            if (compressed[i].empty() && !file.content.empty()) {
                failed = true;
                continue;
            }
            if (!cached.empty()) {
                fs::path temp = cached;
                temp += ".tmp" + std::to_string(i);
                {
                    std::ofstream out(temp, std::ios::binary);
                    out.write(reinterpret_cast<const char*>(compressed[i].data()),
                        static_cast<std::streamsize>(compressed[i].size()));
                }
                std::error_code renameError;
                fs::rename(temp, cached, renameError);
            }
        }
    };
    if (!options.cacheDir.empty())
        fs::create_directories(options.cacheDir, ec);
    unsigned threadCount = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < threadCount; ++t)
        threads.emplace_back(worker);
    for (auto& thread : threads)
        thread.join();
    if (failed)
        return fail("Brotli compression failed");

    BuiltTable table;
    std::vector<std::uint32_t> offsets(distinct.size());
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        if (table.blob.size() + compressed[i].size() > UINT32_MAX)
            return fail("assets exceed 4 GiB");
        offsets[i] = static_cast<std::uint32_t>(table.blob.size());
        table.blob.insert(table.blob.end(), compressed[i].begin(), compressed[i].end());
    }

    std::map<std::string, std::int32_t> pageListByDigest;
    std::vector<std::string> keys;
    for (const auto& file : files) {
        if (file.content.size() > UINT32_MAX)
            return fail("asset too large: " + file.path);
        std::size_t c = contentIndex.at(file.digest);
        BuiltEntry entry;
        entry.path = file.path;
        entry.offset = offsets[c];
        entry.storedSize = static_cast<std::uint32_t>(compressed[c].size());
        entry.size = static_cast<std::uint32_t>(file.content.size());
        if (isScriptFile(file.path))
            table.globalScriptHashes.push_back(scriptHashExpression(file.content));
        if (isHtmlPage(file.path)) {
            auto [it, added] = pageListByDigest.emplace(file.digest, static_cast<std::int32_t>(table.pageScriptHashes.size()));
            if (added) {
                std::vector<std::string> list;
                for (auto script : inlineScripts(file.content))
                    list.push_back(scriptHashExpression(script));
                table.pageScriptHashes.push_back(std::move(list));
            }
            entry.pageHashes = it->second;
        }
        table.unpackedBytes += entry.size;
        keys.push_back(entry.path);
        table.entries.push_back(std::move(entry));
    }
    table.hash = buildPerfectHash(keys);
    return table;
}

TableView viewOf(const BuiltTable& table)
{
    TableView view;
    for (const auto& entry : table.entries)
        view.entries.push_back({entry.path, entry.offset, entry.storedSize, entry.size, entry.pageHashes});
    for (const auto& hash : table.globalScriptHashes)
        view.global.push_back(hash);
    for (const auto& list : table.pageScriptHashes) {
        std::vector<std::string_view> items(list.begin(), list.end());
        view.pageItems.push_back(std::move(items));
    }
    for (const auto& items : view.pageItems)
        view.pages.emplace_back(items);
    view.m_seeds = table.hash.seeds;
    view.m_slots = table.hash.slots;
    view.m_blob = table.blob;
    return view;
}

std::string emitSource(const BuiltTable& table, const fs::path& blobPath, std::string_view fingerprint)
{
    std::ostringstream out;
    out << "// fingerprint " << fingerprint << "\n"
        << "// Generated from the front end's static export. Do not edit.\n"
        << "#include \"assets/AssetTable.h\"\n\n"
        << "#include <cstddef>\n#include <cstdint>\n\n";
    // The path sits in an assembler string inside a C++ string literal: escape for both.
    auto escape = [](std::string_view text) {
        std::string escaped;
        for (char c : text) {
            if (c == '"' || c == '\\')
                escaped.push_back('\\');
            escaped.push_back(c);
        }
        return escaped;
    };
    out << "__asm__(\".section .rodata.vn_asset_blob,\\\"a\\\",@progbits\\n\"\n"
        << "        \".balign 16\\n\"\n"
        << "        \".globl vn_asset_blob\\n\"\n"
        << "        \".hidden vn_asset_blob\\n\"\n"
        << "        \"vn_asset_blob:\\n\"\n"
        << "        \".incbin " << escape("\"" + escape(blobPath.string()) + "\"") << "\\n\"\n"
        << "        \".byte 0\\n\"\n"
        << "        \".previous\\n\");\n\n"
        << "extern \"C\" const std::uint8_t vn_asset_blob[];\n\n"
        << "namespace vn::assets {\n\nnamespace {\n\n";

    out << "constexpr std::size_t blobSize = " << table.blob.size() << ";\n\n";
    if (!table.entries.empty()) {
        out << "constexpr AssetEntry entries[] = {\n";
        for (const auto& e : table.entries)
            out << "    {" << literal(e.path) << ", " << e.offset << "u, " << e.storedSize << "u, " << e.size << "u, "
                << e.pageHashes << "},\n";
        out << "};\n\nconstexpr std::uint32_t seeds[] = {";
        for (std::size_t i = 0; i < table.hash.seeds.size(); ++i)
            out << (i % 16 == 0 ? "\n    " : " ") << table.hash.seeds[i] << "u,";
        out << "\n};\n\nconstexpr std::int32_t slots[] = {";
        for (std::size_t i = 0; i < table.hash.slots.size(); ++i)
            out << (i % 16 == 0 ? "\n    " : " ") << table.hash.slots[i] << ",";
        out << "\n};\n\n";
    }
    if (!table.globalScriptHashes.empty()) {
        out << "constexpr std::string_view globalHashes[] = {\n";
        for (const auto& h : table.globalScriptHashes)
            out << "    " << literal(h) << ",\n";
        out << "};\n\n";
    }
    for (std::size_t p = 0; p < table.pageScriptHashes.size(); ++p) {
        if (table.pageScriptHashes[p].empty())
            continue;
        out << "constexpr std::string_view page" << p << "[] = {\n";
        for (const auto& h : table.pageScriptHashes[p])
            out << "    " << literal(h) << ",\n";
        out << "};\n";
    }
    if (!table.pageScriptHashes.empty()) {
        out << "\nconstexpr std::span<const std::string_view> pages[] = {\n";
        for (std::size_t p = 0; p < table.pageScriptHashes.size(); ++p)
            out << "    " << (table.pageScriptHashes[p].empty() ? std::string("{}") : "page" + std::to_string(p)) << ",\n";
        out << "};\n";
    }
    out << "\n} // namespace\n\n"
        << "const AssetTable& embeddedAssets()\n{\n"
        << "    static const AssetTable table(" << (table.entries.empty() ? "{}, {}, {}" : "entries, seeds, slots")
        << ", std::span<const std::uint8_t>(vn_asset_blob, blobSize), "
        << (table.globalScriptHashes.empty() ? "{}" : "globalHashes") << ", "
        << (table.pageScriptHashes.empty() ? "{}" : "pages") << ");\n"
        << "    return table;\n}\n\n} // namespace vn::assets\n";
    return out.str();
}

std::string fingerprintOf(const fs::path& exportDir)
{
    std::vector<std::string> lines;
    std::error_code ec;
    forEachExportedFile(exportDir, ec, [&](const fs::directory_entry& entry) {
        auto time = entry.last_write_time(ec).time_since_epoch().count();
        lines.push_back(fs::relative(entry.path(), exportDir).generic_string() + "\t" + std::to_string(entry.file_size(ec))
            + "\t" + std::to_string(time));
        return true;
    });
    std::sort(lines.begin(), lines.end());
    std::string all(generatorVersion);
    all += "\n" + fs::absolute(exportDir).string() + "\n";
    for (const auto& line : lines)
        all += line + "\n";
    return hex(sha256(all));
}

} // namespace vn::assetgen
