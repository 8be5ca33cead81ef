// The seam through which the window backend builds windows for entries with `create` set.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "toolkit/app/app.h"

namespace toolkit {

using WindowFactory =
    std::function<std::expected<void, std::string>(AppHandle& app, const WindowEntry& entry)>;

// Installed by the window backend when it is linked in.
void set_window_factory(WindowFactory factory);
const WindowFactory& window_factory();

}  // namespace toolkit
