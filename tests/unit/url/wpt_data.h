// Loading of the web-platform-tests data files that the conformance tests read at run time.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace url_test {

// The folder of the data files (tests/wpt of the checkout), or nullopt when it is missing.
std::optional<std::string> wpt_dir();

// Reads `name` from the data folder. Escaped lone surrogates (\uD800 without its partner) are
// read as U+FFFD, as a browser turns them into scalar values before parsing.
nlohmann::json load_wpt(const std::string& name);

}  // namespace url_test

// Fails the current test with a clear message when the data folder is missing.
#define URL_TEST_REQUIRE_WPT()                                                       \
  do {                                                                               \
    if (!::url_test::wpt_dir()) {                                                    \
      GTEST_FAIL() << "web-platform-tests data folder not found (" VOSTANE_WPT_DIR   \
                      "); the conformance data is part of the checkout (tests/wpt)"; \
    }                                                                                \
  } while (0)
