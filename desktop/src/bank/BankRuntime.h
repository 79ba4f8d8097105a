#pragma once

#include "bank/Records.h"

#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vn::bank {

// A value behind a mutex that becomes unusable when a section under it ends with an exception,
// so that half-done changes are never seen by the next holder.
template <class T>
class GuardedValue {
public:
    // Runs `section` with the value under the lock. False when the lock is unusable
    // (the section does not run then).
    template <class Section>
    bool with(Section&& section)
    {
        std::lock_guard lock(m_mutex);
        if (m_poisoned)
            return false;
        try {
            section(m_value);
        } catch (...) {
            m_poisoned = true;
            throw;
        }
        return true;
    }

private:
    std::mutex m_mutex;
    bool m_poisoned = false;
    T m_value {};
};

struct PendingAuthorization {
    std::string stateHash;
    std::uint64_t createdMillis = 0;
    std::string status = "waiting";
    std::optional<std::string> connectionId;
};

struct StagedKeyFile {
    std::string fileName;
    SecretText pemText;
};

// Bank state shared by every bank command and the callback listener; never written to disk.
class BankRuntime {
public:
    // Lock 1: authorisations under way, by authorizationId.
    GuardedValue<std::map<std::string, PendingAuthorization>> pendingAuthorizations;
    // Lock 2: the picked key file that is not saved yet.
    GuardedValue<std::optional<StagedKeyFile>> stagedKeyFile;

    // Serialises every load-change-save sequence of the vault file so that two commands never
    // lose each other's change. Held only around local file work, never across a network call,
    // and never together with the two locks above.
    std::mutex vaultMutex;
};

}
