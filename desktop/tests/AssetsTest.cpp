/*
 * Writes a small export directory to disk, packs it with the asset builder and checks what lookups
 * and served requests return from the resulting table. One fixture does this set-up for its own
 * tests and for two parameterised suites, over request paths and over content types. Data runs
 * from the files through buildTable and viewOf to a table, which find, decompress and serveRequest
 * then read. The remaining tests need no directory: they check the policy text and the perfect
 * hash on made-up input, and the embedded table against hashes recomputed from its own pages.
 */
#include "AssetBuilder.h"
#include "assets/AppConfig.h"
#include "assets/AssetTable.h"
#include "assets/Serve.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace vn {
namespace {

namespace fs = std::filesystem;

// sha256("abc") and sha256("") in Base64.
constexpr std::string_view hashOfAbc = "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='";
constexpr std::string_view hashOfEmpty = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

// Holds one script with src and three inline ones, with two traps for a simple scan: an upper-case
// tag and a quoted attribute value containing a greater-than sign. Expected hashes in several
// tests depend on these script bodies and their order, so a change here has to be carried through
// to them.
const std::string startPage =
    "<!DOCTYPE html><html><head><script src=\"/_next/static/chunks/a.js\" async=\"\"></script>"
    "<SCRIPT id=\"_R_\">abc</SCRIPT><script>" "</script>"
    "<script type='text/javascript' data-x=\"a>b\">x(1)</script></head><body>start</body></html>";
// Written under two paths below, so that the builder meets identical content twice.
const std::string notFoundPage = "<html><body>404<script>nf()</script></body></html>";

// The suite-level set-up also runs once for each suite derived from this class, so the directory
// and the table are built anew for PathRuleTest and ContentTypeTest. Within a suite all tests
// share them and must only read.
class ExportFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps test processes that run at the same time out of each other's
        // directory; the removal after it clears what an earlier process with the same id may have
        // left.
        s_dir = fs::temp_directory_path() / ("vn-export-" + std::to_string(::getpid()));
        fs::remove_all(s_dir);
        auto write = [](const std::string& relative, const std::string& content) {
            fs::path path = s_dir / relative;
            // An ofstream does not create missing directories, so the parents must exist before
            // the file is opened.
            fs::create_directories(path.parent_path());
            // Binary mode keeps the bytes exact on every platform. The stream is a temporary, so
            // it is flushed and closed at the end of this statement, before buildTable reads the
            // file.
            std::ofstream(path, std::ios::binary) << content;
        };
        write("index.html", startPage);
        write("404.html", notFoundPage);
        write("404/index.html", notFoundPage);
        write("settings/index.html", "<html>settings<script>s()</script></html>");
        write("dashboard/index.txt", "0:[\"$\"]");
        write("deep/er/index.html", "<html>deep</html>");
        write("_next/static/chunks/a.js", "console.log(1)");
        write("_next/static/chunks/b.mjs", "export {}");
        write("_next/static/chunks/c.css", "body{}");
        write("icons/mark.svg", "<svg/>");
        // The explicit length is needed because the content starts with a zero byte: built from
        // the bare literal, the string would be empty. The gzip and wasm samples below give a
        // length for the same reason.
        write("favicon.ico", std::string("\0\0\1\0", 4));
        write("icons/app.png", std::string("\x89PNG\r\n\x1a\n rest", 13));
        write("media/font.woff2", "wOF2....");
        write("tessdata/deu.traineddata.gz", std::string("\x1f\x8b\x08\0", 4));
        write("core.wasm", std::string("\0asm\1\0\0\0", 8));
        write("manifest.webmanifest", "{}");
        write("_headers", "/*\n  X-Frame-Options: DENY\n");
        write("data/table.csv", "a;b");
        write("space name/x%.json", "{}");
        // The leading dot makes this the one file of the twenty written here that must not become
        // an entry.
        write(".vn-source-sha256", "hidden stamp");
        auto built = assetgen::buildTable(s_dir, {});
        ASSERT_TRUE(built.ok()) << built.error();
        s_built = new assetgen::BuiltTable(std::move(built).value());
        // Made from the built table, so s_built must exist first and is deleted last.
        s_view = new assetgen::TableView(assetgen::viewOf(*s_built));
    }
    static void TearDownTestSuite()
    {
        delete s_view;
        delete s_built;
        fs::remove_all(s_dir);
    }

    static assets::AssetTable table() { return s_view->table(); }

    // Returns the path of the asset that answers, which differs from the request when a fallback
    // applies. A failed response is recorded and gives an empty string, because the fatal ASSERT
    // macros cannot be used in a function that returns a value.
    static std::string served(std::string_view request)
    {
        auto response = assets::serveRequest(table(), request);
        EXPECT_TRUE(response.ok());
        return response.ok() ? response.value().path : "";
    }

    static inline fs::path s_dir;
    static inline assetgen::BuiltTable* s_built = nullptr;
    static inline assetgen::TableView* s_view = nullptr;
};

TEST_F(ExportFixture, EveryFileIsAnEntryExceptHiddenOnes)
{
    // Twenty files are written and the hidden one is left out, which gives 19. Adding a file to
    // the set-up means changing this number.
    EXPECT_EQ(s_built->entries.size(), 19u);
    EXPECT_EQ(table().find("/.vn-source-sha256"), nullptr);
    for (const auto& entry : s_built->entries) {
        const assets::AssetEntry* found = table().find(entry.path);
        ASSERT_NE(found, nullptr) << entry.path;
        EXPECT_EQ(found->path, entry.path);
    }
}

TEST_F(ExportFixture, IdenticalFilesShareOneStoredCopy)
{
    // Both files hold notFoundPage. An equal offset shows that the bytes are stored once, while
    // each path keeps its own entry.
    const auto* a = table().find("/404.html");
    const auto* b = table().find("/404/index.html");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->offset, b->offset);
    EXPECT_EQ(a->pageHashes, b->pageHashes);
}

TEST_F(ExportFixture, StoredBytesUnpackToTheFile)
{
    const auto* page = table().find("/index.html");
    ASSERT_NE(page, nullptr);
    auto bytes = assets::decompress(table(), *page);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(std::string(bytes.value().begin(), bytes.value().end()), startPage);
    // Shows that the page is really stored compressed; the round trip above would also pass for a
    // plain copy.
    EXPECT_LT(page->storedSize, page->size);
}

struct PathCase {
    const char* request;
    const char* asset;
};

// GoogleTest finds this overload through the argument's namespace and prints the request in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.request; }
class PathRuleTest : public ExportFixture, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathRuleTest, ResolvesWithFallbacks) { EXPECT_EQ(served(GetParam().request), GetParam().asset); }

// The rows fix the order of the fallbacks. "/404/" gives "/404.html" although "/404/index.html"
// exists too, so the .html file wins, while "/settings" has no such file and reaches its index
// page. "/dashboard/" holds only index.txt and ends at the start page. Escapes are decoded before
// the lookup: %74 is "t" and %25 is "%". A broken escape, a path that climbs upwards and a doubled
// slash all end at the start page.
INSTANTIATE_TEST_SUITE_P(Table, PathRuleTest,
    ::testing::Values(PathCase{"/", "/index.html"}, PathCase{"", "/index.html"},
        PathCase{"/index.html", "/index.html"}, PathCase{"/settings/", "/settings/index.html"},
        PathCase{"/settings", "/settings/index.html"}, PathCase{"/404", "/404.html"},
        PathCase{"/404/", "/404.html"}, PathCase{"/deep/er/", "/deep/er/index.html"},
        PathCase{"/dashboard/index.txt", "/dashboard/index.txt"}, PathCase{"/dashboard/", "/index.html"},
        PathCase{"/nothing/here", "/index.html"}, PathCase{"/set%74ings/", "/settings/index.html"},
        PathCase{"/space%20name/x%25.json", "/space name/x%.json"}, PathCase{"/%zz", "/index.html"},
        PathCase{"/../../etc/passwd", "/index.html"}, PathCase{"/settings//", "/index.html"},
        PathCase{"/_next/static/chunks/a.js", "/_next/static/chunks/a.js"}));

struct TypeCase {
    const char* request;
    const char* type;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.request; }

class ContentTypeTest : public ExportFixture, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ContentTypeTest, FromExtensionOrContent)
{
    auto response = assets::serveRequest(table(), GetParam().request);
    ASSERT_TRUE(response.ok());
    EXPECT_EQ(response.value().contentType, GetParam().type);
}

// The type belongs to the asset that answers, not to the text of the request: "/" has no extension
// and still gets text/html. Only the last extension counts for "deu.traineddata.gz", and
// "_headers", which has none, comes out as plain text.
INSTANTIATE_TEST_SUITE_P(Table, ContentTypeTest,
    ::testing::Values(TypeCase{"/", "text/html"}, TypeCase{"/_next/static/chunks/a.js", "text/javascript"},
        TypeCase{"/_next/static/chunks/b.mjs", "text/javascript"}, TypeCase{"/_next/static/chunks/c.css", "text/css"},
        TypeCase{"/icons/mark.svg", "image/svg+xml"}, TypeCase{"/favicon.ico", "image/vnd.microsoft.icon"},
        TypeCase{"/icons/app.png", "image/png"}, TypeCase{"/media/font.woff2", "font/woff2"},
        TypeCase{"/tessdata/deu.traineddata.gz", "application/gzip"}, TypeCase{"/core.wasm", "application/wasm"},
        TypeCase{"/manifest.webmanifest", "application/manifest+json"}, TypeCase{"/_headers", "text/plain"},
        TypeCase{"/dashboard/index.txt", "text/plain"}, TypeCase{"/data/table.csv", "text/csv"},
        TypeCase{"/space%20name/x%25.json", "application/json"}));

TEST_F(ExportFixture, InlineScriptsAreHashedFromTheirExactBytes)
{
    auto scripts = assetgen::inlineScripts(startPage);
    // Four script elements minus the one with src. The count is fatal because the lines below
    // index into the result.
    ASSERT_EQ(scripts.size(), 3u) << "the id=\"_R_\" script counts; the src script does not";
    EXPECT_EQ(scripts[0], "abc");
    EXPECT_EQ(scripts[1], "");
    // The tag of this script has the attribute value "a>b". A scan that stopped at the first
    // greater-than sign would return a body beginning with the rest of that attribute, and its
    // hash would not match what the browser computes.
    EXPECT_EQ(scripts[2], "x(1)");
    EXPECT_EQ(assetgen::scriptHashExpression("abc"), hashOfAbc);
    EXPECT_EQ(assetgen::scriptHashExpression(""), hashOfEmpty);
    EXPECT_NE(assetgen::scriptHashExpression("abd"), hashOfAbc);
}

TEST_F(ExportFixture, PagePolicyListsGlobalThenPageHashes)
{
    auto response = assets::serveRequest(table(), "/");
    ASSERT_TRUE(response.ok());
    const std::string& policy = response.value().contentSecurityPolicy;
    // Global hashes come first, a.js before b.mjs, then the page's own in document order. The
    // closing semicolon is part of the search text, so an additional source at the end of the list
    // fails the test as well.
    std::string expectedScripts = "script-src 'self' 'wasm-unsafe-eval' " + assetgen::scriptHashExpression("console.log(1)")
        + " " + assetgen::scriptHashExpression("export {}") + " " + std::string(hashOfAbc) + " "
        + std::string(hashOfEmpty) + " " + assetgen::scriptHashExpression("x(1)") + ";";
    EXPECT_NE(policy.find(expectedScripts), std::string::npos) << policy;

    auto settings = assets::serveRequest(table(), "/settings/");
    ASSERT_TRUE(settings.ok());
    EXPECT_NE(settings.value().contentSecurityPolicy.find(assetgen::scriptHashExpression("s()")), std::string::npos);
    // The hash of "abc" belongs to the start page; finding it here would mean that one page's
    // scripts are allowed on another.
    EXPECT_EQ(settings.value().contentSecurityPolicy.find(std::string(hashOfAbc)), std::string::npos);

    for (const char* nonPage : {"/_next/static/chunks/a.js", "/icons/mark.svg", "/dashboard/index.txt"}) {
        auto other = assets::serveRequest(table(), nonPage);
        ASSERT_TRUE(other.ok());
        EXPECT_TRUE(other.value().contentSecurityPolicy.empty()) << nonPage;
    }
}

// The headers every reply goes out with: the exact policy on each HTML page, none on other files.
TEST_F(ExportFixture, EveryHtmlReplyCarriesThePolicyHeader)
{
    // Collects the headers of one reply by name. emplace reports false for a name already present,
    // which catches a header sent twice; a plain assignment into the map would hide it.
    auto headersOf = [](std::string_view request) {
        auto response = assets::serveRequest(table(), request);
        EXPECT_TRUE(response.ok()) << request;
        std::map<std::string, std::string> headers;
        if (response.ok()) {
            for (const auto& [name, value] : assets::responseHeaders(response.value()))
                EXPECT_TRUE(headers.emplace(name, value).second) << request << ": " << name << " twice";
        }
        return headers;
    };
    // The part of the policy that is the same on every page. It is compared in full, so any change
    // to the configured directives has to be repeated here and in DirectivesInOrder.
    const std::string rest = "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self'; worker-src 'self' blob:; "
        "connect-src 'self' ipc: https://ipc.localhost http://127.0.0.1:4339 http://127.0.0.1:4340 "
        "http://127.0.0.1:4341 https://*.supabase.co https://www.tradegate.de; object-src 'none'; frame-src 'none'; "
        "base-uri 'self'; form-action 'none'";
    // The two script files of the export: console.log(1) and export {}.
    const std::string global = "'sha256-CihokcEcBW4atb/CW/XWsvWwbTjqwQlE9nj9ii5ww5M=' 'sha256-9MXPm7eOhfFdwnGAJgY3zySyokvDngeIeDo6zMTd5hQ='";
    // Comparing the whole map also fails on an additional header, not just on a missing or wrong
    // one.
    EXPECT_EQ(headersOf("/settings/"), (std::map<std::string, std::string>{
        {"Content-Type", "text/html"},
        {"Content-Security-Policy", "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' " + global + " "
            + assetgen::scriptHashExpression("s()") + "; " + rest},
        {"X-Content-Type-Options", "nosniff"}}));
    EXPECT_EQ(headersOf("/deep/er/").at("Content-Security-Policy"),
        "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' " + global + "; " + rest)
        << "a page without inline scripts still gets the policy";
    // The policy follows the page that is sent, not the path that was asked for, so the start
    // page's own hashes must appear here.
    EXPECT_EQ(headersOf("/unknown/route").at("Content-Security-Policy"),
        "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' " + global + " " + std::string(hashOfAbc) + " "
            + std::string(hashOfEmpty) + " " + assetgen::scriptHashExpression("x(1)") + "; " + rest)
        << "the start page that answers an unknown path";

    // Paths are requested as stored, without percent-encoding. "/space name/x%.json" therefore
    // goes in with a bare percent sign and must not be answered by the start page, which would add
    // a policy header to it.
    for (const auto& entry : s_built->entries) {
        auto headers = headersOf(entry.path);
        bool html = entry.path.ends_with(".html");
        // The count has to come before the subscripts below, because operator[] on a map inserts
        // an empty value for a missing name.
        EXPECT_EQ(headers.count("Content-Security-Policy"), html ? 1u : 0u) << entry.path;
        // rfind with position 0 can match only at the very start, so this is a prefix check. The
        // page hashes after the prefix differ from page to page.
        if (html)
            EXPECT_EQ(headers["Content-Security-Policy"].rfind("default-src 'self'; script-src 'self' 'wasm-unsafe-eval' " + global, 0), 0u) << entry.path;
        EXPECT_EQ(headers["X-Content-Type-Options"], "nosniff") << entry.path;
    }
}

// Calls the policy function directly with placeholder hashes, which shows that sources are joined
// by single spaces, the global ones before the page's, and that the last directive has no
// semicolon.
TEST(ContentSecurityPolicyTest, DirectivesInOrder)
{
    std::string_view global[] = {"'sha256-G'"};
    std::string_view page[] = {"'sha256-P1'", "'sha256-P2'"};
    EXPECT_EQ(config::contentSecurityPolicy(global, page),
        "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-G' 'sha256-P1' 'sha256-P2'; "
        "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self'; worker-src 'self' blob:; "
        "connect-src 'self' ipc: https://ipc.localhost http://127.0.0.1:4339 http://127.0.0.1:4340 "
        "http://127.0.0.1:4341 https://*.supabase.co https://www.tradegate.de; object-src 'none'; frame-src 'none'; "
        "base-uri 'self'; form-action 'none'");
}

TEST(PerfectHashTest, FindsEveryKeyAndNothingElse)
{
    // The fixed seed gives the same keys on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::set<std::string> unique;
    while (unique.size() < 2000) {
        std::string key = "/";
        for (int i = 0, n = 1 + static_cast<int>(random() % 40); i < n; ++i)
            key.push_back(static_cast<char>('a' + random() % 26));
        // The set drops repeats, which do occur: about one draw in forty is a single letter, and
        // only 26 of those exist. The loop therefore counts distinct keys, not draws.
        unique.insert(key);
    }
    std::vector<std::string> keys(unique.begin(), unique.end());
    auto hash = assetgen::buildPerfectHash(keys);
    std::vector<assets::AssetEntry> entries;
    // Entry i is made from key i. The loop over find below relies on this to turn a key's position
    // into the expected entry address, and on entries not growing once the table is made.
    for (const auto& key : keys)
        entries.push_back({key, 0, 0, 0, -1});
    assets::AssetTable table(entries, hash.seeds, hash.slots, {}, {}, {});
    // The key must be taken by reference: its address minus the start of the vector is its index,
    // and a copy would have an unrelated address.
    for (const auto& key : keys)
        ASSERT_EQ(table.find(key), &entries[static_cast<std::size_t>(&key - keys.data())]) << key;
    // Generated keys have only lower-case letters after the slash, so this one cannot be among
    // them. A perfect hash still leads unknown text to some slot, so find has to compare the path
    // as well.
    EXPECT_EQ(table.find("/not-a-key-at-all-0"), nullptr);
    EXPECT_EQ(table.find(""), nullptr);
    // Bounds the spare room to about a quarter: 2000 keys may use at most 2502 slots.
    EXPECT_LE(hash.slots.size(), keys.size() * 5 / 4 + 2);
}

// The table built from the real export: every page's inline scripts are covered.
TEST(EmbeddedAssetsTest, StartPageAndHashesMatchTheExport)
{
    const auto& table = assets::embeddedAssets();
    ASSERT_NE(table.find("/index.html"), nullptr);
    std::size_t scriptFiles = 0;
    for (const auto& entry : table.entries()) {
        // Comparing addresses shows that each path leads back to its own entry, which two entries
        // with the same path could not both do.
        EXPECT_EQ(table.find(entry.path), &entry);
        if (entry.path.ends_with(".js") || entry.path.ends_with(".mjs"))
            ++scriptFiles;
        if (!entry.path.ends_with(".html"))
            continue;
        auto bytes = assets::decompress(table, entry);
        ASSERT_TRUE(bytes.ok()) << entry.path;
        std::string html(bytes.value().begin(), bytes.value().end());
        auto scripts = assetgen::inlineScripts(html);
        auto hashes = table.pageScriptHashes(entry);
        // Must be fatal, since the loop below indexes hashes by the number of scripts found in the
        // page.
        ASSERT_EQ(hashes.size(), scripts.size()) << entry.path;
        for (std::size_t i = 0; i < scripts.size(); ++i)
            EXPECT_EQ(hashes[i], assetgen::scriptHashExpression(scripts[i])) << entry.path << " script " << i;
    }
    // One global hash is expected for each script file, so a list that left out a file or merged
    // equal hashes would be too short.
    EXPECT_EQ(table.globalScriptHashes().size(), scriptFiles);
}

// The web edition's header rules, written from the same export, allow exactly the inline scripts the
// desktop pages allow.
TEST(EmbeddedAssetsTest, WebHeaderRulesListTheSamePageHashes)
{
    const auto& table = assets::embeddedAssets();
    const auto* rulesEntry = table.find("/_headers");
    ASSERT_NE(rulesEntry, nullptr);
    auto rules = assets::decompress(table, *rulesEntry);
    ASSERT_TRUE(rules.ok());
    std::string text(rules.value().begin(), rules.value().end());
    const std::string start = "script-src 'self' 'wasm-unsafe-eval'";
    auto from = text.find(start);
    // Only the first script-src list in the rules is read, from after its fixed sources up to the
    // semicolon that ends the directive.
    ASSERT_NE(from, std::string::npos) << text;
    auto to = text.find(';', from);
    ASSERT_NE(to, std::string::npos);
    std::set<std::string> webHashes;
    std::string rest = text.substr(from + start.size(), to - from - start.size());
    // The search for the closing quote starts one past the opening quote, and the substring keeps
    // both. In " 'sha256-A' 'sha256-B'" the first match is at 1, its closing quote at 10, and the
    // search goes on from 11. Base64 text contains no quote, so the next one always ends the hash.
    for (std::size_t pos = 0; (pos = rest.find("'sha256-", pos)) != std::string::npos;) {
        auto end = rest.find('\'', pos + 1);
        ASSERT_NE(end, std::string::npos);
        webHashes.insert(rest.substr(pos, end - pos + 1));
        pos = end + 1;
    }
    std::set<std::string> pageHashes;
    for (const auto& entry : table.entries()) {
        if (!entry.path.ends_with(".html"))
            continue;
        for (auto hash : table.pageScriptHashes(entry))
            pageHashes.emplace(hash);
    }
    // Without this check, two empty sets would compare equal and the test would prove nothing.
    EXPECT_FALSE(pageHashes.empty());
    // Both sides are sets, so order and hashes shared between pages do not matter. Hashes of
    // script files are not added to the page side, so the web rules must not list them either.
    EXPECT_EQ(webHashes, pageHashes);
}

} // namespace
} // namespace vn
