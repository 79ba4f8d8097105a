#include "app/SizeRule.h"

#include <algorithm>
#include <cmath>

namespace vn::app {

namespace {

int clampToRange(double value, int low, int high)
{
    // NaN from a broken work area falls to the lower bound; raise first, then cut.
    double raised = std::isnan(value) ? low : std::max(value, static_cast<double>(low));
    return static_cast<int>(std::lround(std::min(raised, static_cast<double>(high))));
}

} // namespace

WindowSize mainWindowSize(const std::optional<Monitor>& primary)
{
    if (!primary || !std::isfinite(primary->scale) || primary->scale <= 0)
        return defaultWindowSize;
    double width = primary->workAreaWidth / primary->scale - 24;
    double height = primary->workAreaHeight / primary->scale - 48;
    return {clampToRange(width, minimumWindowSize.width, defaultWindowSize.width),
        clampToRange(height, minimumWindowSize.height, defaultWindowSize.height)};
}

} // namespace vn::app
