/*
 * Builds the GTK window around a WebKit view that shows the embedded front end, and takes it down
 * again in an orderly way. One heap-allocated State is the user data of the signal handlers: page
 * requests are served from the asset table on worker threads, script messages go to the dispatcher
 * or the system's opener, and navigations pass the link policy. A web process that ends is
 * restarted a limited number of times before a retry box replaces the page. Handlers, scheme and
 * scripts must be in place before the first load, and State must outlive them.
 */
#include "app/MainWindow.h"

#include "app/LinkPolicy.h"
#include "app/SizeRule.h"
#include "assets/AppConfig.h"
#include "assets/Serve.h"
#include "embedded/bridge_js.h"
#include "embedded/icon_png.h"
#include "embedded/links_js.h"
#include "embedded/navigation_js.h"
#include "embedded/restarted_js.h"
#include "platform/linux/ChildProcesses.h"
#include "platform/linux/MainLoop.h"

#include <filesystem>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vn::app {

namespace {

// The signal names connected in createMainWindow spell out these two channel names again, so a
// change here must be made there as well.
constexpr const char* commandChannel = "vellanorda";
constexpr const char* openChannel = "vellanordaOpen";

template<typename T>
struct GObjectDeleter {
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
// Takes over a reference that the caller already holds and adds none, which fits functions that
// return a new object.
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

std::string jsonOfReply(const Reply& reply)
{
    Json wrapped{{"ok", reply.ok}, {"value", reply.value}};
    // Text that is not valid UTF-8 gets replacement characters; the default handling would throw
    // and the page would get no reply. The -1 keeps the JSON on one line.
    return wrapped.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

// Signal handlers and the scheme handler hold the plain address of this object, so it must not
// move in memory. Handing on the unique_ptr that owns it is fine.
struct MainWindow::State {
    const AppContext* context;
    Dispatcher* dispatcher;
    platform::Platform platform;
    platform::gtk::DialogOwner* owner;
    WindowOptions options;
    GObjectPtr<WebKitWebContext> webContext;
    GObjectPtr<WebKitUserContentManager> contentManager;
    // Window and view are plain pointers because GTK's widget tree owns them. The window's
    // "destroy" handler sets this one back to null.
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::string webDataDir = {}; // empty for a throw-away store
    // Restarts of the page after its web process ended: when the last began, how many in a row
    // ended again soon after, whether the reload in progress is one, and the box shown instead of
    // the page once they keep failing.
    gint64 lastRestartAt = 0;
    int quickFailures = 0;
    bool restarting = false;
    GtkWidget* failedBox = nullptr;

    bool pageIsTrusted() const
    {
        // There is no address before the first load; that counts as not trusted.
        const char* uri = webkit_web_view_get_uri(view);
        return uri && isTrustedPage(uri, options.devUrl);
    }
};

namespace {

// Answers the request exactly once, with an error or with the body, and releases the references
// made here. WebKit keeps its own for as long as it reads.
void finishRequest(WebKitURISchemeRequest* request, Result<assets::Response> response)
{
    if (!response) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, response.error().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // Moving the body to the heap avoids copying a large asset. The bytes object owns the vector
    // and deletes it after the last reader is done. Only the body is moved out, so the content
    // type can still be read below.
    auto* body = new std::vector<std::uint8_t>(std::move(response.value().body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
        [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(reply, 200, "OK");
    webkit_uri_scheme_response_set_content_type(reply, response.value().contentType.c_str());
    // The header set replaces the response's headers, so it carries the content type too.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& header : assets::responseHeaders(response.value()))
        soup_message_headers_append(headers, header.name.c_str(), header.value.c_str());
    webkit_uri_scheme_response_set_http_headers(reply, headers);
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Carries one request to a worker thread and back. It owns a copy of the path, and its response
// starts as a failure, so a job that was not filled in would be reported as an error.
struct ServeJob {
    const assets::AssetTable* assets;
    std::string path;
    Result<assets::Response> response = fail("not served");
};

// Unpacking a large script takes a millisecond or more: it runs on GIO's worker threads,
// side by side, while the main loop answers the page's other requests. The request is
// finished back on the main thread.
void serveScheme(WebKitURISchemeRequest* request, gpointer data)
{
    auto* state = static_cast<MainWindow::State*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // The slash at the end matters: without it, a host whose name merely begins with the app's
    // host would match too.
    std::string expectedPrefix = std::string(config::origin) + "/";
    if (!uri || !std::string_view(uri).starts_with(expectedPrefix)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    // This callback runs on the thread that created the task, here the main one. The task holds a
    // reference to the request, its source object, so the request is still alive by then.
    GTask* task = g_task_new(request, nullptr, +[](GObject* source, GAsyncResult* result, gpointer) {
        auto* job = static_cast<ServeJob*>(g_task_get_task_data(G_TASK(result)));
        finishRequest(WEBKIT_URI_SCHEME_REQUEST(source), std::move(job->response));
    }, nullptr);
    // The job must be attached before the thread starts, since the worker gets it from the task.
    // The task deletes it when it is itself freed.
    g_task_set_task_data(task, new ServeJob{state->context->assets, path ? path : "/"},
        [](gpointer job) { delete static_cast<ServeJob*>(job); });
    // The worker touches only the job and the asset table and leaves WebKit's objects to the main
    // thread. Returning a value is what triggers the callback above.
    g_task_run_in_thread(task, +[](GTask* task, gpointer, gpointer data, GCancellable*) {
        auto* job = static_cast<ServeJob*>(data);
        job->response = assets::serveRequest(*job->assets, job->path);
        g_task_return_boolean(task, TRUE);
    });
    // The running task keeps its own reference, so this one can go at once.
    g_object_unref(task);
}

// Gives no value for something that is not an object, for a missing property and for one of
// another type.
std::optional<std::string> stringProperty(JSCValue* object, const char* name)
{
    if (!jsc_value_is_object(object))
        return std::nullopt;
    JSCValue* property = jsc_value_object_get_property(object, name);
    std::optional<std::string> text;
    // The type is tested first because the conversion would turn other values into text as well:
    // the number 5 would pass as "5".
    if (property && jsc_value_is_string(property)) {
        char* chars = jsc_value_to_string(property);
        if (chars)
            text = chars;
        g_free(chars);
    }
    if (property)
        g_object_unref(property);
    return text;
}

// Handles a call from the page that expects an answer. The answer may come long after this
// function has returned, so the reply and the script context are both given an extra reference
// first. Returning TRUE tells WebKit that the reply is taken care of.
gboolean onCommand(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* state = static_cast<MainWindow::State*>(data);
    webkit_script_message_reply_ref(reply);
    // The reply value is made in the calling page's context.
    auto* jsContext = static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value)));
    // Must be called exactly once for each message: it gives back the two references taken above.
    // A second call would release them twice, and without a call the page would go on waiting.
    auto respond = [reply, jsContext](Reply answer) {
        // The JSON text is made right here, and only that text and the two references travel to
        // the main loop, where the script value is created.
        std::string json = jsonOfReply(answer);
        platform::gtk::postToMain([reply, jsContext, json = std::move(json)] {
            // Sent as JSON text: the page parses it, which keeps the reply's key order.
            JSCValue* result = jsc_value_new_string(jsContext, json.c_str());
            webkit_script_message_reply_return_value(reply, result);
            g_object_unref(result);
            g_object_unref(jsContext);
            webkit_script_message_reply_unref(reply);
        });
    };

    // Checked anew for each message against the address the view shows at that moment. A refused
    // call is still answered, so the page gets an error and does not hang.
    if (!state->pageIsTrusted()) {
        respond(Reply{false, Json("Befehle sind nur für die eingebettete Oberfläche erlaubt.")});
        return TRUE;
    }
    // The bridge sends {cmd, args} with both as strings; the arguments are JSON text it made.
    auto name = stringProperty(value, "cmd");
    auto args = stringProperty(value, "args");
    if (!name || !args) {
        respond(Reply{false, Json("Ungültiger Befehlsaufruf.")});
        return TRUE;
    }
    // The dispatcher receives the responder itself and can answer through it after this function
    // has returned.
    state->dispatcher->invoke(*name, *args, respond);
    return TRUE;
}

// This channel has no reply, so messages from other pages, values that are not strings and
// unsuitable addresses are dropped silently.
void onOpenLink(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    auto* state = static_cast<MainWindow::State*>(data);
    if (!state->pageIsTrusted())
        return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value))
        return;
    char* uri = jsc_value_to_string(value);
    std::string address = uri ? uri : "";
    g_free(uri);
    if (isExternalAddress(address)) {
        auto opened = state->platform.opener.open(address);
        if (!opened)
            g_warning("could not open %s: %s", address.c_str(), opened.error().c_str());
    }
}

// Keeps the window on the app: a navigation elsewhere is refused, and an external address goes
// to the system's default handler, as links meant for a new window do.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    // For other kinds of decision FALSE leaves the choice to WebKit's default.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    auto* state = static_cast<MainWindow::State*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string address = uri ? uri : "";
    // Examples: an https address outside the app is opened by the system, and a file address is
    // refused. So is a bare "mailto:", because its seven characters end with the colon and nothing
    // follows it.
    switch (windowNavigation(address, state->options.devUrl)) {
    case Navigation::Allow:
        return FALSE;
    case Navigation::OpenOutside:
        if (auto opened = state->platform.opener.open(address); !opened)
            g_warning("could not open %s: %s", address.c_str(), opened.error().c_str());
        break;
    case Navigation::Refuse:
        break;
    }
    // Reached for external and refused addresses alike, even if opening failed. Ignoring the
    // decision cancels the navigation, and TRUE tells WebKit that it has been made.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Shows the page's alert and confirm as the platform's message boxes, titled with the product name
// and not with the page's address.
gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data)
{
    auto* state = static_cast<MainWindow::State*>(data);
    const std::string title(config::productName);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        state->platform.messageBox.show(title, webkit_script_dialog_get_message(dialog), platform::MessageButtons::Ok);
        return TRUE;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: {
        auto answer = state->platform.messageBox.show(
            title, webkit_script_dialog_get_message(dialog), platform::MessageButtons::OkCancel);
        // Anything but Ok, such as closing the box, counts as a refusal.
        webkit_script_dialog_confirm_set_confirmed(dialog, answer == platform::MessageAnswer::Ok);
        return TRUE;
    }
    default:
        // The remaining kinds, such as prompts, get WebKit's own dialog.
        return FALSE;
    }
}

// A web process that ends again this soon after a restart counts as failing at once; after
// this many such ends in a row the window stops reloading and says so.
constexpr gint64 quickFailureMicros = 10 * G_USEC_PER_SEC;
constexpr int maxQuickFailures = 3;

// Keeps exactly one of the two visible, so that one has the whole content area.
void showFailedBox(MainWindow::State* state, bool show)
{
    gtk_widget_set_visible(GTK_WIDGET(state->view), !show);
    gtk_widget_set_visible(state->failedBox, show);
}

// The page's web process ended (killed, out of memory, a crash in the graphics driver): the view
// would stay frozen on its last frame, so the page is loaded again and tells the user that the
// plan, which lives in the store, is unharmed.
void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto* state = static_cast<MainWindow::State*>(data);
    // An end that the program itself asked for is not a failure and must not cause a reload.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    gint64 now = g_get_monotonic_time();
    // A lastRestartAt of 0 means there was no restart yet, so the first end counts 0 and reloads.
    // If each reload then ends within ten seconds, the count goes 1, 2, 3, and the fourth end
    // shows the box. An end ten seconds or more after the last restart sets the count back to 0.
    state->quickFailures = state->lastRestartAt && now - state->lastRestartAt < quickFailureMicros ? state->quickFailures + 1 : 0;
    g_warning("the web process ended (%s); %s", reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crashed",
        state->quickFailures >= maxQuickFailures ? "it keeps failing, not reloading" : "reloading");
    if (state->quickFailures >= maxQuickFailures) {
        state->restarting = false;
        showFailedBox(state, true);
        return;
    }
    state->lastRestartAt = now;
    // Tells onLoadChanged that the next finished load is a restart and not ordinary navigation.
    state->restarting = true;
    const char* uri = webkit_web_view_get_uri(view);
    // Reloading keeps the user on the same page. Without an address, or with one outside the app,
    // the window goes back to its start address.
    if (uri && state->pageIsTrusted())
        webkit_web_view_reload(view);
    else
        webkit_web_view_load_uri(view, state->options.devUrl.empty() ? config::startUrl.data() : state->options.devUrl.c_str());
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto* state = static_cast<MainWindow::State*>(data);
    if (event != WEBKIT_LOAD_FINISHED || !state->restarting)
        return;
    // Cleared before anything else, so the script runs once for a restart and not on the page
    // loads that follow.
    state->restarting = false;
    if (state->pageIsTrusted()) {
        // The copy ends with a zero byte, which the length -1 in the call below relies on.
        std::string script(embedded::restartedJs);
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

// Shown in place of the page while its web process keeps ending; the button tries once more.
GtkWidget* makeFailedBox(MainWindow::State* state)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), "<span foreground=\"#f1f5f9\" size=\"large\">"
        "Die Ansicht lässt sich gerade nicht starten. Dein Finanzplan ist gespeichert; es ging nichts verloren.\n"
        "The view cannot be started right now. Your plan is stored; nothing was lost.</span>");
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    GtkWidget* retry = gtk_button_new_with_label("Erneut versuchen / Try again");
    gtk_widget_set_halign(retry, GTK_ALIGN_CENTER);
    g_signal_connect(retry, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
        auto* s = static_cast<MainWindow::State*>(data);
        // A click starts a new series, with the time set to now. If the process again ends at
        // once, the count goes straight to 1, so two more automatic reloads follow before the box
        // returns.
        s->quickFailures = 0;
        s->lastRestartAt = g_get_monotonic_time();
        s->restarting = true;
        showFailedBox(s, false);
        webkit_web_view_reload(s->view);
    }), state);
    gtk_container_add(GTK_CONTAINER(box), label);
    gtk_container_add(GTK_CONTAINER(box), retry);
    gtk_widget_show_all(box);
    // The children are shown first and the box is hidden afterwards. The flag then keeps the
    // window's later gtk_widget_show_all from revealing it, and showFailedBox only has to switch
    // the box itself. Set before the call above, the flag would have blocked that one too.
    gtk_widget_set_no_show_all(box, TRUE);
    gtk_widget_hide(box);
    return box;
}

// Hands the driver the window's existing view, so it controls the real window and no second one
// appears.
WebKitWebView* onAutomationCreateView(WebKitAutomationSession*, gpointer data)
{
    return static_cast<MainWindow::State*>(data)->view;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data)
{
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(config::productName).c_str());
    webkit_application_info_set_version(info, 1, 0, 11);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateView), data);
}

// The script runs before the page's own scripts and in the top frame only, so embedded frames do
// not get it. The allow list must end with a null pointer and limits the script to matching
// addresses.
void addScript(WebKitUserContentManager* manager, std::string_view source, const char* const* allowList)
{
    std::string text(source);
    WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

std::optional<Monitor> primaryMonitor()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // Some display systems name no primary monitor. The size rule then receives an empty value and
    // has to decide without one.
    if (!monitor)
        return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    // At scale 2 a logical work area of 1280 by 700 becomes 2560 by 1400.
    int scale = gdk_monitor_get_scale_factor(monitor);
    // GDK reports the work area in logical pixels; the rule starts from physical ones.
    return Monitor{static_cast<double>(area.width) * scale, static_cast<double>(area.height) * scale,
        static_cast<double>(scale)};
}

// Returns null if the image cannot be decoded; otherwise the caller owns the result. The stream
// needs no free function because the bytes are part of the program.
GdkPixbuf* applicationIcon()
{
    GInputStream* stream = g_memory_input_stream_new_from_data(embedded::iconPng, sizeof embedded::iconPng, nullptr);
    GdkPixbuf* icon = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
    g_object_unref(stream);
    return icon;
}

} // namespace

MainWindow::MainWindow(std::unique_ptr<State> state) : m_state(std::move(state)) {}

WebKitWebView* MainWindow::webView() const { return m_state->view; }

MainWindow::~MainWindow()
{
    // If the user has already closed the window, its "destroy" handler has set the pointer to null
    // and nothing is left to do. Otherwise the owner is cleared first, so no dialog can attach to
    // a window that is going away. State still exists while the handlers run, as members are
    // destroyed after this body.
    if (m_state && m_state->window) {
        m_state->owner->set(nullptr);
        gtk_widget_destroy(m_state->window);
    }
}

namespace {

// Runs the main loop until `done` holds or `deadline` passes.
template<typename Done>
bool runUntil(Done done, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // Works through all pending events without blocking, since the awaited condition usually
        // changes through one of them.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        // Tested before the deadline, so events are handled and the condition is checked once even
        // if the time has already run out.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The pause of 10 ms keeps the wait from using a whole processor core.
        g_usleep(10000);
    }
}

// Searches all subfolders for SQLite's write-ahead logs, recognised by their ending "-wal". An
// error ends the search as if there were none, which covers a folder that does not exist and files
// that vanish during the walk.
bool holdsWriteAheadLog(const std::string& folder)
{
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().filename().string().ends_with("-wal"))
            return true;
    }
    return false;
}

} // namespace

// Closes the window and then waits for the engine to finish writing. The order matters: attach the
// spare store, destroy the window, wait for the logs to go, release the spare store, wait for the
// processes. A failed wait only logs a warning.
void closeMainWindow(std::unique_ptr<MainWindow> window, std::chrono::milliseconds limit)
{
    // One deadline covers all the waits together, so time spent on one is missing from the next.
    auto deadline = std::chrono::steady_clock::now() + limit;
    // Copied now, because State is gone once the window is reset. It is empty for a throw-away
    // store, and then the steps that concern logs are skipped.
    std::string dataDir = window->m_state->webDataDir;
    // The engine's storage process serves every store and ends as soon as none is left, which
    // can be before it has closed the databases of the session being ended. A second, empty
    // store attached to it keeps it running until the write-ahead logs are gone.
    GObjectPtr<WebKitWebsiteDataManager> spare;
    if (!dataDir.empty()) {
        spare.reset(webkit_website_data_manager_new_ephemeral());
        bool attached = false;
        // The cookies are of no interest and are freed unread. The request is made because it has
        // to reach the engine's process, which attaches the spare store to it.
        webkit_website_data_manager_fetch(spare.get(), WEBKIT_WEBSITE_DATA_COOKIES, nullptr,
            +[](GObject* manager, GAsyncResult* result, gpointer data) {
                GList* found = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, nullptr);
                g_list_free_full(found, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
                *static_cast<bool*>(data) = true;
            },
            &attached);
        runUntil([&] { return attached; }, deadline);
    }
    window.reset();
    if (!dataDir.empty() && !runUntil([&] { return !holdsWriteAheadLog(dataDir); }, deadline))
        g_warning("the web engine left write-ahead logs in %s", dataDir.c_str());
    // Must come before the last wait: the spare store would otherwise keep the very process
    // running that is being waited for.
    spare.reset();
    if (!runUntil([] { return !platform::gtk::childProcessesRunning(); }, deadline))
        g_warning("the web engine's processes did not end in time");
}

Result<std::unique_ptr<MainWindow>> createMainWindow(const AppContext& context, Dispatcher& dispatcher,
    const platform::Platform& platform, platform::gtk::DialogOwner& owner, const WindowOptions& options,
    StartFailure& failure)
{
    // Errors up to the creation of the GTK window count as application failures; only that one
    // step changes this to Setup. On an early return the local State releases what has been
    // created so far.
    failure = StartFailure::Application;
    // Made before anything is registered, because its address goes into each handler below.
    auto state = std::unique_ptr<MainWindow::State>(
        new MainWindow::State{&context, &dispatcher, platform, &owner, options, nullptr, nullptr});
    const bool automation = options.automation == Automation::On;

    // A test run without a folder keeps nothing on disk. webDataDir then stays empty, which
    // closeMainWindow takes as having no logs to wait for.
    if (automation && options.dataDir.empty()) {
        state->webContext.reset(webkit_web_context_new_ephemeral());
    } else {
        // The same layout below a test's folder as below the user's data and cache folders.
        const std::string identifier(config::identifier);
        std::string dataDir = options.dataDir.empty() ? std::string(g_get_user_data_dir()) + "/" + identifier + "/webview"
                                                      : options.dataDir + "/webview";
        std::string cacheDir = options.dataDir.empty() ? std::string(g_get_user_cache_dir()) + "/" + identifier
                                                       : options.dataDir + "/cache";
        // The context takes its own reference to the manager, so this one may end with the block.
        GObjectPtr<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
            WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", dataDir.c_str(), "base-cache-directory",
            cacheDir.c_str(), nullptr)));
        state->webContext.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
        state->webDataDir = dataDir;
    }
    if (!state->webContext)
        return fail("the web context could not be created");
    WebKitWebContext* webContext = state->webContext.get();
    // The scheme has to be known before the first load further down, which in normal builds uses
    // it.
    webkit_web_context_register_uri_scheme(webContext, std::string(config::scheme).c_str(), serveScheme, state.get(), nullptr);
    // Lets the embedded pages use the web features that are reserved for secure contexts.
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(webContext), std::string(config::scheme).c_str());

    if (automation) {
        webkit_web_context_set_automation_allowed(webContext, TRUE);
        g_signal_connect(webContext, "automation-started", G_CALLBACK(onAutomationStarted), state.get());
    }

    state->contentManager.reset(webkit_user_content_manager_new());
    WebKitUserContentManager* manager = state->contentManager.get();
    std::string appPattern = std::string(config::origin) + "/*";
    std::string devPattern = options.devUrl.empty() ? std::string() : options.devUrl + "*";
    // Without a development address the second entry is null and already ends the list, so only
    // the app's own pages match.
    const char* allowList[] = {appPattern.c_str(), devPattern.empty() ? nullptr : devPattern.c_str(), nullptr};
    addScript(manager, embedded::bridgeJs, allowList);
    addScript(manager, embedded::navigationJs, allowList);
    addScript(manager, embedded::linksJs, allowList);
    // Both channels are registered before the load begins, so scripts that run at document start
    // already find them.
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, commandChannel, nullptr))
        return fail("the command channel could not be registered");
    if (!webkit_user_content_manager_register_script_message_handler(manager, openChannel))
        return fail("the link channel could not be registered");
    g_signal_connect(manager, "script-message-with-reply-received::vellanorda", G_CALLBACK(onCommand), state.get());
    g_signal_connect(manager, "script-message-received::vellanordaOpen", G_CALLBACK(onOpenLink), state.get());

    // Context, content manager and the automation flag can only be given at construction, so they
    // must be ready by now.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext, "user-content-manager",
        manager, "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    if (!view)
        return fail("the web view could not be created");
    state->view = WEBKIT_WEB_VIEW(view);
    // The same colour as #090b0e in the window's style below (9, 11, 14), so no lighter area
    // flashes up before the page has painted.
    GdkRGBA background{9 / 255.0, 11 / 255.0, 14 / 255.0, 1.0};
    webkit_web_view_set_background_color(state->view, &background);
    WebKitSettings* settings = webkit_web_view_get_settings(state->view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // A page kept for going back keeps its unfinished IndexedDB transactions, which hold up every
    // later page's reads of the plan.
    webkit_settings_set_enable_page_cache(settings, FALSE);
    // All of the view's handlers are connected before the load starts, so its first navigation
    // already passes the link policy.
    g_signal_connect(view, "script-dialog", G_CALLBACK(onScriptDialog), state.get());
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), state.get());
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), state.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), state.get());
    // The load starts the web process, which then starts up while the rest of the window is made.
    webkit_web_view_load_uri(state->view, options.devUrl.empty() ? config::startUrl.data() : options.devUrl.c_str());

    WindowSize size = mainWindowSize(primaryMonitor());
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window) {
        failure = StartFailure::Setup;
        return fail("the window could not be created");
    }
    state->window = window;
    gtk_widget_set_name(window, "main");
    gtk_window_set_role(GTK_WINDOW(window), "main");
    gtk_window_set_title(GTK_WINDOW(window), std::string(config::productName).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), size.width, size.height);
    GdkGeometry hints{};
    hints.min_width = minimumWindowSize.width;
    hints.min_height = minimumWindowSize.height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (GdkPixbuf* icon = applicationIcon()) {
        gtk_window_set_icon(GTK_WINDOW(window), icon);
        g_object_unref(icon);
    }
    GtkCssProvider* css = gtk_css_provider_new();
    // The selector works through the widget name "main" set above; renaming the window would lose
    // the background.
    gtk_css_provider_load_from_data(css, "window#main { background-color: #090b0e; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(content), view, TRUE, TRUE, 0);
    // The box shares the content area with the view and starts hidden. Both are packed to expand,
    // so whichever is visible fills the window.
    state->failedBox = makeFailedBox(state.get());
    gtk_box_pack_start(GTK_BOX(content), state->failedBox, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), content);
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);

    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // Runs for a close by the user as well as for one from the destructor. Setting the pointer to
    // null is what stops the destructor from destroying the window a second time.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* s = static_cast<MainWindow::State*>(data);
        s->window = nullptr;
        s->owner->set(nullptr);
    }), state.get());
    owner.set(GTK_WINDOW(window));
    gtk_widget_show_all(window);
    // Only the owning pointer moves; State stays at its address, so the handlers registered above
    // remain valid. The caller must keep the result for as long as the window is in use.
    return std::unique_ptr<MainWindow>(new MainWindow(std::move(state)));
}

} // namespace vn::app
