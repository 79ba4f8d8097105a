/*
 * Drives commands by name and JSON text through a dispatcher and checks the replies. The fixture
 * tests register the real command table over fake platform services, so they can also assert that
 * a rejected call opened no file dialog and showed no notification. The plain dispatcher tests add
 * small commands of their own to check registration errors, thread choice, error texts and
 * concurrency. The last groups look at argument handling itself: whole numbers, byte arrays and
 * Base64 objects that turn into binary values, and input that is nested too deeply or too large.
 */
#include "commands/Args.h"
#include "commands/ArgsParser.h"
#include "files/SaveExport.h"
#include "commands/CommandTable.h"
#include "commands/Dispatcher.h"
#include "platform/fake/FakePlatform.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace vn {
namespace {

class CommandTableTest : public ::testing::Test {
protected:
    CommandTableTest() { registerCommandTable(dispatcher, fakes.view()); }
    // Declared before the dispatcher so that it is built first and destroyed last; the registered
    // commands are given a view of these fakes.
    platform::fake::FakePlatform fakes;
    Dispatcher dispatcher;
};

TEST_F(CommandTableTest, RegistersExactlyTheEighteenCommands)
{
    // Compared as sets: the order of registration is free, but a missing or additional name fails,
    // so a new command has to be added here too.
    std::set<std::string> expected{"eb_status", "save_export", "eb_pick_pem", "update_check", "eb_poll_auth",
        "notify_native", "eb_begin_auth", "update_install", "eb_save_config", "eb_open_portal", "eb_clear_config",
        "eb_get_balances", "eb_list_accounts", "eb_session_status", "eb_revoke_session", "eb_get_transactions",
        "eb_list_institutions", "eb_complete_callback_url"};
    auto names = dispatcher.names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
}

class UnknownNameTest : public CommandTableTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnknownNameTest, IsRejectedNamingTheCommand)
{
    // The arguments would be valid for notify_native. If a near miss such as different case or a
    // trailing space were matched loosely, a notification would appear and the last check would
    // fail.
    Reply reply = dispatcher.invokeAndWait(GetParam(), R"({"body":"x"})");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(args::unknownCommand(GetParam())));
    EXPECT_TRUE(fakes.notifier.shown().empty());
}

// Names must match byte for byte: case, a missing or additional letter, spaces around the name and
// a trailing newline each make it unknown.
INSTANTIATE_TEST_SUITE_P(NearMisses, UnknownNameTest,
    ::testing::Values("Notify_native", "NOTIFY_NATIVE", "notify_nativ", "notify_natives", " notify_native",
        "notify_native ", "notify", "", "eb_status\n"));

struct ArgCase {
    const char* command;
    const char* args;
    const char* expected;
};

void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.command << " " << c.args; }

class ArgumentErrorTest : public CommandTableTest, public ::testing::WithParamInterface<ArgCase> {};

// A bad call must be answered before the command's body runs, so besides the exact text the test
// checks that neither fake recorded anything.
TEST_P(ArgumentErrorTest, NamesArgumentAndCommandAndSkipsTheBody)
{
    const ArgCase& c = GetParam();
    Reply reply = dispatcher.invokeAndWait(c.command, c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(c.expected));
    EXPECT_TRUE(fakes.fileDialogs.saves().empty());
    EXPECT_TRUE(fakes.notifier.shown().empty());
}

// The rows separate absent from wrong: null counts as present with the wrong type, while "Body"
// leaves "body" missing because keys are case-sensitive. Bytes must be whole numbers from 0 to
// 255. The value -256 is included because it would become 0 if it were merely cut down to a byte.
// A plain string is not accepted as bytes, and "90" is not accepted as a number.
INSTANTIATE_TEST_SUITE_P(Table, ArgumentErrorTest,
    ::testing::Values(
        ArgCase{"save_export", R"({"name":"a.csv"})", "Ungültiges Argument 'data' für Befehl 'save_export': fehlt."},
        ArgCase{"save_export", R"({"data":[1]})", "Ungültiges Argument 'name' für Befehl 'save_export': fehlt."},
        ArgCase{"save_export", R"({"name":"a.csv","data":[1,256]})",
            "Ungültiges Argument 'data' für Befehl 'save_export': erwartet eine Liste von Bytewerten (0 bis 255)."},
        ArgCase{"save_export", R"({"name":"a.csv","data":[1.5]})",
            "Ungültiges Argument 'data' für Befehl 'save_export': erwartet eine Liste von Bytewerten (0 bis 255)."},
        ArgCase{"save_export", R"({"name":"a.csv","data":[-1]})",
            "Ungültiges Argument 'data' für Befehl 'save_export': erwartet eine Liste von Bytewerten (0 bis 255)."},
        ArgCase{"save_export", R"({"name":"a.csv","data":[256]})",
            "Ungültiges Argument 'data' für Befehl 'save_export': erwartet eine Liste von Bytewerten (0 bis 255)."},
        ArgCase{"save_export", R"({"name":"a.csv","data":[0,-256]})",
            "Ungültiges Argument 'data' für Befehl 'save_export': erwartet eine Liste von Bytewerten (0 bis 255)."},
        ArgCase{"save_export", R"({"name":"a.csv","data":"AAEC"})",
            "Ungültiges Argument 'data' für Befehl 'save_export': erwartet eine Liste von Bytewerten (0 bis 255)."},
        ArgCase{"save_export", R"({"name":7,"data":[]})",
            "Ungültiges Argument 'name' für Befehl 'save_export': erwartet eine Zeichenkette."},
        ArgCase{"notify_native", R"({"Body":"x"})", "Ungültiges Argument 'body' für Befehl 'notify_native': fehlt."},
        ArgCase{"notify_native", R"({"body":null})",
            "Ungültiges Argument 'body' für Befehl 'notify_native': erwartet eine Zeichenkette."},
        ArgCase{"eb_begin_auth", R"({"institutionId":"x","consentDays":"90"})",
            "Ungültiges Argument 'consentDays' für Befehl 'eb_begin_auth': erwartet eine Zahl."},
        ArgCase{"eb_get_transactions", R"({"connectionId":"c","providerAccountId":"p","from":"2026-01-01"})",
            "Ungültiges Argument 'to' für Befehl 'eb_get_transactions': fehlt."},
        ArgCase{"notify_native", R"([1,2])", "Ungültige Argumente für Befehl 'notify_native': erwartet ein JSON-Objekt."},
        ArgCase{"notify_native", R"({"body":)", "Ungültige Argumente für Befehl 'notify_native': kein gültiges JSON."}));

TEST_F(CommandTableTest, CommandsWithoutBodiesReplyAPlainString)
{
    for (const char* name : {"eb_status", "update_check", "eb_open_portal"}) {
        Reply reply = dispatcher.invokeAndWait(name, "{}");
        EXPECT_FALSE(reply.ok) << name;
        // The reply value is a bare JSON string, not an object wrapped around the message.
        EXPECT_EQ(reply.value, Json(std::string(notAvailableMessage))) << name;
    }
}

TEST_F(CommandTableTest, ReplacedBodyRunsWithCheckedArguments)
{
    // Replacing swaps only the body; the declared arguments stay in force. That is why at() can be
    // used without a check: the call without connectionId below gets the argument error and never
    // reaches this lambda, where at() would throw.
    dispatcher.replace("eb_list_accounts", [](const Json& args) -> Result<Json> {
        return Json::array({args.at("connectionId")});
    });
    Reply ok = dispatcher.invokeAndWait("eb_list_accounts", R"({"connectionId":"c1"})");
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.value, Json::array({"c1"}));
    Reply missing = dispatcher.invokeAndWait("eb_list_accounts", "{}");
    EXPECT_EQ(missing.value, Json("Ungültiges Argument 'connectionId' für Befehl 'eb_list_accounts': fehlt."));
}

TEST(DispatcherTest, RegistrationErrorsThrowAtStartUp)
{
    Dispatcher dispatcher;
    auto body = [](const Json&) -> Result<Json> { return Json(nullptr); };
    dispatcher.add({"a", Run::Sync, {}, body});
    // The name alone decides, so a different run mode does not make the second registration
    // acceptable.
    EXPECT_THROW(dispatcher.add({"a", Run::Async, {}, body}), std::logic_error);
    EXPECT_THROW(dispatcher.replace("b", body), std::logic_error);
    // Uses a name not registered before, so the exception can only come from the missing body.
    EXPECT_THROW(dispatcher.add({"c", Run::Sync, {}, nullptr}), std::logic_error);
}

TEST(DispatcherTest, SyncRunsOnCallerAndAsyncOnAWorker)
{
    Dispatcher dispatcher;
    // Needs no lock although a worker writes it: the test reads it only after the reply has
    // arrived, and the body has finished by then.
    std::thread::id seen;
    auto record = [&seen](const Json&) -> Result<Json> {
        seen = std::this_thread::get_id();
        return Json("done");
    };
    dispatcher.add({"sync", Run::Sync, {}, record});
    dispatcher.add({"async", Run::Async, {}, record});

    // Checked straight after invoke without any waiting, so it stays false if the sync command is
    // handed to another thread.
    bool answered = false;
    dispatcher.invoke("sync", "{}", [&](Reply reply) { answered = reply.ok; });
    EXPECT_TRUE(answered) << "a sync command answers before invoke returns";
    EXPECT_EQ(seen, std::this_thread::get_id());

    Reply reply = dispatcher.invokeAndWait("async", "{}");
    EXPECT_EQ(reply.value, Json("done"));
    EXPECT_NE(seen, std::this_thread::get_id());
}

TEST(DispatcherTest, FailuresAndExceptionsBecomeOneErrorString)
{
    Dispatcher dispatcher;
    // A returned failure passes its text on unchanged, whereas an exception gets the "Interner
    // Fehler" prefix.
    dispatcher.add({"fails", Run::Async, {}, [](const Json&) -> Result<Json> { return fail("range"); }});
    dispatcher.add({"throws", Run::Async, {}, [](const Json&) -> Result<Json> { throw std::runtime_error("boom"); }});
    // An int is not a std::exception and has no what(), so the reply can carry only the general
    // text. A handler for std::exception alone would let it escape.
    dispatcher.add({"throwsOdd", Run::Sync, {}, [](const Json&) -> Result<Json> { throw 42; }});

    EXPECT_EQ(dispatcher.invokeAndWait("fails", "{}").value, Json("range"));
    Reply thrown = dispatcher.invokeAndWait("throws", "{}");
    EXPECT_FALSE(thrown.ok);
    EXPECT_EQ(thrown.value, Json("Interner Fehler: boom"));
    Reply odd = dispatcher.invokeAndWait("throwsOdd", "{}");
    EXPECT_FALSE(odd.ok);
    EXPECT_EQ(odd.value, Json("Interner Fehler."));
}

TEST(DispatcherTest, ConcurrentAsyncCallsEachGetExactlyOneReply)
{
    // The first calls meet at a latch before any of them returns, so they must run at the same
    // time; if they ran one after another, each would wait in vain until the deadline.
    constexpr int together = 8;
    std::mutex latchMutex;
    std::condition_variable latchOpen;
    int arrived = 0;
    // One fixed point in time shared by all waiters. If the latch never opens, they all give up at
    // the same moment instead of adding up ten seconds each.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Dispatcher dispatcher;
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    dispatcher.add({"slow", Run::Async, {{"n", ArgType::Number}}, [&](const Json& args) -> Result<Json> {
        int now = ++running;
        // Raises peak to now unless it is already as high. A failed exchange loads the current
        // value into p: with now at 5 and p at 3, if another thread has stored 4, p becomes 4 and
        // the loop tries again. It ends without a store once p is at least now.
        for (int p = peak; now > p && !peak.compare_exchange_weak(p, now);) {
        }
        // Only calls 0 to 7 wait at the latch; the other 56 pass straight through, so they cannot
        // stand in for one of the eight.
        if (args.at("n").get<int>() < together) {
            std::unique_lock lock(latchMutex);
            if (++arrived == together)
                latchOpen.notify_all();
            // The predicate covers spurious wake-ups and also lets the last arrival through at
            // once, since it has already made the count reach eight.
            latchOpen.wait_until(lock, giveUp, [&] { return arrived >= together; });
        }
        // Comes after the latch, so all eight waiting calls are still counted in running when they
        // meet.
        --running;
        return args.at("n");
    }});

    constexpr int calls = 64;
    std::mutex mutex;
    std::vector<int> replies(calls, 0);
    for (int i = 0; i < calls; ++i) {
        // i is captured by value because the loop moves on before the reply comes; everything else
        // is shared by reference, and the mutex guards the counters against replies on several
        // threads.
        dispatcher.invoke("slow", R"({"n":)" + std::to_string(i) + "}", [&, i](Reply reply) {
            std::lock_guard lock(mutex);
            // Counts only the matching answer, so in the final check 0 means a lost or wrong reply
            // and 2 a repeated one.
            if (reply.ok && reply.value == Json(i))
                ++replies[i];
        });
    }
    // Needed before the counters are read without the lock, and before the function ends: mutex
    // and replies are declared after the dispatcher and are destroyed before it, while the
    // callbacks refer to both.
    dispatcher.waitIdle();
    for (int i = 0; i < calls; ++i)
        EXPECT_EQ(replies[i], 1) << "call " << i;
    EXPECT_GE(peak.load(), together) << "async calls run at the same time";
}

// The value matters, not the notation: 90.0 is accepted as 90 and 90.5 is refused. 1e300 is whole
// but far outside the range of an integer, so it must be refused before any conversion.
TEST(ArgsTest, IntegerAcceptsWholeNumbersOnly)
{
    Json args = Json::parse(R"({"a":90,"b":90.0,"c":90.5,"d":"90","e":1e300})");
    EXPECT_EQ(args::requireInteger(args, "a", "cmd").value(), 90);
    EXPECT_EQ(args::requireInteger(args, "b", "cmd").value(), 90);
    EXPECT_FALSE(args::requireInteger(args, "c", "cmd").ok());
    EXPECT_FALSE(args::requireInteger(args, "d", "cmd").ok());
    EXPECT_FALSE(args::requireInteger(args, "e", "cmd").ok());
    EXPECT_EQ(args::requireInteger(args, "z", "cmd").error(), "Ungültiges Argument 'z' für Befehl 'cmd': fehlt.");
}

} // namespace
} // namespace vn

namespace vn {
namespace {

// An array becomes binary only if it is not empty and each element is an integer from 0 to 255.
// One element outside that, such as 256, -1, 1.0 or a string, keeps the whole array as it was. The
// rule applies at any depth: in "d" the first inner array is converted and the second is not.
TEST(ArgsParserTest, ByteArraysBecomeBinaryAndEverythingElseStaysAsParsed)
{
    Json args = parseCommandArgs(
        R"({"a":[1,2,255],"b":[1,256],"c":[],"d":[[7],[2,"x"]],"e":{"f":[0]},"g":[-1],"h":"s","i":[1.0],"j":null})");
    ASSERT_FALSE(args.is_discarded());
    EXPECT_TRUE(args["a"].is_binary());
    // A reference into args, so args has to outlive it.
    const std::vector<std::uint8_t>& bytes = args["a"].get_binary();
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 255}));
    EXPECT_EQ(args["b"], Json::array({1, 256}));
    EXPECT_EQ(args["c"], Json::array());
    EXPECT_TRUE(args["d"][0].is_binary());
    EXPECT_EQ(args["d"][1], Json::array({2, "x"}));
    EXPECT_TRUE(args["e"]["f"].is_binary());
    EXPECT_EQ(args["g"], Json::array({-1}));
    EXPECT_EQ(args["h"], Json("s"));
    EXPECT_EQ(args["i"], Json::array({1.0}));
    EXPECT_TRUE(args["j"].is_null());
    // Broken text gives a discarded value instead of an exception, and that includes a complete
    // object followed by more text.
    for (const char* broken : {"{", "[1,2", "{\"a\":}", "", "{} x"})
        EXPECT_TRUE(parseCommandArgs(broken).is_discarded()) << broken;
}

TEST(ArgsParserTest, DeeplyNestedArgumentsAreRefusedWithoutCrashing)
{
    platform::fake::FakePlatform fakes;
    Dispatcher dispatcher;
    registerCommandTable(dispatcher, fakes.view());
    // Deep enough that code recursing once per level, while parsing or while destroying the value,
    // would be likely to run out of stack.
    constexpr std::size_t depth = 300'000;
    std::string arrays = std::string(depth, '[') + std::string(depth, ']');
    std::string objects;
    for (std::size_t i = 0; i < depth; ++i)
        objects += R"({"a":)";
    objects += "1" + std::string(depth, '}');
    // Both calls carry valid arguments for their command and put the nesting in an additional
    // member "x", so the refusal comes from the depth and not from a missing argument.
    for (const auto& [command, args] : {std::pair{"save_export", R"({"name":"a.csv","data":[1],"x":)" + arrays + "}"},
             std::pair{"notify_native", R"({"body":"x","x":)" + objects + "}"}}) {
        Reply reply = dispatcher.invokeAndWait(command, args);
        EXPECT_FALSE(reply.ok) << command;
        // Excessive depth gets the same reply as malformed JSON. The loop variable args does not
        // hide the namespace here, because name lookup before :: ignores variables.
        EXPECT_EQ(reply.value, Json(args::notJson(command)));
    }
    EXPECT_TRUE(fakes.fileDialogs.saves().empty());
    EXPECT_TRUE(fakes.notifier.shown().empty());
    // The counterpart: a depth limit set too low would pass the checks above but fail here.
    EXPECT_FALSE(parseCommandArgs(R"({"a":[[[{"b":[[1]]}]]]})").is_discarded()) << "ordinary nesting still parses";
}

TEST(ArgsParserTest, LargeExportTextIsCheckedWithoutAJsonValuePerByte)
{
    platform::fake::FakePlatform fakes;
    Dispatcher dispatcher;
    registerCommandTable(dispatcher, fakes.view());
    std::string text = R"({"name":"gross.json","data":[)";
    // Each element takes two characters, and two more leave room for the end of the text, so this
    // large string is allocated once.
    text.reserve(text.size() + 2 * (files::maxExportBytes + 1) + 2);
    // The loop includes the limit itself, so the array has one byte more than allowed. With a
    // limit of 3 it would write "7,7,7,7,", and the last comma is then overwritten by the closing
    // bracket.
    for (std::size_t i = 0; i <= files::maxExportBytes; ++i)
        text += "7,";
    text.back() = ']';
    text += '}';
    Reply over = dispatcher.invokeAndWait("save_export", text);
    EXPECT_EQ(over.value, Json("Die Datei ist zu groß."));
    // The size is checked before the save dialog, so the user is not asked for a place for a file
    // that cannot be written.
    EXPECT_TRUE(fakes.fileDialogs.saves().empty());
}

} // namespace
} // namespace vn

namespace vn {
namespace {

// An object whose only member is "$bytes" with well-formed Base64 is replaced by its bytes. "d"
// has a character outside the alphabet, "f" has padding in the middle, and "e" has a second member
// and unpadded text, so these three stay objects.
TEST(ArgsParserTest, Base64BytesObjectBecomesBinary)
{
    Json args = parseCommandArgs(R"({"a":{"$bytes":"R3LDvMOfZQ=="},"b":{"$bytes":"AP8="},"c":{"$bytes":""},)"
                                 R"("d":{"$bytes":"R3L*"},"e":{"$bytes":"AP8","x":1},"f":{"$bytes":"AA=A"}})");
    ASSERT_FALSE(args.is_discarded());
    const std::vector<std::uint8_t>& a = args["a"].get_binary();
    // Seven bytes for five letters, since ü and ß take two each in UTF-8. The comparison needs
    // this source file to be compiled as UTF-8.
    EXPECT_EQ(std::string(a.begin(), a.end()), "Grüße");
    const std::vector<std::uint8_t>& b = args["b"].get_binary();
    EXPECT_EQ(b, (std::vector<std::uint8_t>{0, 255}));
    EXPECT_TRUE(args["c"].is_binary());
    EXPECT_TRUE(args["d"].is_object()) << "malformed Base64 stays an object and fails the type check";
    EXPECT_TRUE(args["e"].is_object());
    EXPECT_TRUE(args["f"].is_object());
}

} // namespace
} // namespace vn
