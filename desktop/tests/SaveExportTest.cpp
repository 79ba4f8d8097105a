/*
 * Checks saving an export from the command down to the file on disk. The first tests send
 * save_export through the dispatcher with a fake file dialog, whose queued answers decide where,
 * or whether, anything is written; they cover name cleaning, the size limit, replies and error
 * texts. The AtomicWriteTest cases call the file writer directly and vary permissions, name length
 * and symbolic links. Throughout, a failed save must leave the old file as it was, and no
 * temporary file may remain in the folder.
 */
#include "commands/CommandTable.h"
#include "files/AtomicWrite.h"
#include "files/SaveExport.h"
#include "platform/fake/FakePlatform.h"
#include "FileSizeLimit.h"

#include <csignal>
#include <functional>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vn {
namespace {

namespace fs = std::filesystem;
using platform::DialogResult;

// Returns "" for a missing file as well as for an empty one, so a comparison with expected content
// fails in both cases instead of throwing.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Names come in whatever order the file system gives, so callers compare the list only when one
// entry is expected and otherwise just its size.
std::vector<fs::path> listFolder(const fs::path& folder)
{
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    return names;
}

// A fresh folder per test. The process id keeps parallel test processes apart and the counter
// keeps folders within one process apart.
class TempFolder {
public:
    TempFolder()
    {
        m_path = fs::temp_directory_path() / ("vn-save-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++));
        // An earlier process with the same id may have left its folder behind.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempFolder()
    {
        std::error_code ec;
        // A test may have taken the write permission away, without which the entries could not be
        // deleted. The error_code overloads keep the destructor from throwing.
        fs::permissions(m_path, fs::perms::owner_all, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

private:
    static inline int s_counter = 0;
    fs::path m_path;
};

struct NameCase {
    std::string name;
    std::string proposed;          // cleaned name given to the dialog
    // Also selects the branch in the test: without a label the command must refuse the name before
    // any dialog opens.
    std::optional<std::string> label; // nothing = refused as unsupported
    std::string filterExtension;
};

// PrintToString escapes control characters, which would otherwise garble the test output.
void PrintTo(const NameCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.name); }

class ExportNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ExportNameTest, CleansAndChoosesTheFilter)
{
    const NameCase& c = GetParam();
    platform::fake::FakePlatform fakes;
    Dispatcher dispatcher;
    registerCommandTable(dispatcher, fakes.view());
    // The content is a single byte, as only the name matters here. No dialog answer is queued, so
    // the fake cancels and nothing is written.
    Reply reply = dispatcher.invokeAndWaitParsed("save_export", Json{{"name", c.name}, {"data", Json::array({65})}});
    auto saves = fakes.fileDialogs.saves();
    if (!c.label) {
        EXPECT_EQ(reply.value, Json("Dateityp wird nicht unterstützt."));
        EXPECT_TRUE(saves.empty()) << "no dialog for a refused name";
        // A refused name never reaches a dialog where it could be observed, so the cleaning is
        // checked by calling it directly.
        EXPECT_EQ(files::cleanExportName(c.name), c.proposed);
        return;
    }
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_TRUE(reply.value.is_null()) << "the fake dialog cancels";
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].title, "Speichern unter");
    EXPECT_EQ(saves[0].proposedName, c.proposed);
    ASSERT_EQ(saves[0].filters.size(), 1u);
    EXPECT_EQ(saves[0].filters[0].label, *c.label);
    // The filter's extension is lower case even where the proposed name keeps its own spelling:
    // "Bericht.CSV" is offered unchanged with the filter "csv".
    EXPECT_EQ(saves[0].filters[0].extensions, std::vector<std::string>{c.filterExtension});
}

// Cleaning comes before the cut to 120 characters, and the type is judged on the result. 116 n,
// ".csv" and two DEL characters are 122; without the DELs exactly 120 remain and the extension
// survives. 146 n and ".csv" are cut to 120 n, which loses the extension and gets the name
// refused. Only the last extension counts, a name that is nothing but ".csv" has none, and spaces
// are not trimmed, so "bericht.csv " is refused.
INSTANTIATE_TEST_SUITE_P(Table, ExportNameTest,
    ::testing::Values(
        NameCase{"Bericht.CSV", "Bericht.CSV", "CSV-Datei", "csv"},
        NameCase{"a/b:c?.xlsx", "abc.xlsx", "Excel-Arbeitsmappe", "xlsx"},
        NameCase{"\"x*<y>|\\z\".docx", "xyz.docx", "Word-Dokument", "docx"},
        NameCase{"brief\t2026\n.txt", "brief2026.txt", "Textdatei", "txt"},
        NameCase{"sicherung.json", "sicherung.json", "VELLANORDA-Sicherung", "json"},
        NameCase{"geraet.vnsync", "geraet.vnsync", "VELLANORDA-Abgleich", "vnsync"},
        NameCase{"geraet.vnsync.json", "geraet.vnsync.json", "VELLANORDA-Sicherung", "json"},
        NameCase{" leer.csv", " leer.csv", "CSV-Datei", "csv"},
        NameCase{"   \t\x01 ", "VELLANORDA-Export", std::nullopt, ""},
        NameCase{std::string(146, 'n') + ".csv", std::string(120, 'n'), std::nullopt, ""},
        NameCase{std::string(116, 'n') + ".csv" + "\x7f\x7f", std::string(116, 'n') + ".csv", "CSV-Datei", "csv"},
        NameCase{".csv", ".csv", std::nullopt, ""},
        NameCase{"bericht.csv ", "bericht.csv ", std::nullopt, ""},
        NameCase{"bericht", "bericht", std::nullopt, ""},
        NameCase{"bericht.pdf", "bericht.pdf", std::nullopt, ""}));

class SaveExportWriteTest : public ::testing::Test {
protected:
    SaveExportWriteTest() { registerCommandTable(dispatcher, fakes.view()); }

    // Sends the content as the command expects it, an array of byte values. Going through unsigned
    // char keeps them in 0 to 255: a 0xff byte becomes 255 and not -1.
    Reply save(const std::string& name, const std::string& content)
    {
        Json data = Json::array();
        for (unsigned char c : content)
            data.push_back(c);
        return dispatcher.invokeAndWaitParsed("save_export", Json{{"name", name}, {"data", data}});
    }

    TempFolder folder;
    // Declared before the dispatcher, whose commands are registered with a view of these fakes, so
    // the fakes are destroyed after it.
    platform::fake::FakePlatform fakes;
    Dispatcher dispatcher;
};

TEST_F(SaveExportWriteTest, WritesBytesUnchangedAndRepliesThePath)
{
    fs::path target = folder.path() / "Bericht.csv";
    // Plays the user's choice in the dialog. The path chosen here decides where the file goes, not
    // the name proposed by the command.
    fakes.fileDialogs.pushAnswer(DialogResult::chosen(target));
    std::string content = "Gr\xc3\xbc\xc3\x9f" "e;\x00\xff\r\n";
    Reply reply = save("Bericht.csv", content);
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value, Json(target.string()));
    EXPECT_EQ(readAll(target), content);
    EXPECT_EQ(listFolder(folder.path()), std::vector<fs::path>{"Bericht.csv"}) << "no temporary file left";
}

TEST_F(SaveExportWriteTest, ReplacesAnExistingFileCompletelyAndKeepsItsMode)
{
    fs::path target = folder.path() / "alt.json";
    // The unnamed stream is destroyed at the end of this statement, so the 5000 bytes are on file
    // before the mode is changed and the save starts.
    std::ofstream(target) << std::string(5000, 'x');
    ::chmod(target.c_str(), 0640);
    fakes.fileDialogs.pushAnswer(DialogResult::chosen(target));
    Reply reply = save("neu.json", "{}");
    ASSERT_TRUE(reply.ok) << reply.value;
    // Overwriting in place without truncating would leave 4998 x behind the two new bytes.
    EXPECT_EQ(readAll(target), "{}");
    struct stat info {};
    ::stat(target.c_str(), &info);
    // The mask drops the file type bits, leaving the permissions. A replacement file would
    // otherwise get the mode it was created with, so the writer has to carry 0640 over.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(SaveExportWriteTest, CancelAndNonPathResults)
{
    // Answers are used in the order they are queued: the first save is cancelled, which counts as
    // success with a null reply, and the second gets a choice that is not a local path, which is
    // an error.
    fakes.fileDialogs.pushAnswer(DialogResult::cancelled());
    fakes.fileDialogs.pushAnswer(DialogResult::notAPath());
    Reply cancelled = save("a.csv", "x");
    EXPECT_TRUE(cancelled.ok);
    EXPECT_TRUE(cancelled.value.is_null());
    Reply remote = save("a.csv", "x");
    EXPECT_FALSE(remote.ok);
    EXPECT_EQ(remote.value, Json("Ungültiger Speicherort."));
    EXPECT_TRUE(listFolder(folder.path()).empty());
}

TEST_F(SaveExportWriteTest, MissingFolderFailsWithTheSystemText)
{
    // The folder "fehlt" is never created. The writer has to report that and not create it, which
    // the empty listing confirms.
    fakes.fileDialogs.pushAnswer(DialogResult::chosen(folder.path() / "fehlt" / "a.csv"));
    Reply reply = save("a.csv", "x");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json("Speichern fehlgeschlagen: No such file or directory"));
    EXPECT_TRUE(listFolder(folder.path()).empty());
}

TEST_F(SaveExportWriteTest, SizeLimitIsCheckedBeforeAnyDialog)
{
    Json data = Json::array();
    // Fills the array in place with 26,214,400 zeros, one element per byte. With no answer queued
    // the dialog cancels, so reaching it is all that happens and no file of that size is written.
    data.get_ref<Json::array_t&>().assign(files::maxExportBytes, Json(0));
    Reply exact = dispatcher.invokeAndWaitParsed("save_export", Json{{"name", "gross.csv"}, {"data", data}});
    EXPECT_TRUE(exact.ok);
    EXPECT_EQ(fakes.fileDialogs.saves().size(), 1u) << "exactly 25 MiB reaches the dialog";

    // One element more makes 26,214,401. The count of dialogs staying at 1 shows that the refusal
    // came first.
    data.push_back(0);
    Reply over = dispatcher.invokeAndWaitParsed("save_export", Json{{"name", "gross.csv"}, {"data", data}});
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.value, Json("Die Datei ist zu groß."));
    EXPECT_EQ(fakes.fileDialogs.saves().size(), 1u) << "no dialog for one byte more";
}

using test::FileSizeLimit;

TEST_F(SaveExportWriteTest, WriteFailingPartWayKeepsTheOldFileAndRemovesTheTemporaryOne)
{
    fs::path target = folder.path() / "sicherung.json";
    const std::string older = "{\"older\":\"backup\"}";
    std::ofstream(target) << older;
    fakes.fileDialogs.pushAnswer(DialogResult::chosen(target));

    // Declared outside the block so that it outlives the limit, which ends with the block before
    // the results are examined.
    Reply reply;
    {
        FileSizeLimit limit(4096); // the new content is larger: the write stops part-way
        reply = save("sicherung.json", std::string(64 * 1024, 'n'));
    }
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json("Speichern fehlgeschlagen: File too large"));
    EXPECT_EQ(readAll(target), older);
    EXPECT_EQ(listFolder(folder.path()), std::vector<fs::path>{"sicherung.json"});
}

// Runs `write` as an ordinary user: as root (which CI is) in a child process that gave up its
// privileges, since root would write anywhere. Hands back the writer's error text, "" on success.
std::string writeUnprivileged(const std::function<Result<void>()>& write)
{
    auto text = [](const Result<void>& result) { return result.ok() ? std::string() : result.error(); };
    // An ordinary user is already bound by the permissions, so the writer runs in this process.
    if (::geteuid() != 0)
        return text(write());
    // The child works on its own copy of memory, so the error text can only come back through a
    // pipe.
    int channel[2];
    if (::pipe(channel) != 0)
        return "<no pipe>";
    pid_t child = ::fork();
    // The child ends with _exit, which skips destructors and exit handlers: it must neither delete
    // the parent's temporary folder nor carry on with the remaining tests.
    if (child == 0) {
        ::close(channel[0]);
        constexpr uid_t nobody = 65534;
        // The order is essential: once setuid has given up root, the process may no longer change
        // its groups. The chain stops at the first failing step, and then the writer is not run at
        // all but a text is returned that matches no expected error.
        std::string out = ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0 && ::geteuid() == nobody
            ? text(write())
            : "<could not give up root>";
        (void)!::write(channel[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string received;
    char buffer[256];
    // Reads until end of file, which arrives only when no write end is open any more. That is why
    // the parent closes its own copy first; with it open this loop would never finish.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return received;
}

TEST(AtomicWriteTest, UnwritableFolderKeepsTheOldFile)
{
    TempFolder folder;
    fs::path target = folder.path() / "a.txt";
    std::ofstream(target) << "alt";
    // The file itself may be written; only no new file may be made beside it.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write
            | fs::perms::others_read | fs::perms::others_write);
    // Read and search without write. The search permission has to stay, or the target could not
    // even be reached and the test would fail for another reason than the one intended.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec
            | fs::perms::others_read | fs::perms::others_exec);
    const std::uint8_t bytes[] = {'n', 'e', 'u'};
    // Writing straight into the file would succeed here, so the refusal shows that the writer
    // insists on a new file in the folder and does not fall back to overwriting the old one.
    std::string error = writeUnprivileged([&] { return files::writeFileAtomically(target, bytes); });
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_EQ(error, "Permission denied");
    EXPECT_EQ(readAll(target), "alt");
    EXPECT_EQ(listFolder(folder.path()), std::vector<fs::path>{"a.txt"});
}

TEST(AtomicWriteTest, LongestFileNameStillSaves)
{
    TempFolder folder;
    // A temporary name made by adding a suffix to this one would be too long for the file system,
    // so the writer must build its temporary name differently.
    fs::path target = folder.path() / (std::string(251, 'n') + ".csv"); // 255 bytes, the longest a name may be
    const std::uint8_t bytes[] = {'n', 'e', 'u'};
    auto result = files::writeFileAtomically(target, bytes);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(readAll(target), "neu");
    EXPECT_EQ(listFolder(folder.path()).size(), 1u);
}

// Renaming over a file asks for write permission on the folder only, so a read-only file would be
// replaced without complaint. The writer has to look at the file's own mode to refuse.
TEST(AtomicWriteTest, ReadOnlyFileIsNotReplaced)
{
    TempFolder folder;
    fs::path target = folder.path() / "sicherung.json";
    std::ofstream(target) << "alt";
    ::chmod(target.c_str(), 0444);
    // The folder is open to everyone: only the file's own mode stands in the way.
    fs::permissions(folder.path(), fs::perms::all);
    const std::uint8_t bytes[] = {'n', 'e', 'u'};
    std::string error = writeUnprivileged([&] { return files::writeFileAtomically(target, bytes); });
    EXPECT_EQ(error, "Permission denied");
    EXPECT_EQ(readAll(target), "alt");
    EXPECT_EQ(listFolder(folder.path()), std::vector<fs::path>{"sicherung.json"});
}

TEST(AtomicWriteTest, WritesThroughASymbolicLink)
{
    TempFolder folder;
    fs::path real = folder.path() / "real.csv";
    fs::path link = folder.path() / "link.csv";
    std::ofstream(real) << "alt";
    fs::create_symlink(real, link);
    const std::uint8_t bytes[] = {'n', 'e', 'u'};
    ASSERT_TRUE(files::writeFileAtomically(link, bytes).ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readAll(real), "neu");
}

// A link whose target does not exist yet: the target is created, the link stays a link.
TEST(AtomicWriteTest, WritesThroughALinkToAFileNotYetThere)
{
    TempFolder folder;
    fs::create_directories(folder.path() / "links");
    fs::create_directories(folder.path() / "real");
    struct Case {
        const char* name;
        fs::path linkTarget; // as stored in the link
        fs::path written;    // where the bytes must land
    };
    // A relative target counts from the folder of the link, not from the working directory:
    // links/relative.csv with "../real/relativ.csv" leads to real/relativ.csv. The chain takes two
    // hops, links/chain.csv to links/kette-2.csv to real/kette.csv.
    const std::vector<Case> cases = {
        {"absolute", folder.path() / "real" / "absolut.csv", folder.path() / "real" / "absolut.csv"},
        {"relative", fs::path("..") / "real" / "relativ.csv", folder.path() / "real" / "relativ.csv"},
        {"chain", "kette-2.csv", folder.path() / "real" / "kette.csv"},
    };
    fs::create_symlink(folder.path() / "real" / "kette.csv", folder.path() / "links" / "kette-2.csv");
    for (const auto& c : cases) {
        fs::path link = folder.path() / "links" / (std::string(c.name) + ".csv");
        fs::create_symlink(c.linkTarget, link);
        const std::uint8_t bytes[] = {'n', 'e', 'u'};
        auto result = files::writeFileAtomically(link, bytes);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
        // Fatal because read_symlink on the next line throws if the path is no longer a link.
        ASSERT_TRUE(fs::is_symlink(link)) << c.name << ": the link was replaced";
        EXPECT_EQ(fs::read_symlink(link), c.linkTarget) << c.name;
        EXPECT_EQ(readAll(c.written), "neu") << c.name;
    }
    // One file per case, so a fourth entry would be a leftover.
    EXPECT_EQ(listFolder(folder.path() / "real").size(), 3u) << "no temporary file left";

    // A link into a folder that does not exist: refused with the system's text, the link kept.
    fs::path dangling = folder.path() / "links" / "ins-leere.csv";
    fs::create_symlink(folder.path() / "fehlt" / "x.csv", dangling);
    const std::uint8_t bytes[] = {'x'};
    auto refused = files::writeFileAtomically(dangling, bytes);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "No such file or directory");
    EXPECT_TRUE(fs::is_symlink(dangling));

    // A loop of links ends with the system's text instead of spinning.
    fs::create_symlink("schleife-b.csv", folder.path() / "links" / "schleife-a.csv");
    // Each of the two links names the other, so following them never reaches a file.
    fs::create_symlink("schleife-a.csv", folder.path() / "links" / "schleife-b.csv");
    auto looped = files::writeFileAtomically(folder.path() / "links" / "schleife-a.csv", bytes);
    EXPECT_FALSE(looped.ok());
    EXPECT_EQ(looped.error(), "Too many levels of symbolic links");
}

} // namespace
} // namespace vn
