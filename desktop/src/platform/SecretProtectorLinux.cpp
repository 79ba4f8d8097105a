/*
 * Encrypts short secrets for storage so that they open again only for the same user on the same
 * machine. Protecting picks a backend once, fetches or makes a wrapping key there, and seals the
 * secret with AES-256-GCM behind a header naming backend, user, machine and key. Unprotecting
 * parses that header, checks user and machine, and fetches the key from the backend the blob
 * names, not from the one now preferred. Both directions hold one mutex while they touch the key
 * stores. Failures come back as an empty optional with no reason given.
 */
#include "platform/SecretProtector.h"
#include "util/Hex.h"

#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

namespace vn::platform {

namespace {

// Blob layout: "VNSP" | version 1 | backend | uid (4 bytes, big-endian) | machine tag (16) |
// key id (16) | nonce (12) | AES-256-GCM ciphertext with tag. Everything before the nonce is
// authenticated as associated data.
constexpr std::string_view magic = "VNSP";
// parse refuses any other value, so a change of layout needs a new number and a branch there for
// blobs already stored.
constexpr unsigned char version = 1;
constexpr std::size_t idSize = 16;
constexpr std::size_t keySize = 32;
constexpr std::size_t nonceSize = 12;
constexpr std::size_t tagSize = 16;
// 42 bytes; with nonce and tag the shortest valid blob has 42 + 12 + 16 = 70 bytes, which is what
// an empty secret gives.
constexpr std::size_t headerSize = 4 + 1 + 1 + 4 + 16 + idSize;

// The values are written into stored blobs, so they must not be renumbered.
enum class Backend : unsigned char { KeyFile = 1, SecretService = 2 };

// The destructor wipes the key bytes. Declaring it also leaves the struct without an implicit
// move, so moving a WrappingKey copies it and each copy wipes its own bytes.
struct WrappingKey {
    std::string id;  // idSize bytes
    std::string key; // keySize bytes
    ~WrappingKey()
    {
        if (!key.empty())
            OPENSSL_cleanse(key.data(), key.size());
    }
};

// A descriptor for reading `path` when it is a regular file (not a link), else -1. Never waits
// for the writer of a named pipe.
int openRegularFile(const std::filesystem::path& path)
{
    // O_NONBLOCK makes the open of a named pipe return at once; O_NOFOLLOW refuses a link in the
    // last path component only.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat info {};
    // The check is made on the descriptor, not on the path, so it holds for the very file that the
    // caller goes on to read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Gives an empty string when the generator fails. Callers notice this by comparing the size with
// the one they asked for.
std::string secureRandom(std::size_t count)
{
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        return {};
    return bytes;
}

// Stable per machine; a blob copied to another machine names a different tag.
std::string machineTag()
{
    // The source order, the prefix text and the cut to 16 bytes all shape the tag. Changing one of
    // them makes unprotect refuse the blobs stored before.
    std::string id;
    for (const char* path : { "/etc/machine-id", "/var/lib/dbus/machine-id" }) {
        std::ifstream in(path);
        if (in && std::getline(in, id) && !id.empty())
            break;
        id.clear();
    }
    // Without a machine id the host name takes its place, and then renaming the host changes the
    // tag.
    if (id.empty()) {
        char host[256] = {};
        // One byte less than the buffer is offered, so the last zero stays and the text is
        // terminated even for a cut name.
        gethostname(host, sizeof host - 1);
        id = host;
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    std::string input = "vellanorda-secret-protector:" + id;
    SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    return std::string(reinterpret_cast<char*>(digest), 16);
}

// Builds the bytes that seal authenticates and puts in front of the blob. The order must match the
// fixed offsets in parse: backend at 5, uid at 6, machine tag at 10, key id at 26.
std::string header(Backend backend, std::uint32_t uid, const std::string& keyId)
{
    std::string out(magic);
    out += static_cast<char>(version);
    out += static_cast<char>(backend);
    // Highest byte first: uid 1000 is 0x000003E8 and gives 00 00 03 E8.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((uid >> shift) & 0xFF);
    out += machineTag();
    out += keyId;
    return out;
}

// The pieces of a blob, copied out of it. Nothing here is authenticated until openSealed succeeds.
struct Parsed {
    Backend backend;
    std::uint32_t uid;
    std::string machine;
    std::string keyId;
    std::string header;
    std::string nonce;
    std::string sealed;
};

std::optional<Parsed> parse(std::string_view blob)
{
    // The size test comes first because the later offsets rely on it. It also ensures that
    // `sealed` holds at least a whole tag, so the subtraction in openSealed cannot wrap around.
    if (blob.size() < headerSize + nonceSize + tagSize || blob.substr(0, 4) != magic || static_cast<unsigned char>(blob[4]) != version)
        return std::nullopt;
    Parsed parsed;
    // The byte may hold a value outside the enum; unprotect then matches no backend and finds no
    // key.
    parsed.backend = static_cast<Backend>(blob[5]);
    parsed.uid = 0;
    for (int i = 0; i < 4; ++i)
        parsed.uid = (parsed.uid << 8) | static_cast<unsigned char>(blob[6 + i]);
    parsed.machine = std::string(blob.substr(10, 16));
    parsed.keyId = std::string(blob.substr(26, idSize));
    // The header is kept as it was read, since decryption must authenticate the same bytes that
    // were sealed.
    parsed.header = std::string(blob.substr(0, headerSize));
    parsed.nonce = std::string(blob.substr(headerSize, nonceSize));
    parsed.sealed = std::string(blob.substr(headerSize + nonceSize));
    return parsed;
}

// Returns header, nonce, ciphertext and tag as one string. GCM adds no padding, so a secret of 5
// bytes gives 42 + 12 + 5 + 16 = 75 bytes. The key must have keySize bytes; the callers' stores
// see to that.
std::optional<std::string> seal(const WrappingKey& key, const std::string& aad, std::string_view secret, std::string nonce)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    std::string out(secret.size() + tagSize, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // The update with a null output feeds the associated data and has to precede the one for the
    // secret. The nonce size is checked because a failed secureRandom arrives here as an empty
    // string.
    if (!ctx || nonce.size() != nonceSize
        || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.key.data()), reinterpret_cast<const unsigned char*>(nonce.data())) != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()), static_cast<int>(aad.size())) != 1
        || EVP_EncryptUpdate(ctx.get(), o, &length, reinterpret_cast<const unsigned char*>(secret.data()), static_cast<int>(secret.size())) != 1)
        return std::nullopt;
    int total = length;
    if (EVP_EncryptFinal_ex(ctx.get(), o + total, &length) != 1)
        return std::nullopt;
    total += length;
    // The tag exists only after the final step; it goes directly behind the ciphertext, where
    // openSealed cuts it off again.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagSize), o + total) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(total) + tagSize);
    return aad + nonce + out;
}

// Succeeds only if key, header, nonce, ciphertext and tag belong together; changing one bit of the
// header is enough to fail.
std::optional<std::string> openSealed(const WrappingKey& key, const Parsed& blob)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string_view ciphertext(blob.sealed.data(), blob.sealed.size() - tagSize);
    std::string tag = blob.sealed.substr(blob.sealed.size() - tagSize);
    std::string out(ciphertext.size(), '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int length = 0;
    if (!ctx || key.key.size() != keySize
        || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.key.data()), reinterpret_cast<const unsigned char*>(blob.nonce.data())) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(blob.header.data()), static_cast<int>(blob.header.size())) != 1
        || EVP_DecryptUpdate(ctx.get(), o, &length, reinterpret_cast<const unsigned char*>(ciphertext.data()), static_cast<int>(ciphertext.size())) != 1)
        return std::nullopt;
    int total = length;
    // The expected tag must be set before the final step, which does the comparison.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagSize), tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), o + total, &length) != 1) {
        // At this point `out` already holds decrypted bytes that failed authentication, so they
        // are wiped and not returned.
        OPENSSL_cleanse(out.data(), out.size());
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(total + length));
    return out;
}

// Wrapping key kept in <dataFolder>/secret-protector.key: key id then key, mode 0600.
class KeyFileStore {
public:
    explicit KeyFileStore(std::filesystem::path dataFolder) : m_path(std::move(dataFolder) / "secret-protector.key") {}

    // Reads the key without creating anything, so unprotect cannot make a new key for an old blob.
    std::optional<WrappingKey> read() const
    {
        int fd = openRegularFile(m_path);
        if (fd < 0)
            return std::nullopt;
        struct stat info {};
        // One byte more than a valid file holds: a longer file yields 49 bytes instead of 48 and
        // is refused, just as a shorter one is.
        std::string bytes(idSize + keySize + 1, '\0');
        // Stays -1 when the checks below fail, so that the size test also covers a wrong owner or
        // mode. Mode 0640, for example, leaves 040 after the mask and is refused.
        ssize_t got = -1;
        // A file that others can read or that another user owns is not trusted.
        if (fstat(fd, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 077) == 0)
            got = ::read(fd, bytes.data(), bytes.size());
        ::close(fd);
        if (got != static_cast<ssize_t>(idSize + keySize)) {
            OPENSSL_cleanse(bytes.data(), bytes.size());
            return std::nullopt;
        }
        WrappingKey key { bytes.substr(0, idSize), bytes.substr(idSize, keySize) };
        OPENSSL_cleanse(bytes.data(), bytes.size());
        return key;
    }

    // Used for new secrets. An existing file that read refuses is not overwritten: the exclusive
    // open fails with EEXIST, the second read refuses it again, and the result is empty.
    std::optional<WrappingKey> readOrCreate() const
    {
        if (auto existing = read())
            return existing;
        std::error_code ignored;
        std::filesystem::create_directories(m_path.parent_path(), ignored);
        WrappingKey fresh { secureRandom(idSize), secureRandom(keySize) };
        if (fresh.id.size() != idSize || fresh.key.size() != keySize)
            return std::nullopt;
        // O_EXCL lets one process create the file, so two of them cannot overwrite each other's
        // key. The mode is given at creation, so the file is at no time open to others.
        int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return errno == EEXIST ? read() : std::nullopt; // another process made it first
        std::string bytes = fresh.id + fresh.key;
        // The key is flushed to disk before it is handed out, because a blob sealed with a lost
        // key could not be opened again.
        bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
        OPENSSL_cleanse(bytes.data(), bytes.size());
        ::close(fd);
        // A partial file left behind would be refused by read and would also block the exclusive
        // open on later calls.
        if (!written) {
            ::unlink(m_path.c_str());
            return std::nullopt;
        }
        return fresh;
    }

private:
    std::filesystem::path m_path;
};

// The schema name and the attribute are part of how stored keys are found; changing either hides
// the existing ones. The null entry ends the attribute list.
const SecretSchema* wrappingKeySchema()
{
    static const SecretSchema schema = {
        "app.vellanorda.finance.SecretProtector",
        SECRET_SCHEMA_NONE,
        { { "key-id", SECRET_SCHEMA_ATTRIBUTE_STRING }, { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// Accepts lower-case digits only, the form this code stores: "3f" gives 3 * 16 + 15 = 63, while
// "3F" and an odd length are refused. Empty text gives an empty string, so callers check the size.
std::optional<std::string> fromHex(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// Wrapping keys in the user's Secret Service keyring, found by key id. The key id of the key
// used for new secrets is kept in <dataFolder>/secret-service.key-id.
class SecretServiceStore {
public:
    explicit SecretServiceStore(std::filesystem::path dataFolder) : m_idPath(std::move(dataFolder) / "secret-service.key-id") {}

    // True when a Secret Service answers on the session bus.
    static bool available()
    {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            return false;
        GError* error = nullptr;
        // The lookup is only a question to the service. Finding nothing gives null without an
        // error and still counts as available; "probe" is not 32 hex digits, so it cannot equal a
        // stored id.
        gchar* found = secret_password_lookup_sync(wrappingKeySchema(), nullptr, &error, "key-id", "probe", nullptr);
        bool ok = error == nullptr;
        if (error)
            g_error_free(error);
        if (found)
            secret_password_free(found);
        return ok;
    }

    // An unknown id, a service error and a malformed key all give the same empty result.
    std::optional<WrappingKey> lookup(const std::string& keyId) const
    {
        std::string idHex = lowerHex(keyId);
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(wrappingKeySchema(), nullptr, &error, "key-id", idHex.c_str(), nullptr);
        if (error)
            g_error_free(error);
        if (!secret)
            return std::nullopt;
        auto key = fromHex(secret);
        secret_password_free(secret);
        if (!key || key->size() != keySize) {
            if (key)
                OPENSSL_cleanse(key->data(), key->size());
            return std::nullopt;
        }
        return WrappingKey { keyId, std::move(*key) };
    }

    // Returns the key named in the id file, or makes a new one under a new id when that file or
    // its key cannot be used. Older keys stay in the keyring, so blobs that name them can still be
    // opened through lookup.
    std::optional<WrappingKey> current() const
    {
        std::string idHex = readKeyId();
        if (!idHex.empty()) {
            if (auto id = fromHex(idHex); id && id->size() == idSize) {
                if (auto key = lookup(*id))
                    return key;
            }
        }
        WrappingKey fresh { secureRandom(idSize), secureRandom(keySize) };
        if (fresh.id.size() != idSize || fresh.key.size() != keySize)
            return std::nullopt;
        std::string idText = lowerHex(fresh.id);
        std::string keyText = lowerHex(fresh.key);
        GError* error = nullptr;
        // The key goes into the keyring before its id is written to the file, so a refused store
        // leaves the file as it was.
        gboolean stored = secret_password_store_sync(wrappingKeySchema(), SECRET_COLLECTION_DEFAULT, "VELLANORDA bank vault key", keyText.c_str(), nullptr, &error,
            "key-id", idText.c_str(), nullptr);
        OPENSSL_cleanse(keyText.data(), keyText.size());
        if (error)
            g_error_free(error);
        if (!stored)
            return std::nullopt;
        std::error_code ignored;
        std::filesystem::create_directories(m_idPath.parent_path(), ignored);
        std::ofstream out(m_idPath, std::ios::trunc);
        out << idText << '\n';
        if (!out)
            return std::nullopt;
        return fresh;
    }

private:
    // The first line of the key-id file, or the empty text.
    std::string readKeyId() const
    {
        int fd = openRegularFile(m_idPath);
        if (fd < 0)
            return {};
        // Room for 32 hex digits, a newline and the closing zero. At most 33 bytes are read, so a
        // longer first line comes back with 33 characters, an odd length that fromHex refuses.
        char text[2 * idSize + 2] = {};
        ssize_t got = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (got <= 0)
            return {};
        std::string line(text, static_cast<std::size_t>(got));
        return line.substr(0, line.find('\n'));
    }

    std::filesystem::path m_idPath;
};

// With the Secret Service allowed it opens blobs of both backends; without it, only those of the
// key file.
class UserSecretProtector final : public SecretProtector {
public:
    UserSecretProtector(std::filesystem::path dataFolder, bool allowSecretService)
        : m_keyFile(dataFolder)
        , m_secretService(dataFolder)
        , m_allowSecretService(allowSecretService)
    {
    }

    // The backend choice is final for the call: if the service was found but current fails, the
    // key file is not tried instead.
    std::optional<std::string> protect(std::string_view secret) override
    {
        std::lock_guard lock(m_mutex);
        Backend backend = useSecretService() ? Backend::SecretService : Backend::KeyFile;
        auto key = backend == Backend::SecretService ? m_secretService.current() : m_keyFile.readOrCreate();
        if (!key)
            return std::nullopt;
        // Each blob gets a fresh nonce, because GCM loses its protection when a nonce repeats
        // under the same key.
        return seal(*key, header(backend, static_cast<std::uint32_t>(geteuid()), key->id), secret, secureRandom(nonceSize));
    }

    std::optional<std::string> unprotect(std::string_view blobText) override
    {
        auto blob = parse(blobText);
        // Blobs of another user or machine are turned away before a key store is touched.
        if (!blob || blob->uid != static_cast<std::uint32_t>(geteuid()) || blob->machine != machineTag())
            return std::nullopt;
        std::lock_guard lock(m_mutex);
        std::optional<WrappingKey> key;
        if (blob->backend == Backend::KeyFile)
            key = m_keyFile.read();
        else if (blob->backend == Backend::SecretService && m_allowSecretService)
            key = m_secretService.lookup(blob->keyId);
        // The key file may since have been replaced by one with another id; the blob's key is then
        // gone.
        if (!key || key->id != blob->keyId)
            return std::nullopt;
        return openSealed(*key, *blob);
    }

private:
    // Called with m_mutex held. The first answer is kept for the life of the object, so a service
    // that starts later is not noticed.
    bool useSecretService()
    {
        if (!m_allowSecretService)
            return false;
        if (!m_probed) {
            m_serviceAvailable = SecretServiceStore::available();
            m_probed = true;
        }
        return m_serviceAvailable;
    }

    std::mutex m_mutex;
    KeyFileStore m_keyFile;
    SecretServiceStore m_secretService;
    bool m_allowSecretService;
    bool m_probed = false;
    bool m_serviceAvailable = false;
};

}

std::unique_ptr<SecretProtector> createUserSecretProtector(const std::filesystem::path& dataFolder)
{
    return std::make_unique<UserSecretProtector>(dataFolder, true);
}

// Does not contact the Secret Service, and refuses blobs that were wrapped through it.
std::unique_ptr<SecretProtector> createKeyFileSecretProtector(const std::filesystem::path& dataFolder)
{
    return std::make_unique<UserSecretProtector>(dataFolder, false);
}

}
