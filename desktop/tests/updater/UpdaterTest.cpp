// update_check and update_install against the fake update server, with keys and signatures made
// now by the minisign tool, and the real installer replacing an executable in a test folder.
#include "commands/CommandTable.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/ExecutableInstaller.h"
#include "updater/Manifest.h"
#include "updater/Messages.h"
#include "updater/UpdateCommands.h"

#include "FakeUpdateServer.h"
#include "FileSizeLimit.h"
#include "util/Base64.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace vn::updater {
namespace {

namespace fs = std::filesystem;
using testing::FakeUpdateServer;
using Reply = FakeUpdateServer::Reply;

// A file that cannot be opened gives an empty string, so a missing executable shows up as a failed
// comparison.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream is closed before the mode is set. Truncating an existing file keeps its old
// mode and a new file gets one shaped by the umask, so the mode is set explicitly every time.
void writeFile(const fs::path& path, const std::string& bytes, fs::perms mode)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    fs::permissions(path, mode);
}

// Sorted, because a directory iterator promises no order and the tests compare whole lists.
std::vector<std::string> folderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs an executable file and returns what it printed (a file still open for writing cannot start).
std::string runProgram(const fs::path& program)
{
    std::string output;
    // The error output is joined to the normal output, so a program that cannot start returns the
    // shell's complaint instead of silence. The single quotes allow spaces in the path but not a
    // single quote.
    if (FILE* pipe = ::popen(("'" + program.string() + "' 2>&1").c_str(), "r")) {
        char buffer[256];
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, got);
        ::pclose(pipe);
    }
    return output;
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string randomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// A manifest that offers the running platform the given address and signature, beside a Windows
// entry that must never be picked. Nested braces whose items are all pairs starting with a string
// become JSON objects.
std::string manifest(const std::string& version, const std::string& signature, const std::string& url = "{{base}}/artifacts/app",
    const std::string& notes = "Neu in dieser Version")
{
    nlohmann::json body{{"version", version}, {"notes", notes}, {"pub_date", "2026-05-01T10:00:00Z"},
        {"platforms", {{"windows-x86_64", {{"url", "{{base}}/artifacts/setup.exe"}, {"signature", "d2lu"}}},
                          {std::string(buildTarget()), {{"url", url}, {"signature", signature}}}}}};
    return body.dump();
}

// One fake server, key pairs and signed artifacts for the whole suite; each test gets its own
// installed executable and command table.
class UpdaterTest : public ::testing::Test {
protected:
    // Runs once, as making keys and signatures starts the external tool several times. The
    // artifact has to be on disk before it is signed, and its file must then hold the same bytes
    // that the server sends.
    static void SetUpTestSuite()
    {
        shared = new Shared;
        Shared& s = *shared;
        s.folder = fs::temp_directory_path() / ("vn-updater-" + std::to_string(::getpid()));
        // Process ids are reused, so a folder left by an earlier run may carry the same name.
        fs::remove_all(s.folder);
        fs::create_directories(s.folder);
        s.keys = testing::makeMinisignKeys(s.folder / "key");
        s.otherKeys = testing::makeMinisignKeys(s.folder / "other-key");
        // Large enough that the download arrives in several pieces.
        s.artifact = "#!/bin/sh\necho 'VELLANORDA 1.0.12'\nexit 0\n#" + randomBytes(300 * 1024, 12);
        s.artifactFile = s.folder / "vellanorda-1.0.12";
        writeFile(s.artifactFile, s.artifact, fs::perms::owner_all);
        s.signature = testing::signWithMinisign(s.keys, s.artifactFile, "timestamp:1777000000\tfile:vellanorda-1.0.12");
        s.legacySignature = testing::signWithMinisign(s.keys, s.artifactFile, "legacy", true);
        // The same file and the same trusted comment, signed by a valid but different key: only
        // the key can be the reason for a refusal.
        s.otherKeySignature = testing::signWithMinisign(s.otherKeys, s.artifactFile, "timestamp:1777000000\tfile:vellanorda-1.0.12");
        s.server = std::make_unique<FakeUpdateServer>();
    }

    static void TearDownTestSuite()
    {
        fs::remove_all(shared->folder);
        delete shared;
    }

    // Sets up a case in which an update succeeds; a test then changes just the part it is about.
    // The server outlives each test, so serving the good manifest and artifact again here also
    // undoes what the test before it had set.
    UpdaterTest()
    {
        auto& s = *shared;
        installFolder = s.folder / ("install-" + std::to_string(counter++));
        fs::create_directories(installFolder);
        executable = installFolder / "vellanorda";
        writeFile(executable, installed, installedMode);
        // Only the restart is replaced: the callback notes the path and, at that very moment, the
        // folder's content and the output of the new executable. It writes into members of this
        // fixture, which therefore has to outlive every running command.
        installer = std::make_unique<platform::linux_files::ExecutableInstaller>(executable,
            [this](const fs::path& path) -> Result<void> {
                restarts.push_back(path);
                // This process ends here in the host: nothing may be left for later clean-up.
                foldersAtRestart = folderNames(installFolder);
                startedOutput = runProgram(path);
                return {};
            });
        settings.endpoint = s.server->manifestUrl();
        settings.publicKey = s.keys.publicKeySetting;
        settings.currentVersion = "1.0.11";
        settings.target = std::string(buildTarget());
        // Makes the fake server's certificate acceptable; without this file the connection is
        // refused, as one test below shows.
        settings.http.caFile = s.server->caFile();
        // Short, so the stall cases end soon; the loaded machine still finishes a 300 KiB download.
        settings.http.stallTimeout = std::chrono::milliseconds(1500);
        s.server->setManifest({200, manifest("1.0.12", s.signature), {}, {}});
        s.server->setArtifact("app", {200, s.artifact, {}, {}});
        registerCommandTable(dispatcher, fakes.view());
        // The server's list of requests grows over the whole suite; this is where the current
        // test's part begins.
        requestsBefore = s.server->requests().size();
    }

    // The order matters. A reply still held by the server is released first, or waiting for the
    // dispatcher would last until the download stalls. Only when no command is running may the
    // folder and the members that commands use go away.
    ~UpdaterTest() override
    {
        shared->server->release();
        dispatcher.waitIdle();
        fs::remove_all(installFolder);
    }

    // The update commands with the current settings.
    void useCommands() { registerUpdateCommands(dispatcher, settings, platform()); }

    // The real installer among fakes: files are truly replaced, while dialogs, notifications and
    // page events are only simulated.
    platform::Platform platform()
    {
        return platform::Platform{fakes.messageBox, fakes.fileDialogs, fakes.notifier, fakes.opener, *installer, fakes.pageEvents};
    }

    // Registers the commands again before every call, so a test may change the settings between
    // two calls.
    vn::Reply check()
    {
        useCommands();
        return dispatcher.invokeAndWait("update_check", "{}");
    }

    // The version is the one the user was offered; the command compares it with what the manifest
    // says now.
    vn::Reply install(const std::string& version = "1.0.12")
    {
        useCommands();
        return dispatcher.invokeAndWait("update_install", nlohmann::json{{"version", version}}.dump());
    }

    // Downloads asked for since this test began.
    std::size_t artifactRequests() const
    {
        auto all = shared->server->requests();
        // Skips the requests of earlier tests: with 5 in the list at the start and 7 now, only the
        // last 2 are looked at.
        return static_cast<std::size_t>(std::count(all.begin() + static_cast<std::ptrdiff_t>(requestsBefore), all.end(), "/artifacts/app"));
    }

    // The installed executable as it was: same bytes, same mode, nothing left beside it.
    void expectUnchanged(const std::string& label)
    {
        EXPECT_EQ(readAll(executable), installed) << label;
        EXPECT_EQ(fs::status(executable).permissions(), installedMode) << label;
        EXPECT_EQ(folderNames(installFolder), std::vector<std::string>{"vellanorda"}) << label;
        EXPECT_TRUE(restarts.empty()) << label;
    }

public:
    // Public because the case tables below are outside the fixture. Their lambdas call these only
    // while a test runs, when the shared data exists; reading them while the tables are being
    // built would follow a null pointer.
    static std::string sharedSignature() { return shared->signature; }
    static std::string sharedOtherKeySignature() { return shared->otherKeySignature; }
    static std::string sharedArtifact() { return shared->artifact; }

protected:
    // Everything that is costly to make and used by all tests of the suite. It sits behind a
    // pointer so that it lives exactly from the suite's set-up to its tear-down.
    struct Shared {
        fs::path folder;
        testing::MinisignKeys keys;
        testing::MinisignKeys otherKeys;
        // A shell script that prints its version and exits before the shell reaches the random
        // bytes behind the "#", so it is both a runnable program and a sizeable binary download.
        std::string artifact;
        fs::path artifactFile;
        std::string signature;
        std::string legacySignature;
        std::string otherKeySignature;
        std::unique_ptr<FakeUpdateServer> server;
    };
    static inline Shared* shared = nullptr;
    // Gives each test its own install folder, so leftovers of one cannot be taken for those of
    // another.
    static inline int counter = 0;

    const std::string installed = "#!/bin/sh\necho 'VELLANORDA 1.0.11'\n";
    // Mode 0751. It differs from the usual 0755 and from the 0700 of a private file, so an update
    // that set a fixed mode instead of copying the old one would be noticed.
    const fs::perms installedMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_exec;
    std::size_t requestsBefore = 0;
    fs::path installFolder;
    fs::path executable;
    UpdaterSettings settings;
    std::vector<fs::path> restarts;
    std::string startedOutput; // what the restarted executable printed
    std::vector<std::string> foldersAtRestart;
    // Declared after the members its callback writes to and before the dispatcher. Members are
    // destroyed in reverse order, so the dispatcher goes first and the installer before the lists.
    std::unique_ptr<platform::linux_files::ExecutableInstaller> installer;
    platform::fake::FakePlatform fakes;
    Dispatcher dispatcher;
};

const std::string serverMessage(messages::serverUnreachable);

TEST_F(UpdaterTest, CheckOffersOnlyANewerVersionWithCleanedNotes)
{
    shared->server->setManifest({200, manifest("1.0.12", shared->signature, "{{base}}/artifacts/app", "Neu:\r\n\t- Schneller\r\n"), {}, {}});
    vn::Reply newer = check();
    ASSERT_TRUE(newer.ok) << newer.value;
    // Comparing the dumped text also fixes the order of the fields, which is not alphabetical, and
    // shows that the carriage return and the tab were removed from the notes.
    EXPECT_EQ(newer.value.dump(), R"({"version":"1.0.12","currentVersion":"1.0.11","notes":"Neu:\n- Schneller\n"})");

    // A pre-release of a later version is newer.
    shared->server->setManifest({200, manifest("1.0.12-rc.1", shared->signature), {}, {}});
    EXPECT_EQ(check().value["version"], "1.0.12-rc.1");

    // Equal, lower, equal apart from build metadata, and a pre-release of the running version:
    // none ranks above 1.0.11, so the reply is a success with null, not an error.
    for (const char* notOffered : {"1.0.11", "1.0.10", "0.9.0", "1.0.11+rebuild", "1.0.11-rc.1"}) {
        shared->server->setManifest({200, manifest(notOffered, shared->signature), {}, {}});
        vn::Reply none = check();
        EXPECT_TRUE(none.ok && none.value.is_null()) << notOffered << ": " << none.value;
    }
    // Status 204 is the server's way of saying that there is no update, so it counts as success
    // too.
    shared->server->setManifest({204, "", {}, {}});
    vn::Reply noContent = check();
    EXPECT_TRUE(noContent.ok && noContent.value.is_null()) << noContent.value;
    // Covers every check above: looking for an update never fetches the artifact.
    EXPECT_EQ(artifactRequests(), 0u);
}

// What the server answers to the request for the manifest, and the name under which the case is
// reported.
struct ServerFailure {
    const char* name;
    Reply manifest;
};

class CheckFailureTest : public UpdaterTest, public ::testing::WithParamInterface<ServerFailure> {};

TEST_P(CheckFailureTest, GivesTheServerMessageForCheckAndInstall)
{
    shared->server->setManifest(GetParam().manifest);
    vn::Reply checked = check();
    EXPECT_FALSE(checked.ok);
    EXPECT_EQ(checked.value, Json(serverMessage));
    // The install command reads the manifest itself and does not rely on an earlier check, so it
    // meets the same failure.
    vn::Reply installedReply = install();
    EXPECT_FALSE(installedReply.ok);
    EXPECT_EQ(installedReply.value, Json(serverMessage));
    EXPECT_EQ(artifactRequests(), 0u);
    expectUnchanged(GetParam().name);
}

// The last two fields of a reply are the byte count after which it is cut off and the one after
// which it is held. A plain http download address makes the whole manifest unusable, so it gives
// the same message as a server that fails.
INSTANTIATE_TEST_SUITE_P(Manifests, CheckFailureTest,
    ::testing::Values(ServerFailure{"status500", {500, "{}", {}, {}}}, ServerFailure{"status404", {404, "", {}, {}}},
        ServerFailure{"notJson", {200, "<html>Wartung</html>", {}, {}}},
        ServerFailure{"noVersion", {200, R"({"url":"{{base}}/artifacts/app","signature":"c2ln"})", {}, {}}},
        ServerFailure{"noLinuxEntry",
            {200, R"({"version":"1.0.12","platforms":{"windows-x86_64":{"url":"{{base}}/a","signature":"c2ln"}}})", {}, {}}},
        ServerFailure{"plainHttpDownload", {200, manifest("1.0.12", "c2ln", "http://127.0.0.1:9/app"), {}, {}}},
        ServerFailure{"cutShort", {200, manifest("1.0.12", "c2ln"), 40, {}}},
        // Sends the head of the reply, then nothing: the stall time ends the request.
        ServerFailure{"stall", {200, manifest("1.0.12", "c2ln"), {}, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdaterTest, CertificatesAreAlwaysVerified)
{
    settings.http.caFile.reset(); // the system's certificates do not know the test CA
    EXPECT_EQ(check().value, Json(serverMessage));
    EXPECT_EQ(install().value, Json(serverMessage));
    expectUnchanged("untrusted certificate");
}

TEST_F(UpdaterTest, WithoutAPublicKeyNothingIsCheckedOrInstalled)
{
    settings.publicKey.clear();
    // Counts requests of every kind, the manifest included, whereas artifactRequests sees only
    // downloads.
    auto before = shared->server->requests().size();
    EXPECT_EQ(check().value, Json(std::string(messages::noPublicKey)));
    EXPECT_EQ(install().value, Json(std::string(messages::noPublicKey)));
    EXPECT_EQ(shared->server->requests().size(), before) << "the server is not even asked";
    expectUnchanged("no key");
}

TEST_F(UpdaterTest, InstallsTheVerifiedDownloadKeepingTheModeAndRestarts)
{
    for (const std::string* signature : {&shared->signature, &shared->legacySignature}) {
        // The first round has replaced the executable, so the second one, with the legacy
        // signature, needs the old file back to prove anything.
        writeFile(executable, installed, installedMode);
        restarts.clear();
        shared->server->setManifest({200, manifest("1.0.12", *signature), {}, {}});
        vn::Reply reply = install();
        EXPECT_TRUE(reply.ok && reply.value.is_null()) << reply.value;
        // Compared inside EXPECT_TRUE so that a failure does not print 300 KiB of binary data.
        EXPECT_TRUE(readAll(executable) == shared->artifact) << "the installed bytes are the signed ones";
        EXPECT_EQ(fs::status(executable).permissions(), installedMode);
        EXPECT_EQ(folderNames(installFolder), std::vector<std::string>{"vellanorda"}) << "the private folder is gone";
        // The list must hold exactly one entry, so a second restart would fail as well.
        EXPECT_EQ(restarts, std::vector<fs::path>{executable});
        EXPECT_EQ(startedOutput, "VELLANORDA 1.0.12\n") << "the new executable starts";
        EXPECT_EQ(foldersAtRestart, std::vector<std::string>{"vellanorda"}) << "the private folder is gone before the restart";
    }
}

TEST_F(UpdaterTest, ReportsDownloadProgressToThePage)
{
    ASSERT_TRUE(install().ok);
    auto posted = fakes.pageEvents.posted();
    ASSERT_GE(posted.size(), 2u);
    // The received count is a running total: it may stay level between two events but never fall,
    // and it has to end at the full size.
    std::uint64_t last = 0;
    for (const auto& event : posted) {
        EXPECT_EQ(event.name, progressEventName);
        auto detail = nlohmann::json::parse(event.detailJson);
        EXPECT_EQ(detail["total"], shared->artifact.size());
        EXPECT_GE(detail["received"].get<std::uint64_t>(), last);
        last = detail["received"].get<std::uint64_t>();
    }
    EXPECT_EQ(last, shared->artifact.size());
    // The percentages 0 to 100 make 101 events, and the limit leaves room for one more.
    EXPECT_LE(posted.size(), 102u) << "about one event per percent, not one per piece";
}

// One way an installation is refused: serve changes the good server set up by the fixture, version
// is what the page asks for, and message is the exact text the user gets.
struct Refusal {
    const char* name;
    std::function<void(FakeUpdateServer&)> serve;
    std::string_view message;
    std::string version = "1.0.12";
};

class RefusedInstallTest : public UpdaterTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedInstallTest, LeavesTheInstalledExecutableAsItWas)
{
    GetParam().serve(*shared->server);
    vn::Reply reply = install(GetParam().version);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(std::string(GetParam().message)));
    expectUnchanged(GetParam().name);
}

// Swaps a piece of the decoded signature text. It throws when the piece is not there, since an
// unchanged signature would make the case test nothing.
std::string replaceInSignature(const std::string& signature, const std::string& from, const std::string& to)
{
    std::string text = *decodeBase64(signature);
    auto at = text.find(from);
    if (at == std::string::npos)
        throw std::runtime_error("not in the signature: " + from);
    text.replace(at, from.size(), to);
    return testing::base64Text(text);
}

// The file signature with one bit flipped (its Base64 line is the second line).
std::string flippedSignature(const std::string& signature)
{
    std::string text = *decodeBase64(signature);
    std::size_t start = text.find('\n') + 1;
    std::size_t end = text.find('\n', start);
    // A minisign record is 2 bytes of algorithm, 8 of key id and 64 of signature, so byte 40 lies
    // inside the signature. The key id stays right, and the refusal has to come from the
    // verification itself.
    auto record = decodeBase64(text.substr(start, end - start));
    (*record)[40] ^= 1;
    text.replace(start, end - start, testing::base64Text(*record));
    return testing::base64Text(text);
}

void withManifest(FakeUpdateServer& server, const std::string& text) { server.setManifest({200, text, {}, {}}); }

// The message tells how far the installation got: an unreadable manifest, nothing newer on offer,
// a version other than the requested one, a download that did not complete, or a complete download
// whose signature does not fit. otherFileSigned sends one byte more than was signed.
// versionTextDiffers leaves the server alone, so 1.0.12 is offered while "v1.0.12" is asked for.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedInstallTest,
    ::testing::Values(
        Refusal{"badSignature", [](auto& s) { withManifest(s, manifest("1.0.12", flippedSignature(UpdaterTest::sharedSignature()))); },
            messages::badSignature},
        Refusal{"otherKey", [](auto& s) { withManifest(s, manifest("1.0.12", UpdaterTest::sharedOtherKeySignature())); },
            messages::badSignature},
        Refusal{"trustedCommentChanged",
            [](auto& s) {
                // The signature of the file stays valid; only the signed comment names another
                // version, and that alone must stop the installation.
                withManifest(s, manifest("1.0.12",
                    replaceInSignature(UpdaterTest::sharedSignature(), "file:vellanorda-1.0.12", "file:vellanorda-9.9.9")));
            },
            messages::badSignature},
        Refusal{"signatureNotBase64", [](auto& s) { withManifest(s, manifest("1.0.12", "%%%")); }, messages::badSignature},
        Refusal{"signatureNotUtf8", [](auto& s) { withManifest(s, manifest("1.0.12", testing::base64Text("\xff\xfe\xfd"))); },
            messages::badSignature},
        Refusal{"otherFileSigned",
            [](auto& s) { s.setArtifact("app", {200, UpdaterTest::sharedArtifact() + "x", {}, {}}); }, messages::badSignature},
        Refusal{"truncated", [](auto& s) { s.setArtifact("app", {200, UpdaterTest::sharedArtifact(), 100 * 1024, {}}); },
            messages::installFailed},
        Refusal{"status404", [](auto& s) { s.setArtifact("app", {404, "gone", {}, {}}); }, messages::installFailed},
        Refusal{"status500", [](auto& s) { s.setArtifact("app", {500, "oops", {}, {}}); }, messages::installFailed},
        Refusal{"stallMidway", [](auto& s) { s.setArtifact("app", {200, UpdaterTest::sharedArtifact(), {}, 64 * 1024}); },
            messages::installFailed},
        Refusal{"malformedManifest", [](auto& s) { withManifest(s, "{\"version\":"); }, messages::serverUnreachable},
        Refusal{"withdrawn", [](auto& s) { s.setManifest({204, "", {}, {}}); }, messages::noLongerOffered},
        Refusal{"sameVersion", [](auto& s) { withManifest(s, manifest("1.0.11", UpdaterTest::sharedSignature())); },
            messages::noLongerOffered},
        Refusal{"olderVersion", [](auto& s) { withManifest(s, manifest("1.0.3", UpdaterTest::sharedSignature())); },
            messages::noLongerOffered},
        Refusal{"laterVersionMeanwhile", [](auto& s) { withManifest(s, manifest("1.0.13", UpdaterTest::sharedSignature())); },
            messages::otherVersion},
        // Byte for byte: the same version written another way is another text.
        Refusal{"versionTextDiffers", [](auto&) {}, messages::otherVersion, "v1.0.12"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdaterTest, ANewerVersionMeanwhileIsNotDownloaded)
{
    shared->server->setManifest({200, manifest("1.0.13", shared->signature), {}, {}});
    EXPECT_EQ(install("1.0.12").value, Json(std::string(messages::otherVersion)));
    // The versions are compared before the download starts, so a mismatch costs no transfer.
    EXPECT_EQ(artifactRequests(), 0u);
}

TEST_F(UpdaterTest, AnUnreadablePublicKeyRefusesTheUpdate)
{
    // The second key is proper Base64 with a comment line, but its record is far too short. Both
    // give the bad signature message; the message about a missing key is kept for an empty
    // setting.
    for (std::string key : {std::string("not base64"), testing::base64Text("untrusted comment: x\nAAAA\n")}) {
        settings.publicKey = key;
        EXPECT_EQ(install().value, Json(std::string(messages::badSignature))) << key;
    }
    expectUnchanged("unreadable key");
}

TEST_F(UpdaterTest, ADiskThatFillsDuringTheDownloadLeavesNothingBehind)
{
    vn::Reply reply;
    {
        // The inner scope ends the limit as soon as the reply is there, so the checks below run
        // without it.
        test::FileSizeLimit limit(64 * 1024); // the download is 300 KiB
        reply = install();
    }
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(std::string(messages::installFailed)));
    expectUnchanged("disk full");
}

TEST_F(UpdaterTest, OnlyOneInstallationRunsAtATime)
{
    // The first download waits half-way until released.
    shared->server->setArtifact("app", {200, shared->artifact, {}, 64 * 1024});
    // Must outlast the wait below, which takes at most 6000 steps of 10 ms, or 60 seconds. With
    // the short stall time of the other tests the held download would fail before the second
    // request is made.
    settings.http.stallTimeout = std::chrono::milliseconds(120000);
    useCommands();
    std::promise<vn::Reply> first;
    dispatcher.invoke("update_install", R"({"version":"1.0.12"})", [&first](vn::Reply reply) { first.set_value(std::move(reply)); });
    // Waits until the server is really holding the reply half-way; a second request sent earlier
    // might come before the first has begun.
    for (int i = 0; i < 6000 && shared->server->holding() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(shared->server->holding(), 1) << "the first download is under way";

    // Goes straight to the dispatcher and not through install(), which would register the commands
    // anew; both requests meet the same registration.
    vn::Reply second = dispatcher.invokeAndWait("update_install", R"({"version":"1.0.12"})");
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.value, Json(std::string(messages::alreadyInstalling)));
    // Still one download: the second request was turned away before it fetched anything.
    EXPECT_EQ(artifactRequests(), 1u);

    shared->server->release();
    // Blocks until the callback of the first installation has delivered its reply.
    vn::Reply done = first.get_future().get();
    EXPECT_TRUE(done.ok && done.value.is_null()) << done.value;
    EXPECT_TRUE(readAll(executable) == shared->artifact);
    // Once finished, the next installation may start again.
    shared->server->setArtifact("app", {200, shared->artifact, {}, {}});
    // Works although the new file is already in place, because the settings still give 1.0.11 as
    // the current version. The artifact was set again first, as the earlier reply would be held
    // half-way once more.
    EXPECT_TRUE(install().ok);
}

// Uses the installer directly, without a command, to get between the writing of the staged file
// and its installation.
TEST_F(UpdaterTest, AStagedFileSwappedAfterItsCheckIsNotInstalled)
{
    auto staged = installer->stage();
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged.value()->write("checked bytes"));
    auto names = folderNames(installFolder);
    ASSERT_EQ(names.size(), 2u);
    // Relies on the private folder's name sorting before "vellanorda".
    fs::path privateFolder = installFolder / names[0];
    EXPECT_EQ(fs::status(privateFolder).permissions(), fs::perms::owner_all) << "a folder no one else may enter";
    // Another process puts other bytes under the staged name.
    writeFile(privateFolder / "other", "other bytes", fs::perms::owner_all);
    // The rename puts a different file under the same name, so looking at the name alone would not
    // reveal the swap; the installer has to notice that this is not the file it wrote.
    fs::rename(privateFolder / "other", privateFolder / "update");
    auto result = installer->install(*staged.value());
    EXPECT_FALSE(result);
    // Giving up the staged update removes its private folder, which has to happen before the check
    // that nothing is left beside the executable.
    staged.value().reset();
    expectUnchanged("swapped staged file");
}

} // namespace
} // namespace vn::updater
