#pragma once

#include <string_view>

// The replies of the update commands: one fixed text per kind of failure, no detail of the cause.
namespace vn::updater::messages {

inline constexpr std::string_view serverUnreachable =
    "Der Update-Server ist gerade nicht erreichbar. Bitte später erneut versuchen.";
inline constexpr std::string_view noLongerOffered = "Es ist kein Update mehr verfügbar.";
inline constexpr std::string_view otherVersion =
    "Inzwischen gibt es eine andere Version. Bitte erneut nach Updates suchen.";
inline constexpr std::string_view badSignature = "Das Update ist nicht korrekt signiert und wurde nicht installiert.";
inline constexpr std::string_view installFailed =
    "Das Update konnte nicht installiert werden. Deine Daten sind unverändert.";
// A build without a public key accepts no update at all.
inline constexpr std::string_view noPublicKey =
    "Updates sind in dieser Version abgeschaltet, weil kein Schlüssel zum Prüfen ihrer Signatur hinterlegt ist.";
// A second installation while one runs.
inline constexpr std::string_view alreadyInstalling = "Ein Update wird bereits installiert.";

} // namespace vn::updater::messages
