/*
 * Exercises the encrypted bank vault on real files in temporary folders, first directly through
 * load and save and then through the eb_status command. A save seals the record under a random
 * key, and that key is stored beside it wrapped by a secret protector, so a test can break the
 * data file, the key file or the wrapping key one at a time and check which message comes back.
 * Helpers write and read raw bytes, build the older folder's file formats, start a private D-Bus
 * daemon and plant named pipes. A failed load is expected to leave the files as they were, because
 * a later save would otherwise destroy data that might still be recovered.
 */
#include "bank/BankCommands.h"
#include "bank/Crypto.h"
#include "bank/Vault.h"
#include "commands/Dispatcher.h"
#include "platform/SecretProtector.h"
#include "platform/SecretProtectorFake.h"
#include "platform/fake/FakePlatform.h"

#include "FakeProvider.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>

using namespace vn::bank;
namespace fs = std::filesystem;
using vn::bank::test::TempFolder;
using vn::Json;

namespace {

// Creates the parent folders first, so a test can plant a file in a vault or older folder that
// does not exist yet. Binary mode with truncation makes the file hold exactly these bytes.
void writeText(const fs::path& path, std::string_view text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A missing file reads as an empty string, so comparisons against real content fail without an
// exception.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class BankVaultTest : public ::testing::Test {
protected:
    // Declaration order matters from here on: the paths come from the folder, and the vault is
    // built from the paths and the protector, so each must be initialised before the next.
    TempFolder folder { "vn-bank-vault-" };
    VaultPaths paths = vaultPathsUnder(folder.path(), "app.vellanorda.finance");
    vn::platform::FakeSecretProtector protector;
    BankVault vault { paths, protector };

    // Holds one session with one account, so comparing a loaded record with it also covers the
    // nested parts. The values are fixed, which lets two calls be compared with each other.
    VaultData sample()
    {
        VaultData data;
        data.appId = "app-1234567";
        data.privateKeyPem = "pem";
        data.sessions["c1"] = StoredSession { "s1", "2030-01-01", { { "u", "p", "Giro", "1234", "EUR", "checking" } }, "2025-01-01T00:00:00.000Z", false };
        return data;
    }
};

}

TEST_F(BankVaultTest, MissingVaultReadsFreshAndWritesNothing)
{
    auto loaded = vault.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded.value(), VaultData {});
    EXPECT_FALSE(fs::exists(paths.vaultFolder / "vault.enc"));
    EXPECT_FALSE(fs::exists(paths.vaultFolder / "vault.key"));
}

TEST_F(BankVaultTest, RoundTripsEncryptedWithAPrivateFolder)
{
    ASSERT_TRUE(vault.save(sample()).ok());
    auto loaded = vault.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded.value(), sample());

    // The raw bytes must not contain the application id. A sealed file needs more than 28 bytes,
    // since a 12-byte nonce and a 16-byte tag already take up that much before any content.
    std::string sealed = readText(vault.dataPath());
    EXPECT_EQ(sealed.find("app-1234567"), std::string::npos);
    EXPECT_GT(sealed.size(), 28u);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: 0 means the text begins with "dpapi:".
    EXPECT_EQ(readText(vault.keyPath()).rfind("dpapi:", 0), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(paths.vaultFolder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(vault.dataPath().c_str(), &info), 0);
    // Masks only the group and other bits, so the owner's bits are left open here, while the
    // folder above must be exactly 0700.
    EXPECT_EQ(info.st_mode & 0077, 0u);
    // The temporary name must be gone once a save has succeeded.
    EXPECT_FALSE(fs::exists(paths.vaultFolder / "vault.enc.tmp"));
}

TEST_F(BankVaultTest, EverySaveSealsWithAFreshNonce)
{
    // Two saves of the same record under the same key: a repeated nonce would repeat the bytes
    // (and, with GCM, give the key away).
    ASSERT_TRUE(vault.save(sample()).ok());
    std::string first = readText(vault.dataPath());
    ASSERT_TRUE(vault.save(sample()).ok());
    std::string second = readText(vault.dataPath());
    // Makes sure that a whole 12-byte nonce is there to be compared; an empty or truncated file
    // would make the next check meaningless.
    ASSERT_GT(first.size(), 12u);
    EXPECT_NE(first.substr(0, 12), second.substr(0, 12)) << "the nonce was reused";
    EXPECT_NE(first, second);
    auto loaded = vault.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded.value(), sample());
}

TEST_F(BankVaultTest, KeyFileForms)
{
    ASSERT_TRUE(vault.save(sample()).ok());
    // A trailing line break is trimmed away.
    writeText(vault.keyPath(), readText(vault.keyPath()) + "\r\n");
    EXPECT_TRUE(vault.load().ok());

    // A plain Base64 key is accepted and then stored protected.
    std::string key = randomBytes(32);
    // The data file is still sealed under the earlier key at this point, so the test saves next
    // instead of loading. The save has to take over this key and reseal the record with it.
    writeText(vault.keyPath(), base64Encode(key) + "\n");
    ASSERT_TRUE(vault.save(sample()).ok());
    EXPECT_EQ(readText(vault.keyPath()).rfind("dpapi:", 0), 0u);
    // Getting the same 32 bytes back shows that the plain key was wrapped and kept, not replaced
    // by a new random one.
    auto reloaded = vault.loadOrCreateKey();
    ASSERT_TRUE(reloaded.ok());
    EXPECT_EQ(reloaded.value(), key);
}

TEST_F(BankVaultTest, DamagedFilesAreReportedAndLeftAsTheyAre)
{
    ASSERT_TRUE(vault.save(sample()).ok());
    std::string goodKey = readText(vault.keyPath());
    std::string goodData = readText(vault.dataPath());

    // An empty optional means that the good file is used, so each case breaks either the key or
    // the data and the message can be traced to that one file.
    struct Case {
        std::string name;
        std::optional<std::string> keyText;
        std::optional<std::string> dataBytes;
        std::string message;
    };
    // A protector with another identity yields a well-formed blob that this fixture's protector
    // cannot unwrap. That separates a foreign key from a damaged one.
    vn::platform::FakeSecretProtector stranger("someone-else");
    std::string foreignKey = "dpapi:" + base64Encode(*stranger.protect(randomBytes(32)));
    // This blob unwraps without trouble but gives 16 bytes instead of 32, so only a length check
    // after unwrapping can reject it.
    std::string shortKey = "dpapi:" + base64Encode(*protector.protect(randomBytes(16)));
    // The two truncated vaults sit on either side of a limit: 27 bytes cannot hold a 12-byte nonce
    // and a 16-byte tag, so the file counts as damaged, while 28 bytes pass the length check and
    // fail in decryption. Flipping one bit of byte 40, which lies behind the nonce, keeps the
    // length and breaks the authentication.
    const std::vector<Case> cases = {
        { "key not base64", std::string("dpapi:***"), std::nullopt, "Tresorschlüssel beschädigt." },
        { "plain key of 31 bytes", base64Encode(randomBytes(31)), std::nullopt, "Tresorschlüssel beschädigt." },
        { "protected key of 16 bytes", shortKey, std::nullopt, "Tresorschlüssel beschädigt." },
        { "key of another user", foreignKey, std::nullopt, "Tresorschlüssel gehört zu einem anderen Benutzerkonto oder PC." },
        { "27-byte vault", std::nullopt, goodData.substr(0, 27), "Lokaler Bank-Tresor ist beschädigt." },
        { "nonce and tag only", std::nullopt, goodData.substr(0, 28), "Lokaler Bank-Tresor konnte nicht entschlüsselt werden." },
        { "flipped bit", std::nullopt, goodData.substr(0, 40) + char(goodData[40] ^ 1) + goodData.substr(41), "Lokaler Bank-Tresor konnte nicht entschlüsselt werden." },
    };
    // Both files are rewritten in each round, so no case inherits the damage of the one before.
    for (const auto& c : cases) {
        writeText(vault.keyPath(), c.keyText.value_or(goodKey));
        writeText(vault.dataPath(), c.dataBytes.value_or(goodData));
        auto loaded = vault.load();
        ASSERT_FALSE(loaded.ok()) << c.name;
        EXPECT_EQ(loaded.error(), c.message) << c.name;
        EXPECT_EQ(readText(vault.dataPath()), c.dataBytes.value_or(goodData)) << c.name;
    }

    // A deleted key with the vault still there: unreadable until cleared.
    writeText(vault.dataPath(), goodData);
    // With the data still present, a missing key must not look like a first start. If load
    // answered with an empty record here, the next save would overwrite the sealed one.
    fs::remove(vault.keyPath());
    auto loaded = vault.load();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "Lokaler Bank-Tresor konnte nicht entschlüsselt werden.");
    EXPECT_EQ(readText(vault.dataPath()), goodData);
}

TEST_F(BankVaultTest, RefusedProtectionIsReported)
{
    // A key that cannot be wrapped cannot be stored, so the save has to stop before it writes data
    // that no later run could open.
    protector.setRefuseProtect(true);
    auto saved = vault.save(sample());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Tresorschlüssel konnte nicht geschützt werden.");
    EXPECT_FALSE(fs::exists(vault.dataPath()));
}

namespace {

// The older folder stored each text as hex of the user's protected UTF-16LE form.
std::string legacySecret(vn::platform::SecretProtector& protector, std::string_view text)
{
    // Adding a zero byte after each character gives UTF-16LE for ASCII text only, which is enough
    // for the ids and Base64 keys passed in.
    std::string utf16;
    for (char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    std::string blob = *protector.protect(utf16);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    // The bytes are read as unsigned because a negative char would give a negative index into the
    // digit table. For example, 0x4F gives index 4 and then 15, written as "4f".
    for (unsigned char c : blob) {
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
    // The added line break makes the import cope with text files that end in one.
    return out + "\r\n";
}

}

TEST_F(BankVaultTest, ImportsTheOlderBankFolderOnce)
{
    auto keys = vn::testing::makeRsaKeyPair();
    const fs::path& legacy = paths.legacyFolder;
    writeText(legacy / "enablebanking-private.pem", keys.privatePkcs1);
    // The spaces around the id are part of the protected text, so the import has to trim after
    // decoding as well as before.
    writeText(legacy / "app-id.dpapi", legacySecret(protector, "  legacy-app-id  "));
    std::string storeKey = randomBytes(32);
    writeText(legacy / "store-key.dpapi", legacySecret(protector, base64Encode(storeKey)));
    std::string sessions = R"({"c9":{"sessionId":"s9","validUntil":"2030-01-01","accounts":[],"createdAt":"2024-01-01T00:00:00.000Z"}})";
    std::string nonce = randomBytes(12);
    std::string sealed = *aesGcmEncrypt(storeKey, nonce, sessions);
    // aesGcmEncrypt puts the 16-byte tag behind the ciphertext, whereas the older file has the
    // order nonce, tag, ciphertext. The tag is therefore cut off the end and moved to the front.
    std::string tag = sealed.substr(sealed.size() - 16);
    writeText(legacy / "connections.enc", nonce + tag + sealed.substr(0, sealed.size() - 16));

    auto loaded = vault.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded.value().appId, "legacy-app-id");
    // None of the older files written above contains a redirect address, so this value has to come
    // from a default.
    EXPECT_EQ(loaded.value().redirectUrl, "https://localhost:4341/callback");
    EXPECT_EQ(loaded.value().privateKeyPem, keys.privatePkcs1);
    ASSERT_EQ(loaded.value().sessions.count("c9"), 1u);
    EXPECT_EQ(loaded.value().sessions.at("c9").sessionId, "s9");
    // The import is stored as a new vault at once. Later loads then find that vault, which is why
    // the steps below delete it before they try another import.
    EXPECT_TRUE(fs::exists(vault.dataPath()));
    EXPECT_TRUE(fs::exists(legacy / "connections.enc")); // the old folder is never changed

    // A wrong store key still imports the configuration, without sessions.
    fs::remove(vault.dataPath());
    // A random key of the right form decodes properly but fails to open connections.enc, so the
    // sessions are lost while the id and private key still come through.
    writeText(legacy / "store-key.dpapi", legacySecret(protector, base64Encode(randomBytes(32))));
    auto withoutSessions = vault.load();
    ASSERT_TRUE(withoutSessions.ok());
    EXPECT_EQ(withoutSessions.value().appId, "legacy-app-id");
    EXPECT_TRUE(withoutSessions.value().sessions.empty());

    // An application id of 7 characters is not imported.
    fs::remove(vault.dataPath());
    // Without a usable id there is no import at all: load returns an empty record and writes no
    // vault, so nothing half-configured is left behind.
    writeText(legacy / "app-id.dpapi", legacySecret(protector, "1234567"));
    auto fresh = vault.load();
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(fresh.value(), VaultData {});
    EXPECT_FALSE(fs::exists(vault.dataPath()));
}

TEST(BankSecretProtector, KeyFileBackendBindsToTheUser)
{
    TempFolder folder("vn-bank-vault-");
    auto protector = vn::platform::createKeyFileSecretProtector(folder.path());
    auto blob = protector->protect("vault key bytes");
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->find("vault key bytes"), std::string::npos);
    EXPECT_EQ(protector->unprotect(*blob), "vault key bytes");

    struct stat info {};
    ASSERT_EQ(::stat((folder.path() / "secret-protector.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Another user id in the blob's header, a changed byte, or another wrapping key: refused.
    std::string otherUser = *blob;
    // Flipping the lowest bit is certain to change the byte, whatever user id the test runs under.
    otherUser[9] = static_cast<char>(otherUser[9] ^ 0x01);
    EXPECT_EQ(protector->unprotect(otherUser), std::nullopt);
    std::string damaged = *blob;
    damaged.back() = static_cast<char>(damaged.back() ^ 0x01);
    EXPECT_EQ(protector->unprotect(damaged), std::nullopt);
    // A second folder gets its own wrapping key, which makes its protector behave like one on
    // another machine for the same user.
    TempFolder elsewhere("vn-bank-vault-");
    auto otherMachine = vn::platform::createKeyFileSecretProtector(elsewhere.path());
    EXPECT_EQ(otherMachine->unprotect(*blob), std::nullopt);
    EXPECT_EQ(protector->unprotect("garbage"), std::nullopt);
}

namespace {

// A private session bus without any Secret Service on it; stopped when the object goes.
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        // The daemon forks away from the shell and prints its address and process id, which are
        // read below in that order. If it is not installed, the shell still starts but prints
        // nothing, so the address stays empty.
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!out)
            return;
        char line[512];
        if (std::fgets(line, sizeof line, out))
            m_address = std::string(line).substr(0, std::strcspn(line, "\n"));
        if (std::fgets(line, sizeof line, out))
            m_pid = std::atoi(line);
        ::pclose(out);
    }
    ~PrivateSessionBus()
    {
        // The check matters because kill with process id 0 would signal the whole process group,
        // the test run included.
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
    }
    const std::string& address() const { return m_address; }

private:
    std::string m_address;
    int m_pid = 0;
};

}

TEST(BankSecretProtector, UserProtectorUsesTheKeyFileWhereNoSecretServiceAnswers)
{
    PrivateSessionBus bus;
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // The value is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    struct Case {
        const char* name;
        std::optional<std::string> busAddress;
    };
    std::vector<Case> cases = { { "no session bus", std::nullopt }, { "bus address without a bus", "unix:path=/nonexistent/vn-bus" } };
    // Where no daemon could be started, this case is left out and the other two still run.
    if (!bus.address().empty())
        cases.push_back({ "session bus without a Secret Service", bus.address() });
    for (const auto& c : cases) {
        if (c.busAddress)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", c.busAddress->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        TempFolder folder("vn-bank-vault-");
        auto protector = vn::platform::createUserSecretProtector(folder.path());
        auto blob = protector->protect("vault key bytes");
        ASSERT_TRUE(blob) << c.name;
        EXPECT_EQ(blob->substr(0, 4), "VNSP") << c.name;
        // Byte 5 of the blob, after the four letters "VNSP" and one more byte, tells which backend
        // wrapped it.
        EXPECT_EQ(static_cast<int>((*blob)[5]), 1) << c.name << ": key-file backend";
        EXPECT_TRUE(fs::exists(folder.path() / "secret-protector.key")) << c.name;
        EXPECT_FALSE(fs::exists(folder.path() / "secret-service.key-id")) << c.name;
        EXPECT_EQ(protector->unprotect(*blob), "vault key bytes") << c.name;
        // A later run with the same folder unwraps it; one with another wrapping key does not.
        EXPECT_EQ(vn::platform::createUserSecretProtector(folder.path())->unprotect(*blob), "vault key bytes") << c.name;
        // Once the key file is gone, the next protector on this folder can only work with a
        // different wrapping key, so the old blob must be refused.
        fs::remove(folder.path() / "secret-protector.key");
        EXPECT_EQ(vn::platform::createUserSecretProtector(folder.path())->unprotect(*blob), std::nullopt) << c.name;
    }
    if (previous)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", previous->c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST_F(BankVaultTest, KeyOfAnotherUserOrMachineIsNamedAsSuch)
{
    // With the real protector: a vault key wrapped under another wrapping key is foreign.
    auto real = vn::platform::createKeyFileSecretProtector(paths.dataFolder);
    BankVault sealed(paths, *real);
    VaultData data;
    data.appId = "abcdefgh";
    ASSERT_TRUE(sealed.save(data).ok());
    std::string keyText = readText(sealed.keyPath());
    EXPECT_EQ(keyText.rfind("dpapi:", 0), 0u);
    // Only the wrapping key is removed. The vault and its wrapped key stay, as if they had been
    // copied to another account or machine.
    fs::remove(paths.dataFolder / "secret-protector.key");
    auto other = vn::platform::createKeyFileSecretProtector(paths.dataFolder);
    BankVault elsewhere(paths, *other);
    auto loaded = elsewhere.load();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "Tresorschlüssel gehört zu einem anderen Benutzerkonto oder PC.");
    EXPECT_EQ(readText(sealed.keyPath()), keyText); // reported, not replaced
}

namespace {

// Every path below `folder` (recursively), relative to it, sorted.
std::vector<std::string> filesBelow(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    // Directory iteration has no fixed order, so two listings can be compared only after sorting.
    std::sort(names.begin(), names.end());
    return names;
}

// A reader blocked on the named pipe gets its end of file (and goes on); nothing when no one reads.
void releasePipe(const fs::path& pipe)
{
    // Opening a pipe for writing without blocking fails when nobody has it open for reading. When
    // a reader is waiting, the open succeeds, and closing the descriptor again gives that reader
    // its end of file.
    int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

// eb_status through the real commands, with the key-file protector of a machine without a
// Secret Service, on vault files that are damaged or are not files at all.
class HostileVaultFilesTest : public ::testing::Test {
protected:
    HostileVaultFilesTest()
    {
        registerBankCommands(dispatcher, std::make_shared<BankRuntime>(),
            BankEnvironment { platform.fileDialogs, platform.opener, protector, ProviderSettings {}, paths });
    }

    // Sends `count` eb_status calls at once and collects their replies. A call that hangs on a
    // named pipe is released after a while, so a regression fails instead of hanging the suite.
    std::vector<vn::Reply> statusCalls(std::size_t count, const std::vector<fs::path>& pipes)
    {
        // The vector gets its full size here and never grows, because the callbacks below keep
        // references to its elements. The loop further down waits for every future, so no callback
        // can outlive them.
        std::vector<std::promise<vn::Reply>> promises(count);
        std::vector<std::future<vn::Reply>> futures;
        for (auto& promise : promises)
            futures.push_back(promise.get_future());
        for (auto& promise : promises)
            dispatcher.invokeParsed("eb_status", Json::object(), [&promise](vn::Reply reply) { promise.set_value(std::move(reply)); });
        std::vector<vn::Reply> replies;
        bool hung = false;
        for (auto& future : futures) {
            // The first call that is not ready gets 10 seconds. After that the wait drops to zero
            // and the pipes are released every 20 ms, repeatedly, since a released reader may
            // block again on its next open.
            while (future.wait_for(std::chrono::seconds(hung ? 0 : 10)) != std::future_status::ready) {
                hung = true;
                for (const auto& pipe : pipes)
                    releasePipe(pipe);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            replies.push_back(future.get());
        }
        EXPECT_FALSE(hung) << "eb_status waited for a writer of a named pipe";
        return replies;
    }

    std::string statusError()
    {
        auto replies = statusCalls(1, pipes);
        EXPECT_FALSE(replies[0].ok) << replies[0].value.dump();
        // A reply that is not a string is returned as its JSON text, so a wrong reply shows up in
        // the comparison instead of throwing.
        return replies[0].value.is_string() ? replies[0].value.get<std::string>() : replies[0].value.dump();
    }

    void makePipe(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
        // Recorded so that statusCalls can release whoever blocks on this pipe.
        pipes.push_back(path);
    }

    // A vault saved with a real key, as a first eb_save_config leaves it.
    void saveGoodVault()
    {
        VaultData data;
        data.appId = "abcdefgh";
        BankVault vault(paths, *protector);
        ASSERT_TRUE(vault.save(data).ok());
    }

    TempFolder folder { "vn-bank-vault-" };
    VaultPaths paths = vaultPathsUnder(folder.path(), "app.vellanorda.finance");
    std::shared_ptr<vn::platform::SecretProtector> protector = vn::platform::createKeyFileSecretProtector(paths.dataFolder);
    vn::platform::fake::FakePlatform platform;
    std::vector<fs::path> pipes;
    vn::Dispatcher dispatcher; // last: its workers stop before the rest goes
};

}

TEST_F(HostileVaultFilesTest, ReadingADamagedVaultCreatesNoKey)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string message;
    };
    // The 200 random bytes are long enough for a nonce and a tag, so they get as far as
    // decryption; the empty file and the directory are rejected before that.
    const std::vector<Case> cases = {
        { "zero bytes", [](const fs::path& p) { writeText(p, ""); }, "Lokaler Bank-Tresor ist beschädigt." },
        { "random bytes", [](const fs::path& p) { writeText(p, randomBytes(200)); }, "Lokaler Bank-Tresor konnte nicht entschlüsselt werden." },
        { "a directory", [](const fs::path& p) { fs::create_directories(p); }, "Lokaler Bank-Tresor ist beschädigt." },
    };
    for (const auto& c : cases) {
        fs::remove_all(paths.dataFolder);
        c.make(paths.vaultFolder / "vault.enc");
        // Taken after the bad file is in place, so a vault key or wrapping key created while
        // reading would show up as an extra name.
        auto before = filesBelow(folder.path());
        EXPECT_EQ(statusError(), c.message) << c.name;
        EXPECT_EQ(filesBelow(folder.path()), before) << c.name << ": reading wrote files";
    }
}

TEST_F(HostileVaultFilesTest, NamedPipesAreAnsweredAtOnceAsDamaged)
{
    struct Case {
        const char* name;
        bool goodVaultFirst;
        fs::path pipe;
        std::string message;
    };
    const fs::path vaultFile = paths.vaultFolder / "vault.enc";
    // The message depends on which file is the pipe. The last case relies on the protector reading
    // its wrapping key again for every use, since the same object has just wrapped the vault key
    // with it.
    const std::vector<Case> cases = {
        { "vault.enc without a key", false, vaultFile, "Lokaler Bank-Tresor ist beschädigt." },
        { "vault.enc beside its key", true, vaultFile, "Lokaler Bank-Tresor ist beschädigt." },
        { "vault.key", true, paths.vaultFolder / "vault.key", "Tresorschlüssel beschädigt." },
        { "the protector's wrapping key", true, paths.dataFolder / "secret-protector.key",
            "Tresorschlüssel gehört zu einem anderen Benutzerkonto oder PC." },
    };
    for (const auto& c : cases) {
        fs::remove_all(paths.dataFolder);
        pipes.clear();
        if (c.goodVaultFirst)
            saveGoodVault();
        // mkfifo fails if the name already exists, so the good file has to go first.
        fs::remove(c.pipe);
        makePipe(c.pipe);
        EXPECT_EQ(statusError(), c.message) << c.name;
        EXPECT_TRUE(fs::is_fifo(c.pipe)) << c.name << ": left as it was";
    }

    // More calls than the dispatcher has workers: none waits, so none starves the others.
    fs::remove_all(paths.dataFolder);
    pipes.clear();
    makePipe(vaultFile);
    for (const auto& reply : statusCalls(48, pipes))
        EXPECT_EQ(reply.value, Json("Lokaler Bank-Tresor ist beschädigt."));
}

TEST_F(HostileVaultFilesTest, APipeInTheOlderBankFolderStopsOnlyTheImport)
{
    makePipe(paths.legacyFolder / "enablebanking-private.pem");
    writeText(paths.legacyFolder / "app-id.dpapi", "00");
    auto replies = statusCalls(1, pipes);
    // Unlike a pipe in place of the vault, this one is no error for the caller: the status call
    // succeeds and simply reports an unconfigured bank.
    ASSERT_TRUE(replies[0].ok) << replies[0].value.dump();
    EXPECT_EQ(replies[0].value["configured"], false);
    EXPECT_FALSE(fs::exists(paths.vaultFolder / "vault.enc"));
}
