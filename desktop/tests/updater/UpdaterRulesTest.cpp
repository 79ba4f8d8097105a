// The updater's rules that need no server: versions, release notes, manifests, minisign texts.
#include "updater/Manifest.h"
#include "updater/Minisign.h"
#include "updater/Version.h"
#include "util/Base64.h"

#include "FakeUpdateServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vn::updater {
namespace {

namespace fs = std::filesystem;

// One pair of version texts where the first must rank strictly below the second; two texts of
// equal rank would fail the test.
struct VersionOrder {
    const char* lower;
    const char* higher;
};

class VersionOrderTest : public ::testing::TestWithParam<VersionOrder> {};

// Compares each pair in both directions, so a comparison that gives the same sign whatever the
// order of its arguments cannot pass.
TEST_P(VersionOrderTest, RanksBySemanticVersionPrecedence)
{
    auto lower = parseVersion(GetParam().lower);
    auto higher = parseVersion(GetParam().higher);
    // The parse results are dereferenced below, so an unreadable text has to end the test here.
    ASSERT_TRUE(lower && higher);
    EXPECT_LT(compareVersions(*lower, *higher), 0);
    EXPECT_GT(compareVersions(*higher, *lower), 0);
}

// The pre-release pairs cover one rule each: numeric parts compare as numbers (rc.2 before rc.10),
// a longer list wins when all earlier parts are equal (alpha before alpha.1), a numeric part ranks
// below a textual one (1 before alpha), and textual parts compare as text (alpha.beta before
// beta).
INSTANTIATE_TEST_SUITE_P(Pairs, VersionOrderTest,
    ::testing::Values(VersionOrder{"1.0.11", "1.0.12"}, VersionOrder{"1.0.11", "1.1.0"}, VersionOrder{"1.0.11", "2.0.0"},
        // numeric, not textual: 1.0.9 < 1.0.10
        VersionOrder{"1.0.9", "1.0.10"}, VersionOrder{"1.9.0", "1.10.0"},
        // a pre-release ranks below its release
        VersionOrder{"1.0.12-rc.1", "1.0.12"}, VersionOrder{"1.0.12-rc.2", "1.0.12-rc.10"},
        VersionOrder{"1.0.12-alpha", "1.0.12-alpha.1"}, VersionOrder{"1.0.12-1", "1.0.12-alpha"},
        VersionOrder{"1.0.12-alpha.beta", "1.0.12-beta"}));

TEST(VersionTest, BuildMetadataAndALeadingVDoNotChangeTheRank)
{
    auto plain = parseVersion("1.0.11");
    ASSERT_TRUE(plain);
    for (const char* same : {"1.0.11+linux.7", "v1.0.11"}) {
        auto other = parseVersion(same);
        ASSERT_TRUE(other) << same;
        EXPECT_EQ(compareVersions(*plain, *other), 0) << same;
    }
    // The text form drops the leading v but keeps the pre-release and build parts, although the
    // build part has no say in the rank.
    EXPECT_EQ(parseVersion("v1.0.12-rc.1+b5")->text(), "1.0.12-rc.1+b5");
}

TEST(VersionTest, RefusesWhatIsNotASemanticVersion)
{
    // The refused forms include too few or too many numbers, leading zeros (also in a numeric
    // pre-release part such as 01), surrounding spaces, empty parts after a hyphen, plus or dot,
    // and an underscore. The last text is 2^64, one more than an unsigned 64-bit number can hold,
    // so it must be refused and not wrap around to 0.0.0.
    for (const char* text : {"", "1", "1.0", "1.0.11.1", "01.0.0", "1.00.1", "1.0.-1", "1.0.x", " 1.0.12", "1.0.12 ",
             "1.0.12-", "1.0.12-rc..1", "1.0.12-01", "1.0.12+", "1.0.12+a..b", "1.0.12-rc_1", "vv1.0.0",
             "18446744073709551616.0.0"}) {
        // The quotes in the message make a leading or trailing space visible.
        EXPECT_FALSE(parseVersion(text)) << '"' << text << '"';
    }
}

// Raw notes and what remains of them to show; nullopt means there is nothing worth showing, which
// is not the same as an empty text.
struct NotesCase {
    const char* name;
    std::string notes;
    std::optional<std::string> shown;
};

class ReleaseNotesTest : public ::testing::TestWithParam<NotesCase> {};

TEST_P(ReleaseNotesTest, AreFilteredThenCut)
{
    EXPECT_EQ(cleanReleaseNotes(GetParam().notes), GetParam().shown);
}

// The limit is 2000 characters, counted after control characters are gone: in filterFirst four of
// them sit among 1999 letters, so cutting first would lose the "ü", which takes two bytes but
// counts once. In tabsAndC1 the no-break space (C2 A0) stays while the control character C2 85
// goes. The literals there are split because a hex escape takes in every hex digit that follows,
// so "\x7fc" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(Cases, ReleaseNotesTest,
    ::testing::Values(NotesCase{"long", std::string(3000, 'a'), std::string(2000, 'a')},
        NotesCase{"windowsLineEnds", "Neu:\r\n- Schneller\r\n", "Neu:\n- Schneller\n"},
        NotesCase{"tabsAndC1", "a\tb\x7f" "c\xc2\x85" "d\xc2\xa0" "e", "abcd\xc2\xa0" "e"},
        NotesCase{"onlySpacesAndLineFeeds", "  \n \n  ", std::nullopt}, NotesCase{"empty", "", std::nullopt},
        // 1999 letters with control characters between them, then "ü" as the 2000th scalar value
        NotesCase{"filterFirst", std::string(1999, 'x').insert(500, "\r\r\t\x01") + "\xc3\xbc" "zz",
            std::string(1999, 'x') + "\xc3\xbc"},
        NotesCase{"notTrimmed", "  Neu  ", "  Neu  "},
        NotesCase{"markupStaysText", "<img src=x onerror=alert(1)>", "<img src=x onerror=alert(1)>"}),
    [](const auto& info) { return std::string(info.param.name); });

// A complete platform entry, spliced into the manifest texts below under whichever platform name a
// test needs.
const std::string entry = R"({"url":"https://example.org/vellanorda-1.0.12","signature":"c2ln"})";

TEST(ManifestTest, ReadsThePlatformEntryOrTheTopLevelOne)
{
    // The Windows entry stands first and has a different address and signature, so a reader that
    // took the first entry instead of the named one would fail.
    auto byPlatform = parseManifest(R"({"version":"1.0.12","notes":"Neu","pub_date":"2026-05-01T10:00:00Z",
        "platforms":{"windows-x86_64":{"url":"https://example.org/setup.exe","signature":"d2lu"},"linux-x86_64":)"
            + entry + "}}",
        "linux-x86_64");
    ASSERT_TRUE(byPlatform);
    EXPECT_EQ(byPlatform->version.text(), "1.0.12");
    EXPECT_EQ(byPlatform->notes, "Neu");
    EXPECT_EQ(byPlatform->url, "https://example.org/vellanorda-1.0.12");
    EXPECT_EQ(byPlatform->signature, "c2ln");

    // Without "platforms" the address and signature come from the top level, and null notes count
    // as no notes, not as an error.
    auto topLevel = parseManifest(R"({"version":"v1.0.12","url":"https://example.org/a","signature":"c2ln","notes":null})",
        "linux-x86_64");
    ASSERT_TRUE(topLevel);
    EXPECT_EQ(topLevel->version.text(), "1.0.12");
    EXPECT_FALSE(topLevel->notes);
}

TEST(ManifestTest, RefusesWhatItCannotReadOrDoesNotOfferThisPlatform)
{
    // Nearly every body is a valid manifest with one thing wrong, so each refusal points at one
    // rule. Optional fields count too: notes or pub_date of the wrong type refuse the whole
    // manifest, and a "platforms" that is not an object is refused even though the top level has a
    // usable address. The last body holds a byte that is not valid UTF-8.
    for (std::string body : std::vector<std::string>{"not json", "[]", R"("1.0.12")",
             R"({"url":"https://e.org/a","signature":"c2ln"})", R"({"version":12,"url":"https://e.org/a","signature":"c2ln"})",
             R"({"version":"1.0","url":"https://e.org/a","signature":"c2ln"})",
             R"({"version":"1.0.12","url":"https://e.org/a"})", R"({"version":"1.0.12","signature":"c2ln"})",
             R"({"version":"1.0.12","url":"http://e.org/a","signature":"c2ln"})",
             R"({"version":"1.0.12","url":"file:///bin/sh","signature":"c2ln"})",
             R"({"version":"1.0.12","notes":["x"],"url":"https://e.org/a","signature":"c2ln"})",
             R"({"version":"1.0.12","pub_date":5,"url":"https://e.org/a","signature":"c2ln"})",
             R"({"version":"1.0.12","platforms":{"windows-x86_64":)" + entry + "}}",
             R"({"version":"1.0.12","platforms":[],"url":"https://e.org/a","signature":"c2ln"})",
             "{\"version\":\"1.0.12\",\"notes\":\"\xff\",\"url\":\"https://e.org/a\",\"signature\":\"c2ln\"}"}) {
        EXPECT_FALSE(parseManifest(body, "linux-x86_64")) << body;
    }
}

TEST(ManifestTest, SurvivesDeepNesting)
{
    // Within the size limit of a manifest; refused without exhausting the stack.
    std::string deep = R"({"version":"1.0.12","notes":)" + std::string(400000, '[') + std::string(400000, ']') + "}";
    // This text is balanced JSON, 400000 arrays deep; the next one opens 1048576 arrays and closes
    // none, so both the finished and the broken form are covered.
    EXPECT_FALSE(parseManifest(deep, "linux-x86_64"));
    EXPECT_FALSE(parseManifest(std::string(1 << 20, '['), "linux-x86_64"));
}

TEST(ManifestTest, FillsTheEndpointPlaceholders)
{
    // The build target starts with "linux-", six characters, so substr(6) leaves the architecture:
    // "linux-x86_64" gives "x86_64". An address without placeholders comes back unchanged.
    EXPECT_EQ(endpointAddress("https://u.example/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}", "1.0.11"),
        "https://u.example/linux/" + std::string(buildTarget()).substr(6) + "/1.0.11?b=bin");
    EXPECT_EQ(endpointAddress("https://u.example/updates/latest.json", "1.0.11"), "https://u.example/updates/latest.json");
}

// Signatures and keys made now with the minisign tool.
class MinisignTest : public ::testing::Test {
protected:
    // Makes two key pairs and one payload file for the whole suite, since each key pair costs a
    // run of the tool. The process id in the folder name keeps test processes running side by side
    // apart.
    static void SetUpTestSuite()
    {
        folder = new fs::path(fs::temp_directory_path() / ("vn-minisign-" + std::to_string(::getpid())));
        fs::create_directories(*folder);
        keys = new testing::MinisignKeys(testing::makeMinisignKeys(*folder / "key"));
        otherKeys = new testing::MinisignKeys(testing::makeMinisignKeys(*folder / "other"));
        file = new fs::path(*folder / "payload.bin");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the tool signs it.
        std::ofstream(*file, std::ios::binary) << payload;
    }
    static void TearDownTestSuite()
    {
        // The folder must go before the path object that names it is deleted.
        fs::remove_all(*folder);
        delete folder;
        delete keys;
        delete otherKeys;
        delete file;
    }

    // Runs the whole check in its required order: decode both texts, begin, feed the bytes,
    // verify. False may come from any of these steps, so a test that cares which one refused has
    // to call that step itself. The 1018-byte payload goes in as 145 pieces of 7 bytes and a last
    // one of 3, which substr shortens by itself.
    static bool verifies(const std::string& signatureSetting, const std::string& keySetting, std::string_view bytes)
    {
        auto key = decodePublicKey(keySetting);
        auto signature = decodeSignature(signatureSetting);
        if (!key || !signature)
            return false;
        auto check = SignatureCheck::begin(*key, *signature);
        if (!check)
            return false;
        // In uneven pieces, as a download arrives.
        for (std::size_t at = 0; at < bytes.size(); at += 7)
            check->update(bytes.substr(at, 7));
        return check->verify();
    }

    // The minisign text inside a setting; the setting must be valid Base64, as the result is
    // dereferenced unchecked.
    static std::string signatureText(const std::string& setting) { return *decodeBase64(setting); }

    static inline const std::string payload = std::string("VELLANORDA 1.0.12\n") + std::string(1000, '\x01');
    static inline fs::path* folder = nullptr;
    static inline testing::MinisignKeys* keys = nullptr;
    static inline testing::MinisignKeys* otherKeys = nullptr;
    static inline fs::path* file = nullptr;
};

TEST_F(MinisignTest, VerifiesPrehashedAndLegacySignaturesOfTheTool)
{
    std::string prehashed = testing::signWithMinisign(*keys, *file, "VELLANORDA 1.0.12");
    std::string legacy = testing::signWithMinisign(*keys, *file, "VELLANORDA 1.0.12", true);
    // The flag is read from the signature itself; the caller does not have to say which kind it
    // is.
    EXPECT_TRUE(decodeSignature(prehashed)->prehashed);
    EXPECT_FALSE(decodeSignature(legacy)->prehashed);
    EXPECT_TRUE(verifies(prehashed, keys->publicKeySetting, payload));
    EXPECT_TRUE(verifies(legacy, keys->publicKeySetting, payload));
}

TEST_F(MinisignTest, RefusesChangedBytesChangedCommentsAndOtherKeys)
{
    std::string signature = testing::signWithMinisign(*keys, *file, "VELLANORDA 1.0.12");
    std::string changed = payload;
    changed[5] ^= 1;
    EXPECT_FALSE(verifies(signature, keys->publicKeySetting, changed)) << "one changed byte";
    EXPECT_FALSE(verifies(signature, keys->publicKeySetting, payload.substr(0, payload.size() - 1))) << "one byte short";
    EXPECT_FALSE(verifies(signature, otherKeys->publicKeySetting, payload)) << "another key";
    // Keys that do not belong together are already refused at the start, before any byte of the
    // payload is needed.
    EXPECT_FALSE(SignatureCheck::begin(*decodePublicKey(otherKeys->publicKeySetting), *decodeSignature(signature)))
        << "the key ids differ";

    std::string text = signatureText(signature);
    std::string comment = "trusted comment: VELLANORDA 1.0.12";
    ASSERT_NE(text.find(comment), std::string::npos);
    std::string otherComment = text;
    // The new comment has the same length and the file signature is untouched, so only the global
    // signature, which covers the trusted comment, can reveal the change.
    otherComment.replace(otherComment.find(comment), comment.size(), "trusted comment: VELLANORDA 1.0.13");
    EXPECT_FALSE(verifies(testing::base64Text(otherComment), keys->publicKeySetting, payload)) << "trusted comment";

    // One bit of the global signature changed.
    std::size_t last = text.rfind('\n', text.size() - 2) + 1;
    // The text ends with a line feed, so the search starts one character before it and finds the
    // start of the last line. With "ab\ncd\n" it finds index 2, last becomes 3 and the length 6 -
    // 3 - 1 = 2, giving "cd" without its line feed.
    auto global = decodeBase64(text.substr(last, text.size() - last - 1));
    ASSERT_TRUE(global);
    (*global)[10] ^= 4;
    EXPECT_FALSE(verifies(testing::base64Text(text.substr(0, last) + testing::base64Text(*global) + "\n"),
        keys->publicKeySetting, payload)) << "global signature";
}

TEST_F(MinisignTest, RefusesTextThatIsNotASignatureOrKey)
{
    std::string good = signatureText(testing::signWithMinisign(*keys, *file, "c"));
    // Rebuilds the good signature with another algorithm mark and leaves all other bytes and lines
    // as they are.
    auto swapAlgorithm = [&](const char* algorithm) {
        // The second line's Base64 starts with the algorithm's two bytes: "ED" is "RUQ", "Ed" "RWQ".
        std::string text = good;
        std::size_t line = text.find('\n') + 1;
        std::string record = text.substr(line, text.find('\n', line) - line);
        auto bytes = decodeBase64(record);
        bytes->replace(0, 2, algorithm);
        text.replace(line, record.size(), testing::base64Text(*bytes));
        return testing::base64Text(text);
    };
    // In turn: no Base64 at all, Base64 of bytes that are not UTF-8, the last line missing, an
    // unknown algorithm, and one line too many at the front.
    for (const std::string& bad : {std::string("not base64!"), testing::base64Text("\xff\xfe untrusted"),
             testing::base64Text(good.substr(0, good.rfind('\n', good.size() - 2))), swapAlgorithm("Ex"),
             testing::base64Text("trusted comment: x\n" + good)}) {
        EXPECT_FALSE(decodeSignature(bad)) << bad;
    }
    // Shows that the helper still yields readable text, so "Ex" above fails because of its
    // algorithm alone. Decoding looks only at the form; this signature was made for the other
    // algorithm and is not verified here.
    EXPECT_TRUE(decodeSignature(swapAlgorithm("Ed")));
    EXPECT_FALSE(decodePublicKey(""));
    EXPECT_FALSE(decodePublicKey("not base64"));
    // The key line decodes to only the two algorithm bytes, with no key after them.
    EXPECT_FALSE(decodePublicKey(testing::base64Text("untrusted comment: k\nRWQ=\n")));
    EXPECT_TRUE(decodePublicKey(keys->publicKeySetting));
}

} // namespace
} // namespace vn::updater
