#pragma once

#include "context/asset_table.h"
#include "toolkit/app/context.h"

namespace context {

// Builds everything besides code that the framework needs to run the application. Constant data:
// reads no file or environment. A value that fails to parse or compile panics.
toolkit::AppContext build_app_context(AssetTable assets);

}  // namespace context
