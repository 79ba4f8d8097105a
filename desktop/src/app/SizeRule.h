#pragma once

#include <optional>

namespace vn::app {

struct Monitor {
    double workAreaWidth;  // physical pixels
    double workAreaHeight; // physical pixels
    double scale;
};

struct WindowSize {
    int width;
    int height;
    bool operator==(const WindowSize&) const = default;
};

inline constexpr WindowSize defaultWindowSize{1400, 900};
inline constexpr WindowSize minimumWindowSize{1000, 650};

// Inner size of the main window in logical pixels: work area / scale, minus 24 × 48, clamped to
// 1000…1400 × 650…900. No monitor, or a scale that is not a positive finite number, gives 1400 × 900.
WindowSize mainWindowSize(const std::optional<Monitor>& primary);

} // namespace vn::app
