#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vn::platform {

struct FileFilter {
    std::string label;                   // e.g. "CSV-Datei"
    std::vector<std::string> extensions; // without dot, e.g. {"csv"}
};

struct SaveDialogOptions {
    std::string title;
    std::string proposedName;
    std::vector<FileFilter> filters;
};

struct OpenDialogOptions {
    std::string title;
    std::vector<FileFilter> filters;
};

// Outcome of a dialog: cancelled, a local file-system path, or a chosen location that is
// not a local path (for example a remote URI), which callers refuse.
struct DialogResult {
    enum class Kind { Cancelled, Path, NotAPath };
    Kind kind = Kind::Cancelled;
    std::filesystem::path path; // set when kind == Path

    static DialogResult cancelled() { return {}; }
    static DialogResult chosen(std::filesystem::path p) { return {Kind::Path, std::move(p)}; }
    static DialogResult notAPath() { return {Kind::NotAPath, {}}; }
};

// The system's open and save dialogs. Both block the calling thread until the user answers;
// callable from any thread (on the main loop they run a nested loop).
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual DialogResult save(const SaveDialogOptions& options) = 0;
    virtual DialogResult open(const OpenDialogOptions& options) = 0;
};

} // namespace vn::platform
