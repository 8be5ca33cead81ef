#pragma once

#include "context/asset_table.h"
#include "context/build_app_context.h"
#include "toolkit/app/context.h"

namespace shell {

// Runs build_app_context on a thread with an 8 MiB stack and waits for it. Panics with
// "unable to create thread with 8MiB stack" when the thread cannot be started. When the thread
// panics, writes one line to standard error and ends the process at once with status 101.
using ContextBuilder = toolkit::AppContext (*)(context::AssetTable);
toolkit::AppContext create_context_on_thread(context::AssetTable assets,
                                             ContextBuilder build = &context::build_app_context);

}  // namespace shell
