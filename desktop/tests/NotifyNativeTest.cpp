/*
 * Sends a notification text through the dispatcher into a fake notifier and checks what arrives:
 * characters are filtered first, the rest is cut to 200, and a body with nothing visible left
 * shows no notification although the reply still succeeds. The table runs each case on a fresh
 * fake platform. The last test calls notifyNative directly with a notifier told to fail, and
 * expects the facility's text behind a German prefix.
 */
#include "commands/CommandTable.h"
#include "commands/NotifyNative.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

namespace vn {
namespace {

std::string repeat(std::string_view part, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

struct NotifyCase {
    const char* label;
    std::string body;
    std::optional<std::string> shown; // nothing = no notification
};

void PrintTo(const NotifyCase& c, std::ostream* os) { *os << c.label; }

class NotifyNativeTest : public ::testing::TestWithParam<NotifyCase> {};

// The order matters: 100 b, ten controls and 99 b are 209 characters, which filter down to 199 and
// stay whole, whereas cutting first would leave only 190.
TEST_P(NotifyNativeTest, FiltersThenCuts)
{
    const NotifyCase& c = GetParam();
    platform::fake::FakePlatform fakes;
    Dispatcher dispatcher;
    registerCommandTable(dispatcher, fakes.view());

    Reply reply = dispatcher.invokeAndWaitParsed("notify_native", Json{{"body", c.body}});
    EXPECT_TRUE(reply.ok);
    EXPECT_TRUE(reply.value.is_null());
    auto shown = fakes.notifier.shown();
    if (!c.shown) {
        EXPECT_TRUE(shown.empty());
        return;
    }
    // Fatal on purpose, since the next lines index shown[0].
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "VELLANORDA");
    EXPECT_EQ(shown[0].body, *c.shown);
}

INSTANTIATE_TEST_SUITE_P(Table, NotifyNativeTest,
    ::testing::Values(
        NotifyCase{"breaks tabs and spaces only", "\n\r\t  \n \t", std::nullopt},
        NotifyCase{"empty", "", std::nullopt},
        NotifyCase{"no-break spaces only", "\u00a0\u2003\u3000", std::nullopt},
        NotifyCase{"C1 controls only", "\u0085\u009f\u007f", std::nullopt},
        NotifyCase{"tab joins words", "Miete\tfällig", "Mietefällig"},
        NotifyCase{"untrimmed text kept", "  Hallo  ", "  Hallo  "},
        NotifyCase{"250 characters", repeat("a", 250), repeat("a", 200)},
        NotifyCase{"199 characters and ten controls", repeat("b", 100) + repeat("\x01", 10) + repeat("b", 99),
            repeat("b", 199)},
        NotifyCase{"cut by scalar values, not bytes", repeat("€", 150) + repeat("😀", 100),
            repeat("€", 150) + repeat("😀", 50)},
        NotifyCase{"controls after the cut do not count", repeat("c", 200) + "\n" + "d", repeat("c", 200)}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a case name, so "250
        // characters" becomes "250_characters".
        std::string name = info.param.label;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(NotifyNativeFailureTest, FacilityErrorIsPrefixed)
{
    platform::fake::RecordingNotifier notifier;
    notifier.failWith("Kein Benachrichtigungsdienst");
    auto result = notifyNative(Json{{"body", "Hallo"}}, notifier);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Benachrichtigung fehlgeschlagen: Kein Benachrichtigungsdienst");
    // A blank body never reaches the failing facility.
    EXPECT_TRUE(notifyNative(Json{{"body", "\t"}}, notifier).ok());
}

} // namespace
} // namespace vn
