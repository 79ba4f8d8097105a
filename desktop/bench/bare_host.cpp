// A bare WebKitGTK host for the benchmarks: one window whose app:// scheme serves the static
// export from a folder (with the desktop's path fallbacks), drivable by WebKitWebDriver. Nothing
// else of the desktop host: no policy, bridge, scripts or commands. Usage: bare_host <export>
// [--automation]
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtk/gtk.h>
#include <iterator>
#include <string>
#include <webkit2/webkit2.h>

namespace {

// Set once in main before the main loop starts and only read by serve afterwards.
std::filesystem::path root;

std::string contentType(const std::filesystem::path& file)
{
    static const std::pair<const char*, const char*> types[] = {{".html", "text/html"}, {".js", "text/javascript"},
        {".mjs", "text/javascript"}, {".css", "text/css"}, {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"}, {".woff2", "font/woff2"}, {".txt", "text/plain"}, {".wasm", "application/wasm"}};
    // The comparison is exact and looks at the last extension only, so "app.min.js" matches ".js"
    // while "A.PNG" falls through to the generic type.
    for (const auto& [extension, type] : types)
        if (file.extension() == extension)
            return type;
    return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer)
{
    std::string path = webkit_uri_scheme_request_get_path(request);
    // "/dashboard/" becomes "/dashboard", so that appending ".html" gives a file name. The lone
    // "/" is kept because the loop below cuts off one leading character.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // The first candidate that is a regular file wins. For "/dashboard" these are dashboard,
    // dashboard.html, dashboard/index.html and last the top index.html; a folder named dashboard
    // does not stop the search.
    std::filesystem::path file;
    for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
        // The leading slash has to go: joining a folder with an absolute path would discard the
        // folder.
        file = root / candidate.substr(1);
        if (std::filesystem::is_regular_file(file))
            break;
    }
    std::ifstream in(file, std::ios::binary);
    auto* bytes = new std::string(std::istreambuf_iterator<char>(in), {});
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes->data(), static_cast<gssize>(bytes->size()), nullptr);
    // The memory stream does not copy the bytes. Tying the string to the stream as object data
    // keeps it alive until the last reference to the stream is dropped, which can be after this
    // function returns.
    g_object_set_data_full(G_OBJECT(stream), "bytes", bytes, [](gpointer b) { delete static_cast<std::string*>(b); });
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes->size()));
    webkit_uri_scheme_response_set_content_type(response, contentType(file).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    root = argv[1];
    bool automation = argc > 2 && std::strcmp(argv[2], "--automation") == 0;
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, "app", serve, nullptr, nullptr);
    // Pages on a custom scheme otherwise lack the web features that browsers keep for secure
    // contexts.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "app");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
    // Both properties can be set only while the view is being constructed, so it is made with
    // g_object_new.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation",
        automation ? TRUE : FALSE, nullptr));
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        // The view travels as user data through both handlers: when a session starts, it is given
        // a handler that answers a request for a view with this existing one.
        g_signal_connect(context, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
            g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer v) {
                return static_cast<WebKitWebView*>(v);
            }), data);
        }), view);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    // serve looks only at the path, here "/dashboard/"; the host part plays no role in finding the
    // file.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://main/dashboard/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
