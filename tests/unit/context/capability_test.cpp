// The capability of window `main`: the grants resolved from its permissions against the
// manifests, compared with the table of granted commands, and the check on its edge cases.
#include "context/capability.h"

#include <gtest/gtest.h>

#include <set>

#include "context/build_app_context.h"
#include "context/manifests.h"
#include "settings.h"
#include "toolkit/acl/runtime_authority.h"

namespace {

using toolkit::acl::CommandGrant;
using toolkit::acl::LocalOrigin;
using toolkit::acl::RemoteOrigin;

// One row of the granted table: a command prefix and the names that follow it. The empty prefix
// holds the application's own commands.
struct Prefix {
  std::string_view prefix;
  std::vector<std::string_view> commands;
};

// The granted commands by prefix, as the table of the capability lists them.
const std::vector<Prefix>& granted_table() {
  // Built once. Rows are listed by prefix, with the empty prefix first; the order inside a row
  // does not matter because the test sorts the joined names.
  static const std::vector<Prefix> table = {
      {"", {"list_system_printers", "print_raw_data"}},
      {"plugin:app|",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "toolkit_version", "version"}},
      {"plugin:dialog|", {"message", "open", "save"}},
      {"plugin:event|", {"emit", "emit_to", "listen", "unlisten"}},
      {"plugin:fs|", {"open", "write", "write_file"}},
      {"plugin:image|", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"plugin:menu|",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"plugin:notification|",
       {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
        "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
        "register_action_types", "register_listener", "remove_active", "request_permission",
        "show"}},
      {"plugin:opener|", {"open_url", "reveal_item_in_dir"}},
      {"plugin:path|",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"plugin:process|", {"exit", "restart"}},
      {"plugin:resources|", {"close"}},
      {"plugin:tray|",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
      {"plugin:updater|", {"check", "download", "download_and_install", "install"}},
      {"plugin:webview|",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"plugin:window|",
       {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
        "scale_factor",       "scene_identifier",   "theme",           "title"}},
  };
  return table;
}

// The scope ids of each group of a command; one group without a scope unless listed.
std::vector<std::optional<std::uint64_t>> expected_groups(std::string_view identifier) {
  // Returns one entry per group, each the scope id that group carries. Every group becomes four
  // grants, one per origin, so plugin:dialog|message expects 4 x 4 = 16 entries.
  if (identifier == "plugin:dialog|message")
    return {std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  if (identifier == "plugin:dialog|save") return {std::nullopt, std::nullopt};
  if (identifier == "plugin:opener|open_url") return {std::nullopt, 1};
  return {std::nullopt};
}

const toolkit::acl::CommandGrants& grants() {
  // Resolved once from the manifests and shared by every test in this file.
  static const auto built = context::build_command_grants(context::build_acl_manifests());
  return built;
}

std::string origin_text(const CommandGrant& grant) {
  // Any origin that is not local is read as a RemoteOrigin, which std::get would reject with an
  // exception if it were not.
  if (std::holds_alternative<LocalOrigin>(grant.origin)) return "local";
  return std::get<RemoteOrigin>(grant.origin).pattern;
}

TEST(Capability, GrantsExactlyTheTableInMapOrder) {
  std::vector<std::string> expected;
  // Joins each prefix with its names, so the row {"plugin:dialog|", {"save"}} gives
  // "plugin:dialog|save".
  for (const auto& [prefix, commands] : granted_table()) {
    for (auto command : commands) expected.push_back(std::string(prefix) + std::string(command));
  }
  std::vector<std::string> keys;
  for (const auto& [identifier, list] : grants()) keys.push_back(identifier);
  // The table lists the application's two commands first; the map puts print_raw_data last.
  std::ranges::sort(expected, [](const std::string& a, const std::string& b) {
    // Plain byte order. "plugin:..." sorts before "print_raw_data" because 'l' < 'r' at the third
    // byte, which is why print_raw_data ends up last.
    return std::string_view(a) < std::string_view(b);
  });
  // The grants iterate in exactly this byte order, with no entry added or missing.
  EXPECT_EQ(keys, expected);
  // The rows hold 2 + 8 + 3 + 4 + 3 + 5 + 22 + 16 + 2 + 8 + 2 + 1 + 12 + 4 + 4 + 28 = 124
  // commands.
  ASSERT_EQ(keys.size(), 124u);
  EXPECT_EQ(keys.front(), "list_system_printers");
  EXPECT_EQ(keys.back(), "print_raw_data");
  auto before = [&](std::string_view a, std::string_view b) {
    return std::ranges::find(keys, a) < std::ranges::find(keys, b);
  };
  // A name sorts before any longer name it prefixes. "set_as_window_menu" comes before
  // "set_as_windows_menu_for_nsapp" because '_' (0x5F) is less than 's' (0x73).
  EXPECT_TRUE(before("plugin:event|emit", "plugin:event|emit_to"));
  EXPECT_TRUE(
      before("plugin:menu|set_as_window_menu", "plugin:menu|set_as_windows_menu_for_nsapp"));
  EXPECT_TRUE(before("plugin:app|supports_multiple_windows", "plugin:app|toolkit_version"));
  EXPECT_TRUE(before("plugin:app|toolkit_version", "plugin:app|version"));
}

TEST(Capability, EveryGroupIsFourEntriesForWindowMainInOriginOrder) {
  const std::string product(settings::product_domain), hosting(settings::hosting_domain);
  // The four origins in the order every group repeats them: local first, then the three remote
  // patterns.
  const std::vector<std::string> origins = {"local", "https://" + product + "/*",
                                            "https://*." + product + "/*",
                                            "https://*." + hosting + "/*"};
  std::size_t entries = 0;
  std::set<const url::UrlPattern*> compiled;
  for (const auto& [identifier, list] : grants()) {
    const auto groups = expected_groups(identifier);
    // A command with n groups must hold exactly 4 * n grants.
    ASSERT_EQ(list.size(), 4 * groups.size()) << identifier;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto& grant = list[i];
      // Entry i has origin origins[i % 4] and belongs to group i / 4. For example, open_url's
      // entry 5 is the product-domain pattern in group 1, whose scope id is 1.
      EXPECT_EQ(origin_text(grant), origins[i % 4]) << identifier << " entry " << i;
      ASSERT_EQ(grant.window_patterns.size(), 1u) << identifier;
      // Every grant names the single window pattern "main" and no web view pattern, so the web
      // view label never restricts a check.
      EXPECT_EQ(grant.window_patterns[0].pattern(), "main");
      EXPECT_TRUE(grant.webview_patterns.empty()) << identifier;
      EXPECT_EQ(grant.scope_id, groups[i / 4]) << identifier << " entry " << i;
      if (const auto* remote = std::get_if<RemoteOrigin>(&grant.origin)) {
        ASSERT_NE(remote->compiled, nullptr);
        compiled.insert(remote->compiled.get());
      }
    }
    entries += list.size();
  }
  // 124 commands plus the extra groups (3 for dialog|message, 1 for dialog|save, 1 for open_url)
  // make 129 groups, and 129 x 4 = 516 entries.
  EXPECT_EQ(entries, 516u);
  // Every remote entry holds a pattern compiled for it alone.
  EXPECT_EQ(compiled.size(), 387u);
}

TEST(Capability, CommandsOutsideTheTableAreNotGranted) {
  for (const char* identifier :
       {"plugin:window|set_title", "plugin:window|toggle_maximize", "plugin:window|close",
        "plugin:log|log", "plugin:opener|open_path", "plugin:webview|print",
        "plugin:webview|create_webview", "plugin:app|app_hide", "plugin:app|set_app_theme",
        "plugin:fs|read_file", "plugin:fs|mkdir", "plugin:dialog|ask", "plugin:dialog|confirm",
        "plugin:core|version", "version", "set_title", "plugin:window|", "plugin:window|Title"}) {
    // Looks the key up by string_view, without building a std::string.
    EXPECT_FALSE(grants().contains(std::string_view(identifier))) << identifier;
  }
}

TEST(Capability, OneCommandScopeForTheScopedOpenerGrants) {
  // Scope id 1 is the one open_url's second group refers to. No other command scope exists, and it
  // only allows "ms-settings:*" urls.
  const auto scopes = context::build_command_scopes();
  ASSERT_EQ(scopes.size(), 1u);
  ASSERT_TRUE(scopes.contains(1));
  EXPECT_EQ(nlohmann::ordered_json(scopes.at(1).allow).dump(), R"([{"url":"ms-settings:*"}])");
  EXPECT_TRUE(scopes.at(1).deny.empty());
}

TEST(Capability, TheBuiltContextHandsItAllToTheAuthority) {
  const auto ctx = context::build_app_context(context::embedded_asset_table());
  const auto& authority = ctx.access_authority;
  // The authority holds 18 manifests, the 124 granted commands and the single command scope, with
  // app command checks turned on.
  EXPECT_EQ(authority.manifests().size(), 18u);
  EXPECT_EQ(authority.capability().command_grants.size(), 124u);
  EXPECT_TRUE(authority.capability().denied_commands.empty());
  EXPECT_EQ(authority.capability().command_scopes.size(), 1u);
  EXPECT_TRUE(authority.checks_app_commands());
}

}  // namespace
