/*
 * Turns export bytes handed over as command arguments into a file at a place the user picks. The
 * proposed name is cleaned first, its extension is taken from the cleaned name, and that extension
 * must have a label in the table before a dialog opens. The bytes then go through
 * writeFileAtomically. Each step can end the run with an error text, while a cancelled dialog
 * counts as success with a null value.
 */
#include "files/SaveExport.h"

#include "commands/Args.h"
#include "commands/SurfaceText.h"
#include "files/AtomicWrite.h"

#include <array>
#include <utility>

namespace vn::files {

namespace {

constexpr std::string_view command = "save_export";
constexpr std::string_view fallbackName = "VELLANORDA-Export";

// Doubles as the list of permitted types: an extension without an entry is refused in saveExport.
// Keys must be lower case, since exportExtension lower-cases before the lookup.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> extensionLabels{{
    {"csv", "CSV-Datei"},
    {"txt", "Textdatei"},
    {"docx", "Word-Dokument"},
    {"xlsx", "Excel-Arbeitsmappe"},
    {"json", "VELLANORDA-Sicherung"},
    {"vnsync", "VELLANORDA-Abgleich"},
}};

bool isForbiddenNameCharacter(char32_t cp)
{
    switch (cp) {
    case U'"': case U'*': case U'/': case U':': case U'<': case U'>': case U'?': case U'\\': case U'|':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string cleanExportName(std::string_view name)
{
    // Removed characters do not use up the 120 scalars, because filtering comes before the cut.
    std::string cleaned = filterAndCut(name, maxExportNameScalars, isForbiddenNameCharacter);
    if (isBlank(cleaned))
        return std::string(fallbackName);
    return cleaned;
}

std::optional<std::string> exportExtension(std::string_view cleanedName)
{
    // No slash survives cleaning, so the whole name is the file name.
    auto dot = cleanedName.rfind('.');
    // "Bericht" and ".csv" have no extension, while "Bericht." gives an empty one that finds no
    // label.
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    std::string extension(cleanedName.substr(dot + 1));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

std::optional<std::string_view> filterLabel(std::string_view extension)
{
    for (const auto& [ext, label] : extensionLabels) {
        if (ext == extension)
            return label;
    }
    return std::nullopt;
}

Result<Json> saveExport(const Json& args, platform::FileDialogs& dialogs)
{
    auto name = args::requireString(args, "name", command);
    if (!name)
        return fail(name.error());
    // Size first, before the bytes are copied out of the arguments.
    const auto data = args.find("data");
    if (data == args.end())
        return fail(args::missing("data", command));
    // Any other JSON type counts as 0 here and is left to requireBytes.
    std::size_t count = data->is_binary() ? data->get_binary().size() : data->is_array() ? data->size() : 0;
    if (count > maxExportBytes)
        return fail("Die Datei ist zu groß.");
    auto bytes = args::requireBytes(args, "data", command);
    if (!bytes)
        return fail(bytes.error());

    std::string cleaned = cleanExportName(name.value());
    auto extension = exportExtension(cleaned);
    auto label = extension ? filterLabel(*extension) : std::nullopt;
    // A missing extension and an unlisted one end here alike, before the user sees a dialog.
    if (!label)
        return fail("Dateityp wird nicht unterstützt.");

    platform::SaveDialogOptions options{
        "Speichern unter",
        cleaned,
        {platform::FileFilter{std::string(*label), {*extension}}},
    };
    platform::DialogResult chosen = dialogs.save(options);
    // Null tells the caller that nothing was saved and nothing went wrong.
    if (chosen.kind == platform::DialogResult::Kind::Cancelled)
        return Json(nullptr);
    if (chosen.kind != platform::DialogResult::Kind::Path || chosen.path.empty())
        return fail("Ungültiger Speicherort.");

    if (auto written = writeFileAtomically(chosen.path, bytes.value()); !written)
        return fail("Speichern fehlgeschlagen: " + written.error());
    return Json(chosen.path.string());
}

} // namespace vn::files
