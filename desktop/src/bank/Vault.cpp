/*
 * Keeps the bank data in an AES-GCM sealed file, whose 32-byte key lies in a second file, wrapped
 * by the platform's SecretProtector. save() gets the key through loadOrCreateKey(), seals the
 * serialized vault and replaces the data file in one step; load() goes the other way but never
 * creates a key. When no data file exists, load() first tries to import an older folder and
 * otherwise starts with an empty vault. Both files are read by readFileBytes() and written by
 * writeFileAtomically(), and key bytes are wiped once they have been used.
 */
#include "bank/Vault.h"

#include "bank/Crypto.h"
#include "bank/ProviderClient.h"
#include "bank/Text.h"
#include "util/Hex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>

namespace vn::bank {

// notARegularFile is a value of this code, set by readFileBytes(), and not an errno that strerror
// could describe.
std::string fileErrorText(int error)
{
    return error == notARegularFile ? "Not a regular file" : std::strerror(error);
}

namespace {

constexpr const char* keyDamaged = "Tresorschlüssel beschädigt.";
constexpr const char* keyForeign = "Tresorschlüssel gehört zu einem anderen Benutzerkonto oder PC.";
constexpr const char* keyUnprotectable = "Tresorschlüssel konnte nicht geschützt werden.";
constexpr const char* vaultDamaged = "Lokaler Bank-Tresor ist beschädigt.";
constexpr const char* vaultUndecryptable = "Lokaler Bank-Tresor konnte nicht entschlüsselt werden.";
constexpr const char* encryptionFailed = "Verschlüsselung fehlgeschlagen.";
// Marks a key file whose base64 text holds the protected key; text without this prefix is read as
// the bare key.
constexpr const char* protectedPrefix = "dpapi:";

// Takes the error as an argument because cleanup calls such as close and unlink may overwrite
// errno before the message is built.
std::string systemMessage(const std::string& action, const std::filesystem::path& path, int error)
{
    return action + " " + path.filename().string() + ": " + fileErrorText(error);
}

std::string readFailure(const std::filesystem::path& path, int error)
{
    return systemMessage("Datei konnte nicht gelesen werden:", path, error);
}

// Narrows the vault folder to its owner on every key load.
void restrictFolder(const std::filesystem::path& folder)
{
    ::chmod(folder.c_str(), 0700);
}

// Text of the user's protected form of a UTF-16LE string, as the older folder stored it.
std::optional<std::string> utf16leToUtf8(std::string_view bytes)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        std::uint32_t code = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate needs two more bytes after its own; text that ends here is
            // rejected, not cut short.
            if (i + 3 >= bytes.size())
                return std::nullopt;
            std::uint32_t low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // The bytes 3D D8 00 DE are the units D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of 2 skips the low half, which would otherwise be rejected
            // as a lone surrogate in the next round.
            code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        }
        // Writes the code point as one to four UTF-8 bytes. For example 0xE4 takes two: 0xC0 | 3 =
        // C3, then 0x80 | 0x24 = A4.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

}

// Returns the whole content, with `error` set only on failure. An empty file is a success with an
// empty string, so callers must check the length themselves.
std::optional<std::string> readFileBytes(const std::filesystem::path& path, int& error)
{
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    struct stat info {};
    // The check uses the open descriptor, so it describes the very file that is read below, even
    // if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : notARegularFile;
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            ::close(fd);
            // Part of the file may already have been read when an error comes, so both the buffer
            // and the collected bytes are cleared.
            OPENSSL_cleanse(buffer, sizeof buffer);
            wipe(bytes);
            return std::nullopt;
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // The buffer held key material of the files read here.
    OPENSSL_cleanse(buffer, sizeof buffer);
    return bytes;
}

Outcome<std::string> readWholeFile(const std::filesystem::path& path)
{
    int error = 0;
    auto bytes = readFileBytes(path, error);
    if (!bytes)
        return Outcome<std::string>::failure(readFailure(path, error));
    return std::move(*bytes);
}

// Writes a temporary file beside the target and renames it over the target, so a reader finds
// either the old content or the new, never a half-written file. Failures up to and including the
// rename leave the old file in place.
Status writeFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    // The temporary file must be in the same folder, since rename cannot cross file systems.
    // O_NOFOLLOW makes the open fail if that name is a symbolic link, instead of writing through
    // it.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Status::failure(systemMessage("Datei konnte nicht geschrieben werden:", temporary, errno));
    // A leftover temporary file keeps its old mode through O_TRUNC.
    if (::fchmod(fd, 0600) != 0) {
        int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return Status::failure(systemMessage("Datei konnte nicht geschrieben werden:", temporary, error));
    }
    std::size_t done = 0;
    // write may take fewer bytes than asked: if 60 of 100 are taken, the next call starts at
    // offset 60 with the remaining 40. A signal before any byte was written just repeats the call.
    while (done < bytes.size()) {
        ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return Status::failure(systemMessage("Datei konnte nicht geschrieben werden:", temporary, error));
        }
        done += static_cast<std::size_t>(wrote);
    }
    // The content must reach the disk before the rename; otherwise a crash could leave the final
    // name on an incomplete file. Write errors may also show up only at close, so its result
    // counts too.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return Status::failure(systemMessage("Datei konnte nicht geschrieben werden:", temporary, error));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return Status::failure(systemMessage("Datei konnte nicht umbenannt werden:", path, error));
    }
    // Syncing the folder makes the rename itself durable. This is best effort: the new file is
    // already in place, so a failure here is not reported.
    int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

BankVault::BankVault(VaultPaths paths, platform::SecretProtector& protector)
    : m_paths(std::move(paths))
    , m_protector(protector)
{
}

// Protection comes first, so if it fails an existing key file stays untouched.
Status BankVault::storeKey(const std::string& key)
{
    auto blob = m_protector.protect(key);
    if (!blob)
        return Status::failure(keyUnprotectable);
    return writeFileAtomically(keyPath(), protectedPrefix + base64Encode(*blob));
}

// There are three outcomes: a failure, success without a value when the key file does not exist,
// and success with the key. Callers must keep the first two apart, because only a missing file may
// lead to a new key.
Outcome<std::optional<BankVault::StoredKey>> BankVault::readKey()
{
    using Read = Outcome<std::optional<StoredKey>>;
    int error = 0;
    auto read = readFileBytes(keyPath(), error);
    if (!read) {
        if (error == ENOENT)
            return std::optional<StoredKey> {};
        // Something other than a file at the key's path counts as a damaged key; other errors keep
        // their system text.
        if (error == notARegularFile || error == EISDIR)
            return Read::failure(keyDamaged);
        return Read::failure(readFailure(keyPath(), error));
    }
    std::string text(trimAscii(*read));
    wipe(*read);
    if (text.rfind(protectedPrefix, 0) == 0) {
        auto blob = base64Decode(std::string_view(text).substr(std::strlen(protectedPrefix)));
        wipe(text);
        if (!blob)
            return Read::failure(keyDamaged);
        // The protector gives no reason for a refusal, so each one is reported as a key of another
        // account or PC.
        auto key = m_protector.unprotect(*blob);
        if (!key)
            return Read::failure(keyForeign);
        if (key->size() != 32) {
            wipe(*key);
            return Read::failure(keyDamaged);
        }
        return std::optional<StoredKey> { StoredKey { std::move(*key), false } };
    }
    auto plain = base64Decode(text);
    wipe(text);
    // Without the prefix the text must be the base64 of exactly 32 bytes. The key is returned
    // marked as plain, so that loadOrCreateKey() can rewrite it in protected form.
    if (!plain || plain->size() != 32) {
        if (plain)
            wipe(*plain);
        return Read::failure(keyDamaged);
    }
    return std::optional<StoredKey> { StoredKey { std::move(*plain), true } };
}

// Used by save() alone, since it may write a key file. The returned key is the caller's to wipe.
Outcome<std::string> BankVault::loadOrCreateKey()
{
    std::error_code ignored;
    // An error here is ignored because it shows up anyway when the key file cannot be read or
    // written.
    std::filesystem::create_directories(m_paths.vaultFolder, ignored);
    restrictFolder(m_paths.vaultFolder);

    auto stored = readKey();
    // An unreadable or foreign key ends the save. Replacing it would make an existing data file
    // impossible to decrypt.
    if (!stored)
        return Outcome<std::string>::failure(stored.error());
    if (!stored.value()) {
        // The new key is stored before it is handed out, so no data is ever sealed with a key that
        // exists only in memory.
        std::string key = randomBytes(32);
        if (auto written = storeKey(key); !written) {
            wipe(key);
            return Outcome<std::string>::failure(written.error());
        }
        return key;
    }
    StoredKey& key = *stored.value();
    // A plain key is protected from now on; a failed rewrite leaves it usable as it is.
    if (key.plain)
        (void)storeKey(key.bytes);
    return std::move(key.bytes);
}

Outcome<VaultData> BankVault::load()
{
    std::error_code existsError;
    // Only a certain absence counts as a first start. If the check itself fails, the code goes on
    // to the read below, which reports the error instead of showing an empty vault.
    if (!std::filesystem::exists(dataPath(), existsError) && !existsError) {
        if (auto migrated = migrateLegacyBankFolder())
            return migrated.value();
        return VaultData {};
    }
    // Reading never makes a key: without vault.key nothing can open vault.enc, and only a save
    // (after clearing) writes a new one.
    restrictFolder(m_paths.vaultFolder);
    auto stored = readKey();
    if (!stored)
        return Outcome<VaultData>::failure(stored.error());
    // An empty string stands for the missing key. It is judged only after the data file has been
    // read and measured, so a file that is too short is reported as damaged even without a key.
    std::string key = stored.value() ? std::move(stored.value()->bytes) : std::string();
    int error = 0;
    auto bytes = readFileBytes(dataPath(), error);
    if (!bytes) {
        wipe(key);
        if (error == notARegularFile || error == EISDIR)
            return Outcome<VaultData>::failure(vaultDamaged);
        return Outcome<VaultData>::failure(readFailure(dataPath(), error));
    }
    const std::string& data = *bytes;
    // The file is the nonce, then the ciphertext, then the tag. Anything shorter than nonce plus
    // tag cannot be valid; exactly that length passes and would hold an empty plaintext.
    if (data.size() <= gcmNonceSize + gcmTagSize - 1) {
        wipe(key);
        return Outcome<VaultData>::failure(vaultDamaged);
    }
    if (key.empty())
        return Outcome<VaultData>::failure(vaultUndecryptable);
    // GCM checks the tag while decrypting, so a wrong key and altered bytes both end in the same
    // failure.
    auto plaintext = aesGcmDecrypt(key, std::string_view(data).substr(0, gcmNonceSize), std::string_view(data).substr(gcmNonceSize));
    wipe(key);
    if (!plaintext)
        return Outcome<VaultData>::failure(vaultUndecryptable);
    auto vault = parseVault(*plaintext);
    wipe(*plaintext);
    return vault;
}

Status BankVault::save(const VaultData& vault)
{
    auto key = loadOrCreateKey();
    if (!key)
        return Status::failure(key.error());
    // Each save needs a fresh nonce: using one twice with the same key would break the protection
    // of GCM. It is not secret and is stored in front of the sealed bytes, where load() looks for
    // it.
    std::string nonce = randomBytes(gcmNonceSize);
    std::string plaintext = serializeVault(vault);
    auto sealed = aesGcmEncrypt(key.value(), nonce, plaintext);
    wipe(plaintext);
    wipe(key.value());
    if (!sealed)
        return Status::failure(encryptionFailed);
    return writeFileAtomically(dataPath(), nonce + *sealed);
}

// The data goes first. If only the key is left behind, load() sees no vault and the next save
// reuses that key, whereas data without its key could not be opened.
void BankVault::removeFiles()
{
    std::error_code ignored;
    std::filesystem::remove(dataPath(), ignored);
    std::filesystem::remove(keyPath(), ignored);
}

// One protected text of the older folder: hex of the user's protected UTF-16LE form.
// A missing file is the empty text; anything unreadable stops the import (`failed`).
std::optional<std::string> BankVault::readLegacySecret(const std::string& name, bool& failed)
{
    std::filesystem::path path = m_paths.legacyFolder / (name + ".dpapi");
    std::error_code existsError;
    if (!std::filesystem::exists(path, existsError))
        return std::string();
    auto text = readWholeFile(path);
    if (!text) {
        failed = true;
        return std::nullopt;
    }
    std::string_view trimmed = trimAscii(text.value());
    // An empty file counts like a missing one, so the caller decides whether the value is
    // required.
    if (trimmed.empty())
        return std::string();
    // Each step runs only if the one before gave a result, so bad hex, a refused unprotect and
    // broken UTF-16 all end in the single check below.
    auto blob = decodeHex(trimmed);
    auto clear = blob ? m_protector.unprotect(*blob) : std::nullopt;
    auto utf8 = clear ? utf16leToUtf8(*clear) : std::nullopt;
    if (clear)
        wipe(*clear);
    if (!utf8) {
        failed = true;
        return std::nullopt;
    }
    return utf8;
}

// Builds a vault from the older folder, or returns nothing if the private key or the app id is
// missing or unusable. Nothing is written until everything required has been read, so a failed
// import leaves the older files as they were and load() tries again next time.
std::optional<VaultData> BankVault::migrateLegacyBankFolder()
{
    const auto& folder = m_paths.legacyFolder;
    std::error_code error;
    if (folder.empty() || !std::filesystem::exists(folder / "enablebanking-private.pem", error) || !std::filesystem::exists(folder / "app-id.dpapi", error))
        return std::nullopt;
    auto pem = readWholeFile(folder / "enablebanking-private.pem");
    if (!pem || !checkRsaPrivateKey(pem.value()))
        return std::nullopt;

    bool failed = false;
    auto appId = readLegacySecret("app-id", failed);
    // After the first failure the remaining secrets are not read. The local storeKey holds the
    // text of the older key and hides the method of that name in this function.
    auto redirectUrl = failed ? std::nullopt : readLegacySecret("redirect-url", failed);
    auto storeKey = failed ? std::nullopt : readLegacySecret("store-key", failed);
    if (failed || !appId || !redirectUrl || !storeKey)
        return std::nullopt;

    std::string trimmedId = trimUnicode(*appId);
    // The length is counted in bytes after trimming, so this also rejects an app id that was
    // missing or blank.
    if (trimmedId.size() < 8)
        return std::nullopt;
    std::string redirect = trimUnicode(*redirectUrl);
    if (redirect.empty())
        redirect = defaultRedirectUrl;

    VaultData vault;
    vault.appId = trimmedId;
    vault.redirectUrl = redirect;
    vault.privateKeyPem = pem.value();

    // From here on failures are tolerated: without a usable key or connections file the vault is
    // imported with no sessions.
    auto key = base64Decode(trimUnicode(*storeKey));
    wipe(*storeKey);
    auto sealedFile = readWholeFile(folder / "connections.enc");
    if (key && key->size() == 32 && sealedFile && sealedFile.value().size() > gcmNonceSize + gcmTagSize) {
        std::string_view bytes = sealedFile.value();
        // The older file has the tag between nonce and ciphertext, while aesGcmDecrypt() expects
        // it at the end. So nonce|tag|ciphertext is passed on as the nonce and ciphertext|tag.
        std::string reordered = std::string(bytes.substr(gcmNonceSize + gcmTagSize)) + std::string(bytes.substr(gcmNonceSize, gcmTagSize));
        if (auto plaintext = aesGcmDecrypt(*key, bytes.substr(0, gcmNonceSize), reordered)) {
            if (auto sessions = parseSessionMap(*plaintext))
                vault.sessions = sessions.release_value();
            wipe(*plaintext);
        }
    }
    if (key)
        wipe(*key);
    (void)save(vault);
    // The imported vault is returned even if saving it failed. As the data file is then still
    // missing, the next load() imports again.
    return vault;
}

}
