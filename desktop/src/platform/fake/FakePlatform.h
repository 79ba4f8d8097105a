/*
 * Lets tests run code that needs platform facilities without showing, opening or replacing
 * anything. The test scripts answers or errors up front, the code under test calls the interfaces,
 * and the test then reads back what was recorded. Each fake guards its script and records with its
 * own mutex, and the reading methods return copies, so a test may look while another thread still
 * calls.
 */
#pragma once

#include "platform/Platform.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Scripted and recording stand-ins for the platform facilities, for tests.
namespace vn::platform::fake {

// Save and open dialogs draw from the same queue, so answers must be pushed in the order in which
// the dialogs will appear, whatever their kind.
class FakeFileDialogs final : public FileDialogs {
public:
    // Answers given in order; when none is left, dialogs are cancelled.
    void pushAnswer(DialogResult answer)
    {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(std::move(answer));
    }

    // The options are recorded even when no answer is left and the dialog counts as cancelled.
    DialogResult save(const SaveDialogOptions& options) override
    {
        std::lock_guard lock(m_mutex);
        m_saves.push_back(options);
        return next();
    }

    DialogResult open(const OpenDialogOptions& options) override
    {
        std::lock_guard lock(m_mutex);
        m_opens.push_back(options);
        return next();
    }

    std::vector<SaveDialogOptions> saves() const
    {
        std::lock_guard lock(m_mutex);
        return m_saves;
    }
    std::vector<OpenDialogOptions> opens() const
    {
        std::lock_guard lock(m_mutex);
        return m_opens;
    }

private:
    // The caller must already hold m_mutex; locking it here again would be undefined, since
    // std::mutex is not recursive.
    DialogResult next()
    {
        if (m_answers.empty())
            return DialogResult::cancelled();
        DialogResult answer = std::move(m_answers.front());
        m_answers.pop_front();
        return answer;
    }

    mutable std::mutex m_mutex;
    std::deque<DialogResult> m_answers;
    std::vector<SaveDialogOptions> m_saves;
    std::vector<OpenDialogOptions> m_opens;
};

// Records the notifications that succeeded; a show that fails through failWith leaves no record.
class RecordingNotifier final : public Notifier {
public:
    struct Shown {
        std::string title;
        std::string body;
    };

    // When set, every show fails with this text.
    void failWith(std::string error)
    {
        std::lock_guard lock(m_mutex);
        // An empty text ends the failing, because show takes an empty m_error as success.
        m_error = std::move(error);
    }

    Result<void> show(const std::string& title, const std::string& body) override
    {
        std::lock_guard lock(m_mutex);
        if (!m_error.empty())
            return fail(m_error);
        m_shown.push_back({title, body});
        return {};
    }

    std::vector<Shown> shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_error;
    std::vector<Shown> m_shown;
};

class FakeMessageBox final : public MessageBox {
public:
    struct Shown {
        std::string title;
        std::string message;
        MessageButtons buttons;
    };

    // The answer holds for every later show until it is replaced; unlike the file dialogs' answers
    // it is not used up.
    void answerWith(MessageAnswer answer)
    {
        std::lock_guard lock(m_mutex);
        m_answer = answer;
    }

    MessageAnswer show(const std::string& title, const std::string& message, MessageButtons buttons) override
    {
        std::lock_guard lock(m_mutex);
        m_shown.push_back({title, message, buttons});
        return m_answer;
    }

    std::vector<Shown> shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

private:
    mutable std::mutex m_mutex;
    // Given when the test sets no answer, whatever buttons were asked for.
    MessageAnswer m_answer = MessageAnswer::Ok;
    std::vector<Shown> m_shown;
};

// Reports success for every URI, even a malformed or empty one.
class RecordingOpener final : public Opener {
public:
    Result<void> open(const std::string& uri) override
    {
        std::lock_guard lock(m_mutex);
        m_opened.push_back(uri);
        return {};
    }

    std::vector<std::string> opened() const
    {
        std::lock_guard lock(m_mutex);
        return m_opened;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
};

// Keeps staged updates in memory and records what was installed instead of replacing anything.
class RecordingInstaller final : public Installer {
public:
    // Has no mutex of its own, so writing to an object must not overlap with installing it.
    class Staged final : public StagedUpdate {
    public:
        Result<void> write(std::string_view bytes) override
        {
            // Appends, so the chunks of a download end up as one string in the order they were
            // written.
            m_bytes.append(bytes);
            return {};
        }
        const std::string& bytes() const { return m_bytes; }

    private:
        std::string m_bytes;
    };

    Result<std::unique_ptr<StagedUpdate>> stage() override { return std::unique_ptr<StagedUpdate>(new Staged); }

    Result<void> install(StagedUpdate& staged) override
    {
        std::lock_guard lock(m_mutex);
        // The cast is unchecked: `staged` must come from this class's stage. The bytes are copied,
        // so the record outlives the staged object, and installing it twice records it twice.
        m_installed.push_back(static_cast<Staged&>(staged).bytes());
        return {};
    }

    std::vector<std::string> installed() const
    {
        std::lock_guard lock(m_mutex);
        return m_installed;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_installed;
};

class RecordingPageEvents final : public PageEvents {
public:
    struct Posted {
        std::string name;
        std::string detailJson;
    };

    void post(std::string_view name, std::string detailJson) override
    {
        std::lock_guard lock(m_mutex);
        // The name is copied because a view may point to text that ends with the call.
        m_posted.push_back({std::string(name), std::move(detailJson)});
    }

    std::vector<Posted> posted() const
    {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Posted> m_posted;
};

// All fakes, with a Platform view over them.
struct FakePlatform {
    FakeMessageBox messageBox;
    FakeFileDialogs fileDialogs;
    RecordingNotifier notifier;
    RecordingOpener opener;
    RecordingInstaller installer;
    RecordingPageEvents pageEvents;

    // Refers to the members, so this object must outlive the Platform it returns.
    Platform view() { return Platform{messageBox, fileDialogs, notifier, opener, installer, pageEvents}; }
};

} // namespace vn::platform::fake
