// Times the updater on a 64 MiB download: the signature check alone (prehashed and legacy), and a
// whole installation from the fake update server over HTTPS into a test folder (download, check,
// write, rename). Prints JSON rows {name, medianMs, runs, note}, one per line.
#include "platform/linux/ExecutableInstaller.h"
#include "updater/Manifest.h"
#include "updater/Minisign.h"
#include "updater/Updater.h"

#include "FakeUpdateServer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Five runs give index 2, the middle value. An empty vector has no element to return.
    return values[values.size() / 2];
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Name and note go into the JSON as they are, so they must not contain quotes or backslashes.
void row(const char* name, double ms, int runs, const std::string& note)
{
    std::printf("{\"name\":\"%s\",\"medianMs\":%.3f,\"runs\":%d,\"note\":\"%s\"}\n", name, ms, runs, note.c_str());
}

// Feeds the bytes through the check as a download would arrive, so hashing is timed in pieces and
// not as one block. Key and signature must both be decodable, since the results are dereferenced
// at once.
bool checkInPieces(const std::string& keySetting, const std::string& signature, const std::string& bytes)
{
    auto check = vn::updater::SignatureCheck::begin(*vn::updater::decodePublicKey(keySetting), *vn::updater::decodeSignature(signature));
    constexpr std::size_t piece = 16 * 1024; // about what libcurl hands over at a time
    // 64 MiB makes 4096 pieces of 16 KiB. With another size the last substr would simply be
    // shorter, as it stops at the end of the data.
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        check->update(std::string_view(bytes).substr(at, piece));
    return check->verify();
}

} // namespace

int main()
{
    // The process id keeps the folders of two benchmarks running at once apart.
    fs::path folder = fs::temp_directory_path() / ("vn-updater-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "installed");
    constexpr std::size_t size = 64u << 20;
    std::string bytes(size, '\0');
    // The fixed seed yields the same bytes in each run of the program, so timings are taken on
    // equal data.
    std::mt19937_64 generator(7);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        auto value = generator();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    fs::path artifact = folder / "vellanorda-9.9.9";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is signed below.
    std::ofstream(artifact, std::ios::binary) << bytes;
    auto keys = vn::testing::makeMinisignKeys(folder / "key");
    std::string prehashed = vn::testing::signWithMinisign(keys, artifact, "bench");
    std::string legacy = vn::testing::signWithMinisign(keys, artifact, "bench", true);
    const std::string note = "64 MiB in 16 KiB pieces";

    constexpr int runs = 5;
    // The pairs hold pointers to the signatures, so the loop does not copy the strings.
    for (auto [name, signature] : {std::pair{"updater: check a prehashed signature", &prehashed},
             std::pair{"updater: check a legacy signature", &legacy}}) {
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            auto start = Clock::now();
            // A rejected signature ends the program with status 1 before its row is printed, so a
            // failed check cannot pass for a fast one.
            if (!checkInPieces(keys.publicKeySetting, *signature, bytes))
                return 1;
            times.push_back(millisecondsSince(start));
        }
        row(name, median(times), runs, note);
    }

    vn::testing::FakeUpdateServer server;
    server.setArtifact("app", {200, bytes, {}, {}});
    // The entry is filed under the same build target that the settings name below, and 9.9.9 is
    // above the current version 1.0.11. The signature is the prehashed one.
    nlohmann::json manifest{{"version", "9.9.9"},
        {"platforms", {{std::string(vn::updater::buildTarget()), {{"url", server.artifactUrl("app")}, {"signature", prehashed}}}}}};
    server.setManifest({200, manifest.dump(), {}, {}});
    vn::updater::UpdaterSettings settings;
    settings.endpoint = server.manifestUrl();
    settings.publicKey = keys.publicKeySetting;
    settings.currentVersion = "1.0.11";
    settings.target = std::string(vn::updater::buildTarget());
    settings.http.caFile = server.caFile();
    fs::path installed = folder / "installed" / "vellanorda";
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        // Each run starts from a three-byte file, so the size comparison after the installation
        // shows that the file was really replaced.
        std::ofstream(installed, std::ios::binary | std::ios::trunc) << "old";
        // The callback given to the installer reports success without doing anything.
        vn::platform::linux_files::ExecutableInstaller installer(installed, [](const fs::path&) -> vn::Result<void> { return {}; });
        // The clock starts only now, which leaves writing the old file and making the installer
        // out of the measurement.
        auto start = Clock::now();
        auto reply = vn::updater::installUpdate(settings, "9.9.9", installer, {});
        times.push_back(millisecondsSince(start));
        if (!reply || fs::file_size(installed) != size)
            return 1;
    }
    row("updater: install a download from the fake server", median(times), runs, "64 MiB over HTTPS on loopback, checked and renamed");
    fs::remove_all(folder);
    return 0;
}
