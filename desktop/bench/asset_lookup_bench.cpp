// Times lookups in the embedded asset table and serving of the start page.
// Prints JSON rows {name, medianMs, runs, note}, one per line.
#include "assets/AssetTable.h"
#include "assets/Serve.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Takes its own copy, because sorting reorders the values and the caller's vector should stay as
// it was.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // With 21 runs this picks index 10, the value with ten on either side. The vector must not be
    // empty, since there is no element to read then.
    return values[values.size() / 2];
}

// The lookups have no other effect, so the compiler could drop them. Adding each result to a
// volatile forces it to keep them.
volatile std::size_t sink = 0;

} // namespace

int main()
{
    const auto& table = vn::assets::embeddedAssets();
    std::vector<std::string> paths;
    for (const auto& entry : table.entries())
        paths.emplace_back(entry.path);
    // Each miss is a real path with one more character, so the strings are built here and their
    // cost stays out of the timed loops.
    std::vector<std::string> misses;
    for (const auto& path : paths)
        misses.push_back(path + "x");

    constexpr int runs = 21;
    constexpr int rounds = 2000;
    std::vector<double> hit, miss, serve;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        for (int r = 0; r < rounds; ++r)
            for (const auto& path : paths)
                sink += table.find(path) != nullptr;
        auto mid = Clock::now();
        for (int r = 0; r < rounds; ++r)
            for (const auto& path : misses)
                sink += table.find(path) != nullptr;
        auto end = Clock::now();
        // Both loops make the same number of lookups, so one divisor serves both: 100 paths would
        // give 2000 * 100 = 200000. The results are milliseconds per single lookup, which is why
        // they print with nine decimals.
        double lookups = static_cast<double>(rounds) * static_cast<double>(paths.size());
        hit.push_back(std::chrono::duration<double, std::milli>(mid - start).count() / lookups);
        miss.push_back(std::chrono::duration<double, std::milli>(end - mid).count() / lookups);

        // Serving is timed once per run and not divided, so its row is the cost of a whole
        // request.
        auto serveStart = Clock::now();
        auto response = vn::assets::serveRequest(table, "/dashboard/");
        sink += response.ok() ? response.value().body.size() : 0;
        serve.push_back(std::chrono::duration<double, std::milli>(Clock::now() - serveStart).count());
    }
    std::printf("{\"name\":\"desktop: asset lookup (hit)\",\"medianMs\":%.9f,\"runs\":%d,\"note\":\"%zu paths, perfect hash\"}\n",
        median(hit), runs, paths.size());
    std::printf("{\"name\":\"desktop: asset lookup (miss)\",\"medianMs\":%.9f,\"runs\":%d}\n", median(miss), runs);
    std::printf("{\"name\":\"desktop: serve /dashboard/ (unpack + CSP)\",\"medianMs\":%.6f,\"runs\":%d}\n", median(serve), runs);
    return 0;
}
