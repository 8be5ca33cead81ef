// A small application for bridge tests: a hand-made capability, fake plugins and dispatcher, and a
// helper that posts one message the way the bridge script does and collects its replies.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/acl/runtime_authority.h"
#include "toolkit/app/app.h"
#include "toolkit/ipc/bridge.h"

namespace ipc_test {

using nlohmann::json;
using toolkit::acl::CommandGrant;

// Dereferences the compile result without a check, so callers must pass patterns that compile.
inline url::Glob glob(std::string_view pattern) {
  return *url::Glob::compile(pattern);
}

// A grant from the local origin, limited to the given window label patterns and to any webview
// patterns. The scope id is set only when one is passed.
inline CommandGrant local_grant(std::vector<std::string_view> windows,
                                std::optional<std::uint64_t> scope = std::nullopt,
                                std::vector<std::string_view> webviews = {}) {
  CommandGrant grant{.origin = toolkit::acl::LocalOrigin{}, .scope_id = scope};
  for (auto w : windows) grant.window_patterns.push_back(glob(w));
  for (auto w : webviews) grant.webview_patterns.push_back(glob(w));
  return grant;
}

inline CommandGrant remote_grant(std::string pattern, std::vector<std::string_view> windows,
                                 std::optional<std::uint64_t> scope = std::nullopt,
                                 std::vector<std::string_view> webviews = {}) {
  // The origin pattern is compiled and dereferenced unchecked, so it must be valid.
  CommandGrant grant{.origin = *toolkit::acl::RemoteOrigin::compile(std::move(pattern)),
                     .scope_id = scope};
  for (auto w : windows) grant.window_patterns.push_back(glob(w));
  for (auto w : webviews) grant.webview_patterns.push_back(glob(w));
  return grant;
}

inline toolkit::acl::ScopeEntry url_scope(const char* value) {
  // An object entry holding a single url field.
  toolkit::acl::ScopeEntry entry = toolkit::acl::ScopeEntry::object();
  entry["url"] = value;
  return entry;
}

// Every field is empty or absent except the access authority, which is built from the given
// capability with an empty first argument.
inline toolkit::AppContext context_with(toolkit::acl::AppCapability capability) {
  return toolkit::AppContext{
      .configuration = {},
      .package_details = {},
      .application_icon = std::nullopt,
      .default_window_icon = std::nullopt,
      .access_authority = toolkit::acl::RuntimeAuthority({}, std::move(capability)),
      .assets = nullptr,
      .page_scripts = std::nullopt};
}

// The JSON text that the bridge script posts for one call.
inline std::string message(std::string_view url, std::string_view cmd, const json& args) {
  // Every message uses call id 1 and puts the arguments under args, so the payload decodes as JSON
  // rather than bytes.
  return json{{"url", url}, {"call", {{"id", 1}, {"cmd", cmd}, {"args", args}}}}.dump();
}

// Sends one message through handle_message and returns its one reply.
inline toolkit::ipc::Reply send(toolkit::AppHandle& app, std::string_view window,
                                std::string_view webview, std::string_view text) {
  // Only replies given before handle_message returns are counted, so this helper needs the answer
  // to arrive synchronously.
  std::vector<toolkit::ipc::Reply> replies;
  toolkit::ipc::handle_message(app, window, webview, text,
                               toolkit::ipc::Responder([&](toolkit::ipc::Reply reply) {
                                 replies.push_back(std::move(reply));
                               }));
  EXPECT_EQ(replies.size(), 1u) << "every message is answered exactly once: " << text;
  // With no reply, a refused Reply with the text "no reply" is returned so callers still get a
  // value. With several replies, the first is returned.
  return replies.empty() ? toolkit::ipc::Reply{false, "no reply"} : replies.front();
}

}  // namespace ipc_test
