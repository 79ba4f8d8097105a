/*
 * Pins down the rules the application applies around its window: the initial size, the accepted
 * command line, which addresses may be opened or trusted, building the context, and the texts for
 * a failed start. Most checks are tables of inputs with expected results, so a new case is usually
 * one more row. The tests share no state and can run in any order.
 */
#include "app/AppContext.h"
#include "app/CommandLine.h"
#include "app/LinkPolicy.h"
#include "app/SizeRule.h"
#include "app/StartFailure.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vn::app {
namespace {

// One row of the size table. The label also becomes part of the test's name, so it must be unique
// and made of letters and digits.
struct SizeCase {
    const char* label;
    std::optional<Monitor> monitor;
    WindowSize expected;
};

// GoogleTest finds this by argument type and prints the label when a row fails, in place of the
// raw bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.label; }

class SizeRuleTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeRuleTest, MainWindowSize) { EXPECT_EQ(mainWindowSize(GetParam().monitor), GetParam().expected); }

// Stand for broken measurements; both must lead to a usable size.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The expected sizes fit this arithmetic: area divided by scale, less 24 in width and 48 in
// height, kept between 1000 x 650 and 1400 x 900. Small gives 1366 - 24 = 1342 and 728 - 48 = 680.
// Scaled gives 1392 / 1.5 - 48 = 880, its width capped at 1400. BelowMinimum gives 1280 / 1.25 -
// 24 = 1000, while its height of 496 is raised to 650. A scale that is zero, negative or not
// finite yields 1400 x 900, an area that is not a number the minimum.
INSTANTIATE_TEST_SUITE_P(Table, SizeRuleTest,
    ::testing::Values(SizeCase{"NoMonitor", std::nullopt, {1400, 900}},
        SizeCase{"FullHd", Monitor{1920, 1040, 1.0}, {1400, 900}},
        SizeCase{"Small", Monitor{1366, 728, 1.0}, {1342, 680}},
        SizeCase{"Scaled", Monitor{2560, 1392, 1.5}, {1400, 880}},
        SizeCase{"BelowMinimum", Monitor{1280, 680, 1.25}, {1000, 650}},
        SizeCase{"Tiny", Monitor{800, 600, 1.0}, {1000, 650}},
        SizeCase{"HiDpi", Monitor{3840, 2112, 2.0}, {1400, 900}},
        SizeCase{"ZeroScale", Monitor{1920, 1040, 0.0}, {1400, 900}},
        SizeCase{"NegativeScale", Monitor{1920, 1040, -1.0}, {1400, 900}},
        SizeCase{"NanScale", Monitor{1920, 1040, nan}, {1400, 900}},
        SizeCase{"InfiniteScale", Monitor{1920, 1040, inf}, {1400, 900}},
        SizeCase{"NanArea", Monitor{nan, nan, 1.0}, {1000, 650}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CommandLineTest, PersistentStoreOnlyForAutomation)
{
    auto plain = parseCommandLine({});
    // ASSERT ends the test here on failure, before value() is called on a result that has none.
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain.value().automation, Automation::Off);
    EXPECT_TRUE(plain.value().dataDir.empty());

    // The directory comes back normalised: "." disappears and "x/.." cancels out, leaving the
    // trailing slash.
    auto driven = parseCommandLine({"--automation", "--data-dir", "/tmp/vn-store/./x/.."});
    ASSERT_TRUE(driven);
    EXPECT_EQ(driven.value().automation, Automation::On);
    EXPECT_EQ(driven.value().dataDir, "/tmp/vn-store/");

    // The options may come in either order. Only the leading slash is checked, since the absolute
    // path depends on the directory the test runs in.
    auto relative = parseCommandLine({"--data-dir", "store", "--automation"});
    ASSERT_TRUE(relative);
    EXPECT_TRUE(relative.value().dataDir.starts_with("/")) << relative.value().dataDir;

    // In turn: a directory without automation, the option without its value, and an empty value.
    for (const auto& refused : std::vector<std::vector<std::string>>{
             {"--data-dir", "/tmp/vn-store"}, {"--automation", "--data-dir"}, {"--automation", "--data-dir", ""}})
        EXPECT_FALSE(parseCommandLine(refused)) << refused.size();
}

TEST(LinkPolicyTest, OnlyTheFourProtocolsGoToTheSystem)
{
    // The last entry shows that the scheme is matched regardless of case.
    for (const char* ok : {"https://example.org/x", "http://example.org", "mailto:a@b.de", "tel:+4930123", "HTTPS://x.de"})
        EXPECT_TRUE(isExternalAddress(ok)) << ok;
    // The last four lack a part: nothing after the colon, no text at all, no colon, no scheme.
    for (const char* no : {"app://main/dashboard/", "file:///etc/passwd", "javascript:alert(1)", "data:text/html,x",
             "ftp://x", "https:", "", "mailto", ":x"})
        EXPECT_FALSE(isExternalAddress(no)) << no;
}

TEST(LinkPolicyTest, OnlyEmbeddedPagesMayCallCommands)
{
    EXPECT_TRUE(isTrustedPage("app://main/index.html", ""));
    EXPECT_TRUE(isTrustedPage("app://main/settings/", ""));
    // Guards against a plain prefix comparison: "mainx" begins with "main" but is another host.
    EXPECT_FALSE(isTrustedPage("app://mainx/index.html", ""));
    EXPECT_FALSE(isTrustedPage("https://example.org/", ""));
    EXPECT_FALSE(isTrustedPage("http://127.0.0.1:3077/", ""));
    // The same local server that was refused above is accepted once its address is given as the
    // development address.
    EXPECT_TRUE(isTrustedPage("http://127.0.0.1:3077/future/", "http://127.0.0.1:3077/"));
}

TEST(LinkPolicyTest, TheWindowOnlyEverShowsTheApp)
{
    struct Case {
        const char* uri;
        const char* devUrl;
        Navigation expected;
    };
    // The rows are grouped by outcome. The local server's page appears twice, allowed with the
    // development address and sent outside without it; about:blank is allowed while about:config
    // is refused.
    const Case cases[] = {
        {"app://main/index.html", "", Navigation::Allow},
        {"app://main/dashboard/", "", Navigation::Allow},
        {"about:blank", "", Navigation::Allow},
        {"http://127.0.0.1:3077/future/", "http://127.0.0.1:3077/", Navigation::Allow},
        {"http://127.0.0.1:3077/future/", "", Navigation::OpenOutside},
        {"https://example.org/", "", Navigation::OpenOutside},
        {"HTTP://example.org/", "", Navigation::OpenOutside},
        {"mailto:a@example.org", "", Navigation::OpenOutside},
        {"app://mainx/index.html", "", Navigation::Refuse},
        {"app://other/", "", Navigation::Refuse},
        {"file:///etc/passwd", "", Navigation::Refuse},
        {"data:text/html,<h1>x</h1>", "", Navigation::Refuse},
        {"about:config", "", Navigation::Refuse},
        {"", "", Navigation::Refuse},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports each wrong row, and the
    // streamed text tells which it was.
    for (const auto& c : cases)
        EXPECT_EQ(windowNavigation(c.uri, c.devUrl), c.expected) << c.uri << " with dev address '" << c.devUrl << "'";
}

TEST(AppContextTest, NeedsAStartPageAndBuildsOnItsThread)
{
    // A table without any asset has no start page, so building must fail and the message must name
    // the missing path.
    assets::AssetTable empty({}, {}, {}, {}, {}, {});
    auto outcome = buildAppContextOnThread(empty);
    EXPECT_EQ(outcome.failure, ContextFailure::Context);
    EXPECT_NE(outcome.message.find("/index.html"), std::string::npos);
    EXPECT_EQ(buildAppContextOnThread(assets::embeddedAssets()).failure, ContextFailure::None);
}

TEST(StartFailureTest, EachFailedStartHasItsLine)
{
    struct Case {
        StartFailure failure;
        const char* expected;
    };
    // The thread line is fixed and drops the cause passed in; the other three end with it.
    for (const auto& c : {Case{StartFailure::Thread, "unable to create thread with 8MiB stack"},
             Case{StartFailure::Context, "the generated application context failed during creation: kaputt"},
             Case{StartFailure::Application, "VELLANORDA konnte nicht gestartet werden: kaputt"},
             Case{StartFailure::Setup, "VELLANORDA: setup failed: kaputt"}})
        EXPECT_EQ(startFailureMessage(c.failure, "kaputt"), c.expected);
    EXPECT_EQ(startFailureExitCode, 101);
}

} // namespace
} // namespace vn::app
