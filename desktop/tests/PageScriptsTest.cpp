// The injected page scripts, run in a bare JavaScript context with a small stand-in for the DOM:
// no window, no display.
#include "embedded/links_js.h"
#include "embedded/navigation_js.h"
#include "embedded/restarted_js.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>
#include <string>

namespace vn {
namespace {

// Just enough of a page for the scripts: listeners, elements with closest(), one optional dialog,
// links by href, location, and a recording of what the scripts did.
constexpr const char* fakePage = R"js(
var log = [];
var listeners = [];
var page = { dialog: false, links: [], base: null };
class Element {
  constructor(props) { Object.assign(this, props); }
  closest(selector) {
    for (let e = this; e; e = e.parent) {
      if (selector.startsWith('input') && e.editable) return e;
      if (selector === 'a[href]' && e.tag === 'a' && e.href !== undefined) return e;
    }
    return null;
  }
  getAttribute(name) { return this[name] === undefined ? null : this[name]; }
  click() { log.push('click ' + this.href); }
}
var document = {
  baseURI: 'app://main/payments/',
  addEventListener(type, listener) { listeners.push([type, listener]); },
  querySelector(selector) {
    if (selector === '[role="dialog"]') return page.dialog ? new Element({}) : null;
    if (selector === 'base[target]') return page.base;
    const link = /^a\[href="(.*)"\]$/.exec(selector);
    if (link) return page.links.includes(link[1]) ? new Element({ tag: 'a', href: link[1] }) : null;
    throw new Error('unexpected selector ' + selector);
  },
};
class URL {
  constructor(href, base) {
    this.href = /^[a-z][a-z0-9+.-]*:/i.test(href) ? href : href.startsWith('/') ? 'app://main' + href : base + href;
    this.protocol = this.href.slice(0, this.href.indexOf(':') + 1).toLowerCase();
  }
}
var location = { pathname: '/payments/', assign(route) { log.push('assign ' + route); } };
var window = {
  addEventListener(type, listener) { listeners.push([type, listener]); },
  webkit: { messageHandlers: { vellanordaOpen: { postMessage(uri) { log.push('open ' + uri); } } } },
};
function fire(type, props) {
  let prevented = !!props.defaultPrevented;
  const event = Object.assign({ altKey: false, ctrlKey: false, metaKey: false, shiftKey: false, repeat: false,
    button: 0, target: new Element({}) }, props, { preventDefault() { prevented = true; } });
  Object.defineProperty(event, 'defaultPrevented', { get: () => prevented });
  for (const [t, listener] of listeners) if (t === type) listener(event);
  return JSON.stringify({ log, prevented });
}
)js";

// One JavaScript context holding the fake page and the script under test. Globals such as page,
// log and listeners survive from one evaluate() to the next, which lets a case load the script,
// change the page and fire an event in separate steps.
class PageScript {
public:
    explicit PageScript(std::string_view script) : m_context(jsc_context_new())
    {
        // The fake page goes first: the script runs as soon as it is evaluated and has to find
        // document and window already there. Listeners it adds are collected in the page's
        // listeners array for fire() to call.
        evaluate(fakePage);
        evaluate(std::string(script));
    }
    ~PageScript() { g_object_unref(m_context); }

    // Runs code and keeps its completion value in m_last if that is a string. A thrown exception
    // is reported as a test failure without ending the test, so this can also be called from the
    // constructor.
    void evaluate(const std::string& code)
    {
        JSCValue* value = jsc_context_evaluate(m_context, code.c_str(), static_cast<gssize>(code.size()));
        // Cleared first, so that code which throws or yields something other than a string leaves
        // "" and not the previous result.
        m_last.clear();
        if (JSCException* exception = jsc_context_get_exception(m_context)) {
            // The message belongs to the exception, so it is read before the exception is cleared.
            // Only the first 120 bytes of the code are printed, because a whole page script would
            // bury the message.
            ADD_FAILURE() << jsc_exception_get_message(exception) << " in " << code.substr(0, 120);
            // The context keeps its exception until cleared; otherwise the next evaluate() would
            // report this one again.
            jsc_context_clear_exception(m_context);
        } else if (jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            m_last = text;
            // jsc_value_to_string hands over a newly allocated string, hence the copy into m_last
            // and the g_free.
            g_free(text);
        }
        // The evaluation result is an owned reference even when it is just undefined, so it is
        // released on every path.
        g_object_unref(value);
    }
    const std::string& last() const { return m_last; }

private:
    // Owned; the destructor drops the reference.
    JSCContext* m_context;
    std::string m_last;
};

struct EventCase {
    const char* label;
    const char* setup; // JavaScript run before the event
    // Written as the inside of an object literal, without the braces. These properties override
    // the defaults in fire(): no modifier keys, no repeat, button 0 and a plain element as target.
    const char* event; // properties of the event
    // Compared as text with the JSON from fire(), so the order of the keys, log before prevented,
    // is part of the expectation.
    const char* expected;
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.label; }

// Turns a label into a legal GoogleTest name: "Alt+4" becomes "Alt_4". Labels in one table must
// still differ after this replacement, as duplicate names are rejected.
std::string caseName(const ::testing::TestParamInfo<EventCase>& info)
{
    std::string name = info.param.label;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Loads `source`, runs the case's setup, fires one event of `type` and returns what the page recorded.
std::string fireCase(std::string_view source, const char* type, const EventCase& c)
{
    PageScript script(source);
    // The setup runs after the script has loaded, so a case such as location.pathname =
    // '/dashboard/' only works if the script looks at the page when the event arrives, not when it
    // is loaded.
    script.evaluate(c.setup);
    // For the first navigation case this builds fire('keydown', {altKey: true, code: 'Digit1'}),
    // whose JSON result becomes last().
    script.evaluate(std::string("fire('") + type + "', {" + c.event + "})");
    return script.last();
}

class NavigationScriptTest : public ::testing::TestWithParam<EventCase> {};

// Digits 1 to 3 stand for /dashboard/, /future/ and /scenarios/. If the page has a link with that
// href it is clicked, otherwise location.assign loads the route. In both cases the key's default
// action is prevented; in every case where the shortcut does not apply it must be left alone.
TEST_P(NavigationScriptTest, AltDigitGoesToItsRoute)
{
    EXPECT_EQ(fireCase(embedded::navigationJs, "keydown", GetParam()), GetParam().expected);
}

// The toString case guards the lookup from key code to route: a plain object also answers to
// inherited names, so an unchecked lookup would find a function there. The two editable cases
// differ in where the editable element is, on the target itself or around it, which requires a
// search through the ancestors.
INSTANTIATE_TEST_SUITE_P(Table, NavigationScriptTest,
    ::testing::Values(
        EventCase{"sidebar link clicked", "page.links = ['/dashboard/']", "altKey: true, code: 'Digit1'",
            R"({"log":["click /dashboard/"],"prevented":true})"},
        EventCase{"full load without a link", "", "altKey: true, code: 'Digit2'",
            R"({"log":["assign /future/"],"prevented":true})"},
        EventCase{"scenarios", "page.links = ['/scenarios/']", "altKey: true, code: 'Digit3'",
            R"({"log":["click /scenarios/"],"prevented":true})"},
        EventCase{"already on the page", "location.pathname = '/dashboard/'", "altKey: true, code: 'Digit1'",
            R"({"log":[],"prevented":false})"},
        EventCase{"Alt+Shift", "", "altKey: true, shiftKey: true, code: 'Digit1'", R"({"log":[],"prevented":false})"},
        EventCase{"Ctrl+Alt", "", "altKey: true, ctrlKey: true, code: 'Digit1'", R"({"log":[],"prevented":false})"},
        EventCase{"Meta+Alt", "", "altKey: true, metaKey: true, code: 'Digit1'", R"({"log":[],"prevented":false})"},
        EventCase{"held down", "", "altKey: true, repeat: true, code: 'Digit2'", R"({"log":[],"prevented":false})"},
        EventCase{"Alt+4", "", "altKey: true, code: 'Digit4'", R"({"log":[],"prevented":false})"},
        EventCase{"no Alt", "", "code: 'Digit1'", R"({"log":[],"prevented":false})"},
        EventCase{"inherited property name", "", "altKey: true, code: 'toString'", R"({"log":[],"prevented":false})"},
        EventCase{"typing in a field", "", "altKey: true, code: 'Digit2', target: new Element({ editable: true })",
            R"({"log":[],"prevented":false})"},
        EventCase{"inside an editable element", "",
            "altKey: true, code: 'Digit2', target: new Element({ parent: new Element({ editable: true }) })",
            R"({"log":[],"prevented":false})"},
        EventCase{"dialog open", "page.dialog = true", "altKey: true, code: 'Digit3'", R"({"log":[],"prevented":false})"}),
    caseName);

class LinkScriptTest : public ::testing::TestWithParam<EventCase> {};

TEST_P(LinkScriptTest, NewWindowLinksGoToTheSystem)
{
    EXPECT_EQ(fireCase(embedded::linksJs, "click", GetParam()), GetParam().expected);
}

// Joins string literals at compile time, so both arguments must be literals and a non-empty extra
// starts with its own comma. The result is a literal too, which matters because EventCase stores
// bare pointers: text built in a temporary std::string would be gone before the test runs.
#define LINK(href, extra) "target: new Element({ tag: 'a', href: '" href "'" extra " })"

// In the "handled by the page" case prevented is true because the event arrives that way; the
// empty log is what shows that the script kept out.
INSTANTIATE_TEST_SUITE_P(Table, LinkScriptTest,
    ::testing::Values(
        EventCase{"target _blank", "", LINK("https://example.org/a?b=1", ", target: '_blank'"),
            R"({"log":["open https://example.org/a?b=1"],"prevented":true})"},
        EventCase{"base target", "page.base = new Element({ target: '_blank' })", LINK("http://example.org/", ""),
            R"({"log":["open http://example.org/"],"prevented":true})"},
        EventCase{"Ctrl held", "", "ctrlKey: true, " LINK("mailto:kuendigung@example.org", ""),
            R"({"log":["open mailto:kuendigung@example.org"],"prevented":true})"},
        EventCase{"Shift held", "", "shiftKey: true, " LINK("tel:+4930123", ""),
            R"({"log":["open tel:+4930123"],"prevented":true})"},
        EventCase{"inner element of the link", "",
            "target: new Element({ parent: new Element({ tag: 'a', href: 'https://example.org/', target: '_blank' }) })",
            R"({"log":["open https://example.org/"],"prevented":true})"},
        EventCase{"plain click stays in the page", "", LINK("https://example.org/", ""),
            R"({"log":[],"prevented":false})"},
        EventCase{"Meta held", "", "metaKey: true, " LINK("https://example.org/", ", target: '_blank'"),
            R"({"log":[],"prevented":false})"},
        EventCase{"Alt held", "", "altKey: true, " LINK("https://example.org/", ", target: '_blank'"),
            R"({"log":[],"prevented":false})"},
        EventCase{"middle button", "", "button: 1, " LINK("https://example.org/", ", target: '_blank'"),
            R"({"log":[],"prevented":false})"},
        EventCase{"handled by the page", "", "defaultPrevented: true, " LINK("https://example.org/", ", target: '_blank'"),
            R"({"log":[],"prevented":true})"},
        EventCase{"own page in a new window", "", LINK("/future/", ", target: '_blank'"),
            R"({"log":[],"prevented":false})"},
        EventCase{"script address", "", LINK("javascript:alert(1)", ", target: '_blank'"),
            R"({"log":[],"prevented":false})"},
        EventCase{"file address", "", "ctrlKey: true, " LINK("file:///etc/passwd", ""),
            R"({"log":[],"prevented":false})"}),
    caseName);

// The notice after the host reloaded the page speaks the app's language, German unless it is English.
TEST(RestartedScriptTest, NoticeInTheAppLanguage)
{
    // The first string is a JavaScript expression that localStorage.getItem evaluates, the second
    // the notice's texts and attributes joined with "|". German is expected both when nothing is
    // stored and when reading the storage throws.
    const std::pair<const char*, const char*> cases[] = {
        {"'en'", "The view was restarted|It had stopped unexpectedly. Nothing was lost: your plan is stored on this "
                 "computer.|Close|status|en"},
        {"null", "Die Ansicht wurde neu gestartet|Sie war unerwartet beendet worden. Es ging nichts verloren: Dein "
                 "Finanzplan ist auf diesem Computer gespeichert.|Schließen|status|de"},
        {"(() => { throw new Error('blocked'); })()", "Die Ansicht wurde neu gestartet|Sie war unerwartet beendet "
                 "worden. Es ging nichts verloren: Dein Finanzplan ist auf diesem Computer gespeichert.|Schließen|status|de"},
    };
    for (const auto& [stored, expected] : cases) {
        // Starts with the fake page alone, since the restart script needs more DOM than that and
        // must not run before it has been added below.
        PageScript script("");
        // The stored expression becomes the body of an arrow function, so the throwing variant
        // throws when the script calls getItem and not while this setup runs.
        script.evaluate(std::string(R"js(
          class Node {
            constructor(tag) { this.tag = tag; this.children = []; this.style = {}; this.attrs = {}; }
            setAttribute(name, value) { this.attrs[name] = value; }
            append(...nodes) { this.children.push(...nodes); }
            addEventListener() {}
          }
          document.createElement = (tag) => new Node(tag);
          document.getElementById = () => null;
          document.documentElement = new Node('html');
          var localStorage = { getItem: () => )js") + stored + " };");
        script.evaluate(std::string(embedded::restartedJs));
        // Reads the notice by position: the box is the first child of the root element and holds
        // the words, heading then text, followed by the close button. A different structure makes
        // this throw or changes the joined string, and the comparison fails either way.
        script.evaluate(R"js((() => {
          const box = document.documentElement.children[0];
          const [words, close] = box.children;
          return [words.children[0].textContent, words.children[1].textContent, close.textContent, box.attrs.role,
            box.attrs.lang].join('|');
        })())js");
        EXPECT_EQ(script.last(), expected) << stored;
    }
}

} // namespace
} // namespace vn
