#pragma once

#include <string_view>

namespace toolkit {

// The scheme and host under which the application's embedded assets are served:
// app://localhost/index.html. Pages from here are the application's own (local) pages.
inline constexpr std::string_view kAssetScheme = "app";
inline constexpr std::string_view kAssetHost = "localhost";

}  // namespace toolkit
