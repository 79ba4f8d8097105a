/*
 * Handles the setup of the bank connection: reporting it, picking a key file, saving, clearing and
 * opening the portal. A picked key is first checked and held in memory in the runtime's
 * stagedKeyFile slot; ebSaveConfig later takes it out and writes it to the vault with the app id
 * and redirect address. The slot and the vault have separate locks, and the functions here finish
 * with one before they take the other.
 */
#include "bank/CommandBodies.h"

#include "bank/Crypto.h"
#include "bank/ProviderClient.h"
#include "bank/Text.h"
#include "bank/Url.h"

#include <cstring>

namespace vn::bank {

namespace {

// Accepts 8 to 120 ASCII letters, digits, "-" or "_". Surrounding spaces would fail, which is why
// ebSaveConfig trims first.
bool isValidAppId(std::string_view id)
{
    if (id.size() < 8 || id.size() > 120)
        return false;
    for (char c : id) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// Copies out the file name alone, so the key text never leaves the slot. The result is empty both
// when nothing is staged and when the guarded value is unusable, as the section does not run then.
std::optional<std::string> stagedName(BankRuntime& runtime)
{
    std::optional<std::string> name;
    runtime.stagedKeyFile.with([&](std::optional<StagedKeyFile>& slot) {
        if (slot)
            name = slot->fileName;
    });
    return name;
}

}

void openInBrowser(BankServices& services, const std::string& address)
{
    if (address.size() <= 7 || address.compare(0, 8, "https://") != 0)
        return;
    (void)services.opener().open(address);
}

Outcome<OrderedJson> ebStatus(BankServices& services)
{
    auto vault = services.loadVault();
    if (!vault)
        return Outcome<OrderedJson>::failure(vault.error());
    const VaultData& data = vault.value();
    BankStatus status;
    // Both parts are needed: an app id without a key, or a key without an app id, still counts as
    // not configured.
    status.configured = !data.appId.empty() && !data.privateKeyPem.empty();
    status.appIdMasked = maskAppId(data.appId);
    status.redirectUrl = data.redirectUrl.empty() ? defaultRedirectUrl : data.redirectUrl;
    status.stagedPemName = stagedName(services.runtime());
    return toJson(status);
}

Outcome<OrderedJson> ebPickPem(BankServices& services)
{
    platform::OpenDialogOptions options;
    options.title = "Enable Banking Private Key (.pem) auswählen";
    options.filters.push_back({ "PEM Private Key", { "pem", "key" } });
    platform::DialogResult chosen = services.dialogs().open(options);
    // Cancelling is no error: the caller gets a JSON null instead of a file name.
    if (chosen.kind == platform::DialogResult::Kind::Cancelled)
        return OrderedJson(nullptr);
    if (chosen.kind != platform::DialogResult::Kind::Path || chosen.path.empty())
        return Outcome<OrderedJson>::failure("Ungültiger Dateipfad.");
    const std::string unreadable = "Datei konnte nicht gelesen werden: ";
    int readError = 0;
    auto text = readFileBytes(chosen.path, readError);
    if (!text)
        return Outcome<OrderedJson>::failure(unreadable + fileErrorText(readError));
    // sanitizeUtf8 serves as a validity test here: if it had to change anything, the file was not
    // valid UTF-8. From this point on the buffer may hold a key, so the failure paths wipe it
    // before they return.
    if (sanitizeUtf8(*text) != *text) {
        wipe(*text);
        return Outcome<OrderedJson>::failure(unreadable + "Der Inhalt ist kein gültiger UTF-8-Text.");
    }
    if (auto key = checkRsaPrivateKey(*text); !key) {
        wipe(*text);
        return Outcome<OrderedJson>::failure(key.error());
    }
    std::string name = sanitizeUtf8(chosen.path.filename().string());
    if (name.empty())
        name = "private.pem";
    services.runtime().stagedKeyFile.with([&](std::optional<StagedKeyFile>& slot) {
        // Picking a second file replaces the first, whose key text is overwritten before the slot
        // lets go of it.
        if (slot)
            wipe(slot->pemText);
        slot = StagedKeyFile { name, std::move(*text) };
    });
    // Still here when the slot could not take it.
    wipe(*text);
    return OrderedJson(name);
}

Outcome<OrderedJson> ebSaveConfig(BankServices& services, const std::string& appIdArgument, const std::string& redirectArgument)
{
    std::string appId = trimUnicode(appIdArgument);
    if (!isValidAppId(appId))
        return Outcome<OrderedJson>::failure("Bitte eine gültige Enable Banking Application ID eingeben.");
    std::string redirectUrl = trimUnicode(redirectArgument);
    if (!isAllowedRedirectUrl(redirectUrl))
        return Outcome<OrderedJson>::failure("Die Redirect-URL muss mit https:// beginnen (http:// nur für localhost oder 127.0.0.1).");

    // A damaged vault is reported before the staged file is consumed.
    if (auto readable = services.loadVault(); !readable)
        return Outcome<OrderedJson>::failure(readable.error());
    std::optional<StagedKeyFile> staged;
    services.runtime().stagedKeyFile.with([&](std::optional<StagedKeyFile>& slot) {
        // Moving from an optional leaves it engaged with a moved-from value, so the reset is
        // needed to make the slot read as empty. The staged file is used up here: if a later step
        // fails, it has to be picked again.
        staged = std::move(slot);
        slot.reset();
    });
    if (staged) {
        if (auto key = checkRsaPrivateKey(staged->pemText); !key) {
            wipe(staged->pemText);
            return Outcome<OrderedJson>::failure(key.error());
        }
    }
    // A newly staged key wins; otherwise the stored one stays, so the app id or redirect address
    // can be changed without picking the file again. The `save` flag is left at true, so a success
    // is written, while the failure below leaves the vault file untouched.
    Status saved = services.changeVault([&](VaultData& vault, bool&) -> Status {
        if (staged)
            vault.privateKeyPem = staged->pemText;
        else if (vault.privateKeyPem.empty())
            return Status::failure("Bitte wähle deine heruntergeladene .pem-Schlüsseldatei aus.");
        vault.appId = appId;
        vault.redirectUrl = redirectUrl;
        return {};
    });
    // Has to wait until changeVault is done, because the lambda reads the key through a reference
    // to `staged`.
    if (staged)
        wipe(staged->pemText);
    if (!saved)
        return Outcome<OrderedJson>::failure(saved.error());
    BankStatus status;
    // Known without another load: the app id passed its check and the save above required a key.
    // stagedPemName stays unset because the slot was emptied.
    status.configured = true;
    status.appIdMasked = maskAppId(appId);
    status.redirectUrl = redirectUrl;
    return toJson(status);
}

Outcome<OrderedJson> ebClearConfig(BankServices& services)
{
    services.runtime().stagedKeyFile.with([](std::optional<StagedKeyFile>& slot) {
        if (slot)
            wipe(slot->pemText);
        slot.reset();
    });
    // Removing the files and saving an empty vault happen under one lock, so no other command can
    // load or save between the two steps.
    Status saved = services.withVaultLock([](BankVault& vault) {
        vault.removeFiles();
        return vault.save(VaultData {});
    });
    if (!saved)
        return Outcome<OrderedJson>::failure(saved.error());
    return OrderedJson(nullptr);
}

Outcome<OrderedJson> ebOpenPortal(BankServices& services)
{
    openInBrowser(services, services.settings().portalUrl);
    return OrderedJson(nullptr);
}

}
