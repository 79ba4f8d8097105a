#pragma once

#include "assets/AssetTable.h"
#include "util/Result.h"

namespace vn::app {

// Configuration and embedded tables, checked once at start.
struct AppContext {
    const assets::AssetTable* assets;
};

Result<AppContext> buildAppContext(const assets::AssetTable& assets);

// Builds the context on a thread with an 8 MiB stack and waits for it. Thread creation failure
// and context failure are told apart by the message.
enum class ContextFailure { None, Thread, Context };
struct ContextOutcome {
    ContextFailure failure;
    std::string message;
    AppContext context;
};
ContextOutcome buildAppContextOnThread(const assets::AssetTable& assets);

} // namespace vn::app
