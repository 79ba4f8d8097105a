#pragma once

#include "platform/FileDialogs.h"
#include "platform/MessageBox.h"
#include "platform/Notifier.h"
#include "platform/Opener.h"
#include "platform/PageEvents.h"

#include <atomic>
#include <string>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace vn::platform::gtk {

// Dialogs are made transient for the window set here (may stay null before the window exists).
class DialogOwner {
public:
    void set(GtkWindow* window) { m_window.store(window); }
    GtkWindow* get() const { return m_window.load(); }

private:
    std::atomic<GtkWindow*> m_window{nullptr};
};

class GtkMessageBox final : public MessageBox {
public:
    explicit GtkMessageBox(const DialogOwner& owner) : m_owner(owner) {}
    MessageAnswer show(const std::string& title, const std::string& message, MessageButtons buttons) override;

private:
    const DialogOwner& m_owner;
};

class GtkFileDialogs final : public FileDialogs {
public:
    explicit GtkFileDialogs(const DialogOwner& owner) : m_owner(owner) {}
    DialogResult save(const SaveDialogOptions& options) override;
    DialogResult open(const OpenDialogOptions& options) override;

private:
    const DialogOwner& m_owner;
};

class LibnotifyNotifier final : public Notifier {
public:
    explicit LibnotifyNotifier(std::string appName);
    ~LibnotifyNotifier() override;
    Result<void> show(const std::string& title, const std::string& body) override;

private:
    std::string m_appName;
};

class GioOpener final : public Opener {
public:
    Result<void> open(const std::string& uri) override;
};

// Events for the page of the web view set here (dropped while none is set or the view shows
// anything but the embedded front end).
class WebViewEvents final : public PageEvents {
public:
    // On the GTK thread.
    void attach(WebKitWebView* view) { m_view.store(view); }
    void post(std::string_view name, std::string detailJson) override;

private:
    std::atomic<WebKitWebView*> m_view{nullptr};
};

} // namespace vn::platform::gtk
