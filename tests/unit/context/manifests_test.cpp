/*
 * Checks the ACL manifests that context::build_acl_manifests produces against exact expectations.
 * It covers the ordered manifest keys, counts per manifest, and the allow-/deny- pairing that most
 * manifests follow. It also covers the exceptions (the application manifest, core, dialog,
 * opener), exact-match lookups through find_permission and find_set, resolution of references
 * through resolve, and the JSON form from to_json. Every test reads one shared collection that
 * manifests() builds on first use. Small helpers turn maps and resolved lists into plain string
 * vectors, so one gtest comparison checks both membership and order. Many assertions depend on map
 * iteration order and on the listed order of default set members.
 */
#include "context/manifests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "toolkit/acl/acl_json.h"
#include "toolkit/acl/resolve.h"

namespace {

using namespace toolkit::acl;
using Strings = std::vector<std::string>;

// Builds the collection once, on the first call, as a function-local static, so every test sees
// the same const object. C++11 and later make that first initialization thread-safe. A test never
// pays for a rebuild and can never change what later tests read.
const AclManifests& manifests() {
  static const AclManifests built = context::build_acl_manifests();
  return built;
}

// Copies the keys in the map's own iteration order. A single vector comparison against the result
// then checks both which keys exist and the order the map keeps them in.
template <class Map>
Strings keys_of(const Map& map) {
  Strings keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

// The distinct command names that a manifest's permissions name.
std::set<std::string> commands_named(const AclManifest& manifest) {
  std::set<std::string> names;
  for (const auto& [id, permission] : manifest.permissions) {
    // Allowed and denied lists both feed one set, so an allow-/deny- pair for the same command
    // counts once. For example, dialog's ask, confirm and message permissions all name "message",
    // and the set for dialog holds just message, open and save.
    names.insert(permission.allowed_commands.begin(), permission.allowed_commands.end());
    names.insert(permission.denied_commands.begin(), permission.denied_commands.end());
  }
  return names;
}

// Takes its argument by value and turns every underscore into a hyphen, so "set_title" becomes
// "set-title". This matches the shape of permission identifiers, which the shape test requires to
// contain no underscore.
std::string hyphenated(std::string text) {
  std::ranges::replace(text, '_', '-');
  return text;
}

// Keeps only each resolved command's name, in resolution order, so a test can compare the order of
// resolution with a plain list of command names.
Strings names_of(const std::vector<ResolvedCommand>& commands) {
  Strings names;
  for (const auto& command : commands) names.emplace_back(command.name);
  return names;
}

// Throws std::runtime_error when the key is absent, instead of dereferencing end(). Inside a TEST,
// gtest reports the uncaught exception as that test's failure. The find call takes the string_view
// directly, so the map's lookup must accept it without building a std::string.
const AclManifest& manifest(std::string_view key) {
  const auto it = manifests().find(key);
  if (it == manifests().end()) throw std::runtime_error("no manifest " + std::string(key));
  return it->second;
}

// Each row gives one manifest's expected distinct command count, permission count, set count and
// default set size. The rows also fix the expected order of the map's keys.
TEST(AclManifests, KeysInOrderWithTheirCounts) {
  struct Row {
    std::string key;
    std::size_t commands, permissions, sets;
    // nullopt means the manifest must have no default set at all; a value is the exact number of
    // members in that set.
    std::optional<std::size_t> default_members;
  };
  const Row rows[] = {
      {"__app-acl__", 2, 2, 0, std::nullopt},
      {"core", 0, 0, 0, 9},
      {"core:app", 15, 30, 0, 8},
      {"core:event", 4, 8, 0, 4},
      {"core:image", 5, 10, 0, 5},
      {"core:menu", 22, 44, 0, 22},
      {"core:path", 8, 16, 0, 8},
      {"core:resources", 1, 2, 0, 1},
      {"core:tray", 12, 24, 0, 12},
      {"core:webview", 18, 36, 0, 4},
      {"core:window", 78, 156, 0, 28},
      {"dialog", 3, 10, 0, 3},
      {"fs", 27, 140, 151, 3},
      {"log", 1, 2, 0, 1},
      {"notification", 16, 32, 0, 16},
      {"opener", 3, 7, 0, 3},
      {"process", 2, 4, 0, 2},
      {"updater", 4, 8, 0, 4},
  };
  // Row order is the expected iteration order of the manifest map, so the rows must stay sorted
  // the way the map sorts its keys.
  Strings expected_keys;
  for (const auto& row : rows) expected_keys.push_back(row.key);
  // "__app-acl__" first ('_' before 'c'), "core" before "core:app" (a prefix), "updater" last.
  EXPECT_EQ(keys_of(manifests()), expected_keys);

  std::size_t permissions = 0, sets = 0, default_sets = 0;
  for (const auto& row : rows) {
    // SCOPED_TRACE tags every failure inside this iteration with the manifest key, since all rows
    // run through the same assertions.
    SCOPED_TRACE(row.key);
    const auto& m = manifest(row.key);
    EXPECT_EQ(commands_named(m).size(), row.commands);
    EXPECT_EQ(m.permissions.size(), row.permissions);
    EXPECT_EQ(m.permission_sets.size(), row.sets);
    // An ASSERT, not an EXPECT, because the block below dereferences row.default_members. A
    // mismatch in presence would otherwise dereference an empty optional.
    ASSERT_EQ(m.default_set.has_value(), row.default_members.has_value());
    if (m.default_set) {
      EXPECT_EQ(m.default_set->members.size(), *row.default_members);
      EXPECT_EQ(m.default_set->identifier, "default");
      // The default set lives in its own field, so it must not also appear under "default" among
      // the named sets. For fs, that keeps the 151 named sets separate from its default set.
      EXPECT_EQ(m.permission_sets.count("default"), 0u);
    }
    EXPECT_FALSE(m.global_scope_schema.has_value());
    permissions += m.permissions.size();
    sets += m.permission_sets.size();
    // The bool from has_value adds as 0 or 1, so this counts the manifests that have a default
    // set.
    default_sets += m.default_set.has_value();
  }
  // Totals of the rows above. Permissions: 2+0+30+8+10+44+16+2+24+36+156+10+140+2+32+7+4+8 = 531.
  // Named sets exist only in fs (151). Default sets are in every row but "__app-acl__", which
  // gives 17.
  EXPECT_EQ(permissions, 531u);
  EXPECT_EQ(sets, 151u);
  EXPECT_EQ(default_sets, 17u);
}

// Manifests that follow the naming rule without exception: the commands, the default set's
// members in their own order, and the commands that resolving the default set yields.
struct RuleCase {
  std::string key;
  // commands is listed in the byte order of its hyphenated forms, because the test below rebuilds
  // the expected map key order from this list. default_members keeps the default set's own order.
  // default_commands has one command per member, in that same order.
  Strings commands, default_members, default_commands;
};
// Covers the manifests that follow the rule with no exception. "__app-acl__", core, dialog, fs and
// opener break it and are checked in their own tests.
const RuleCase kRuleCases[] = {
    // clang-format off
    {"core:app",
     {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
      "identifier", "name", "register_listener", "remove_data_store", "remove_listener",
      "set_app_theme", "set_dock_visibility", "supports_multiple_windows", "toolkit_version",
      "version"},
     {"allow-version", "allow-name", "allow-toolkit-version", "allow-identifier",
      "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
      "allow-supports-multiple-windows"},
     {"version", "name", "toolkit_version", "identifier", "bundle_type", "register_listener",
      "remove_listener", "supports_multiple_windows"}},
    {"core:event",
     {"emit", "emit_to", "listen", "unlisten"},
     {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"},
     {"listen", "unlisten", "emit", "emit_to"}},
    {"core:image",
     {"from_bytes", "from_path", "new", "rgba", "size"},
     {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"},
     {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"core:menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
      "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
      "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
      "set_checked", "set_enabled", "set_icon", "set_text", "text"},
     {"allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove",
      "allow-remove-at", "allow-items", "allow-get", "allow-popup", "allow-create-default",
      "allow-set-as-app-menu", "allow-set-as-window-menu", "allow-text", "allow-set-text",
      "allow-is-enabled", "allow-set-enabled", "allow-set-accelerator",
      "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp", "allow-is-checked",
      "allow-set-checked", "allow-set-icon"},
     {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
      "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
      "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp",
      "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"}},
    {"core:path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"},
     {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname",
      "allow-extname", "allow-basename", "allow-is-absolute"},
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
      "is_absolute"}},
    {"core:resources",
     {"close"},
     {"allow-close"},
     {"close"}},
    {"core:tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"},
     {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
      "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
      "allow-set-icon-as-template", "allow-set-icon-with-as-template",
      "allow-set-show-menu-on-left-click"},
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
      "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
      "set_show_menu_on_left_click"}},
    {"core:webview",
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
      "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
      "set_webview_background_color", "set_webview_focus", "set_webview_position",
      "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
      "webview_show", "webview_size"},
     {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
      "allow-internal-toggle-devtools"},
     {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"core:window",
     {"activity_name", "available_monitors", "center", "close", "create", "current_monitor",
      "cursor_position", "destroy", "get_all_windows", "hide", "inner_position", "inner_size",
      "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
      "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
      "is_minimized", "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point",
      "outer_position", "outer_size", "primary_monitor", "request_user_attention", "scale_factor",
      "scene_identifier", "set_always_on_bottom", "set_always_on_top", "set_background_color",
      "set_badge_count", "set_badge_label", "set_closable", "set_content_protected",
      "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible",
      "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
      "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable",
      "set_min_size", "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar",
      "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size", "set_size_constraints",
      "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
      "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "theme",
      "title", "toggle_maximize", "unmaximize", "unminimize"},
     {"allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
      "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized",
      "allow-is-maximized", "allow-is-focused", "allow-is-decorated", "allow-is-resizable",
      "allow-is-maximizable", "allow-is-minimizable", "allow-is-closable", "allow-is-visible",
      "allow-is-enabled", "allow-title", "allow-current-monitor", "allow-primary-monitor",
      "allow-monitor-from-point", "allow-available-monitors", "allow-cursor-position",
      "allow-theme", "allow-is-always-on-top", "allow-activity-name", "allow-scene-identifier",
      "allow-internal-toggle-maximize"},
     {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
      "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
      "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
      "title", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
      "cursor_position", "theme", "is_always_on_top", "activity_name", "scene_identifier",
      "internal_toggle_maximize"}},
    {"log",
     {"log"},
     {"allow-log"},
     {"log"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
      "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
      "register_action_types", "register_listener", "remove_active", "request_permission", "show"},
     {"allow-is-permission-granted", "allow-request-permission", "allow-notify",
      "allow-register-action-types", "allow-register-listener", "allow-cancel", "allow-get-pending",
      "allow-remove-active", "allow-get-active", "allow-check-permissions", "allow-show",
      "allow-batch", "allow-list-channels", "allow-delete-channel", "allow-create-channel",
      "allow-permission-state"},
     {"is_permission_granted", "request_permission", "notify", "register_action_types",
      "register_listener", "cancel", "get_pending", "remove_active", "get_active",
      "check_permissions", "show", "batch", "list_channels", "delete_channel", "create_channel",
      "permission_state"}},
    {"process",
     {"exit", "restart"},
     {"allow-exit", "allow-restart"},
     {"exit", "restart"}},
    {"updater",
     {"check", "download", "download_and_install", "install"},
     {"allow-check", "allow-download", "allow-install", "allow-download-and-install"},
     {"check", "download", "install", "download_and_install"}},
    // clang-format on
};

// For each rule manifest, checks that the permissions are exactly one allow- and one deny- entry
// per command, with nothing else set. It also checks the default set and what resolving it yields.
TEST(AclManifests, RuleManifestsHoldExactlyTheirPairsAndDefaultSet) {
  for (const auto& [key, commands, default_members, default_commands] : kRuleCases) {
    SCOPED_TRACE(key);
    const auto& m = manifest(key);
    // Every allow- entry, in the commands' order, then every deny- entry.
    Strings expected_ids;
    // All allow- keys sort before all deny- keys because 'a' < 'd'. The map therefore holds every
    // allow- entry in the commands' order, followed by every deny- entry in the same order.
    for (const auto& c : commands) expected_ids.push_back("allow-" + hyphenated(c));
    for (const auto& c : commands) expected_ids.push_back("deny-" + hyphenated(c));
    EXPECT_EQ(keys_of(m.permissions), expected_ids);
    for (const auto& c : commands) {
      const auto* allow = find_permission(m, "allow-" + hyphenated(c));
      const auto* deny = find_permission(m, "deny-" + hyphenated(c));
      // Ends the whole test, not just this iteration, because the lines below dereference both
      // pointers.
      ASSERT_TRUE(allow && deny) << c;
      EXPECT_EQ(allow->allowed_commands, Strings{c});
      EXPECT_TRUE(allow->denied_commands.empty());
      EXPECT_EQ(deny->denied_commands, Strings{c});
      EXPECT_TRUE(deny->allowed_commands.empty());
      for (const auto* p : {allow, deny}) {
        // The identifier stored inside each permission must equal the key it is filed under in the
        // map.
        EXPECT_EQ(m.permissions.find(p->identifier)->first, p->identifier);
        // Each optional field is tested through its bool conversion, so any field that holds a
        // value fails the check and names the offending identifier.
        EXPECT_FALSE(p->description || p->scope_allow || p->scope_deny || p->platforms ||
                     p->version)
            << p->identifier;
      }
    }
    EXPECT_TRUE(m.permission_sets.empty());
    ASSERT_TRUE(m.default_set.has_value());
    EXPECT_EQ(m.default_set->members, default_members);
    // The default set's description is an empty string, not a missing value, unlike a permission's
    // description.
    EXPECT_EQ(m.default_set->description, "");

    // A reference is "<manifest key>:<entry>". Resolving a default set expands its members in
    // order into allowed commands, and each command records the manifest it came from.
    const auto resolved = resolve(manifests(), key + ":default");
    // The streamed message is evaluated only when the assertion fails, so error() is read only
    // when resolve produced no value.
    ASSERT_TRUE(resolved.has_value()) << resolved.error().message;
    EXPECT_EQ(names_of(resolved->allowed), default_commands);
    EXPECT_TRUE(resolved->denied.empty());
    EXPECT_TRUE(resolved->scope_allow.empty());
    for (const auto& command : resolved->allowed) EXPECT_EQ(command.manifest, key);
  }
}

// The application manifest has no deny- entries and no default set. Its two permissions are stored
// under their sorted keys, with "list" before "print".
TEST(AclManifests, ApplicationManifestHasTwoAllowPermissionsOnly) {
  const auto& app = manifest("__app-acl__");
  EXPECT_EQ(keys_of(app.permissions),
            (Strings{"allow-list-system-printers", "allow-print-raw-data"}));
  EXPECT_EQ(app.permissions.at("allow-print-raw-data").allowed_commands, Strings{"print_raw_data"});
  EXPECT_EQ(app.permissions.at("allow-list-system-printers").allowed_commands,
            Strings{"list_system_printers"});
  EXPECT_FALSE(app.default_set.has_value());
  EXPECT_EQ(find_set(app, "default"), nullptr);

  // The reference carries no manifest prefix. The resolved identifier is the bare command name,
  // unlike plugin commands, whose identifiers have the form "plugin:dialog|message".
  const auto print = resolve(manifests(), "allow-print-raw-data");
  ASSERT_TRUE(print.has_value());
  ASSERT_EQ(print->allowed.size(), 1u);
  EXPECT_EQ(print->allowed[0].identifier(), "print_raw_data");
}

// core has no permissions of its own. Its default set only lists the default sets of the nine core
// groups, in a fixed order that is not alphabetical.
TEST(AclManifests, CoreDefaultSetGathersTheNineGroupDefaults) {
  const auto& core = manifest("core");
  EXPECT_TRUE(core.permissions.empty());
  EXPECT_TRUE(core.permission_sets.empty());
  ASSERT_TRUE(core.default_set.has_value());
  const Strings groups{"core:path",  "core:event",     "core:window", "core:webview", "core:app",
                       "core:image", "core:resources", "core:menu",   "core:tray"};
  Strings members;
  for (const auto& g : groups) members.push_back(g + ":default");
  EXPECT_EQ(core.default_set->members, members);
  // A member names another manifest's set; it is no entry of `core`.
  EXPECT_EQ(find_permission(core, "core:app:default"), nullptr);
  EXPECT_EQ(find_set(core, "core:app:default"), nullptr);

  // Resolving it is resolving the nine group defaults one after another.
  const auto all = resolve(manifests(), "core:default");
  ASSERT_TRUE(all.has_value()) << all.error().message;
  std::vector<ResolvedCommand> expected;
  for (const auto& g : groups) {
    const auto one = resolve(manifests(), g + ":default");
    ASSERT_TRUE(one.has_value());
    expected.insert(expected.end(), one->allowed.begin(), one->allowed.end());
  }
  EXPECT_EQ(all->allowed, expected);
  EXPECT_EQ(all->allowed.size(), 92u);
  EXPECT_TRUE(all->denied.empty());
  // core:path is the first member and its default starts with resolve_directory. core:tray is the
  // last member and its default ends with set_show_menu_on_left_click. The "core:" part of the key
  // is dropped from the identifier.
  EXPECT_EQ(all->allowed.front().identifier(), "plugin:path|resolve_directory");
  EXPECT_EQ(all->allowed.back().identifier(), "plugin:tray|set_show_menu_on_left_click");
}

// In dialog, the ask, confirm and message permissions all allow or deny the single command
// "message". It is the one manifest here where several permissions share one command.
TEST(AclManifests, DialogAskAndConfirmStandForMessage) {
  const auto& dialog = manifest("dialog");
  EXPECT_EQ(keys_of(dialog.permissions),
            (Strings{"allow-ask", "allow-confirm", "allow-message", "allow-open", "allow-save",
                     "deny-ask", "deny-confirm", "deny-message", "deny-open", "deny-save"}));
  for (const auto* name : {"ask", "confirm", "message"}) {
    EXPECT_EQ(dialog.permissions.at(std::string("allow-") + name).allowed_commands,
              Strings{"message"});
    EXPECT_TRUE(dialog.permissions.at(std::string("allow-") + name).denied_commands.empty());
    EXPECT_EQ(dialog.permissions.at(std::string("deny-") + name).denied_commands,
              Strings{"message"});
  }
  EXPECT_EQ(dialog.permissions.at("allow-open").allowed_commands, Strings{"open"});
  EXPECT_EQ(dialog.permissions.at("deny-save").denied_commands, Strings{"save"});
  EXPECT_EQ(commands_named(dialog), (std::set<std::string>{"message", "open", "save"}));
  // The default set lists allow-message, allow-save and allow-open in that order. Resolution keeps
  // this order, not the map's sorted order.
  EXPECT_EQ(dialog.default_set->members, (Strings{"allow-message", "allow-save", "allow-open"}));
  const auto resolved = resolve(manifests(), "dialog:default");
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(names_of(resolved->allowed), (Strings{"message", "save", "open"}));
  EXPECT_EQ(resolved->allowed[0].identifier(), "plugin:dialog|message");
}

// allow-default-urls names no command and carries only allow-scope values. It has no deny-
// partner, which gives opener 7 permissions for 3 commands.
TEST(AclManifests, OpenerDefaultUrlsCarryTheUrlScopeAndNoCommand) {
  const auto& opener = manifest("opener");
  EXPECT_EQ(keys_of(opener.permissions),
            (Strings{"allow-default-urls", "allow-open-path", "allow-open-url",
                     "allow-reveal-item-in-dir", "deny-open-path", "deny-open-url",
                     "deny-reveal-item-in-dir"}));
  const auto& urls = opener.permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.allowed_commands.empty());
  EXPECT_TRUE(urls.denied_commands.empty());
  EXPECT_FALSE(urls.scope_deny.has_value());
  ASSERT_TRUE(urls.scope_allow.has_value());
  Strings values;
  // Each scope value must be a JSON object with exactly one string field, "url". The ASSERTs stop
  // the test before reading a field that does not exist.
  for (const auto& value : *urls.scope_allow) {
    ASSERT_TRUE(value.is_object());
    ASSERT_EQ(value.size(), 1u);
    ASSERT_TRUE(value.contains("url") && value["url"].is_string());
    values.push_back(value["url"]);
  }
  EXPECT_EQ(values, (Strings{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_EQ(find_permission(opener, "deny-default-urls"), nullptr);
  EXPECT_EQ(opener.permissions.at("allow-open-path").allowed_commands, Strings{"open_path"});

  EXPECT_EQ(opener.default_set->members,
            (Strings{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
  // Resolving the default set adds no command for allow-default-urls. Its four scope values go to
  // scope_allow in their stored order, each tagged with the manifest "opener".
  const auto resolved = resolve(manifests(), "opener:default");
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(names_of(resolved->allowed), (Strings{"open_url", "reveal_item_in_dir"}));
  ASSERT_EQ(resolved->scope_allow.size(), 4u);
  EXPECT_EQ(resolved->scope_allow[0].manifest, "opener");
  EXPECT_EQ(resolved->scope_allow[3].value->dump(), R"({"url":"https://*"})");

  // Outside `fs`, allow-default-urls is the only permission with scope values.
  for (const auto& [key, m] : manifests()) {
    if (key == "fs") continue;
    for (const auto& [id, p] : m.permissions) {
      const bool default_urls = key == "opener" && id == "allow-default-urls";
      EXPECT_EQ(p.scope_allow.has_value(), default_urls) << key << " " << id;
      EXPECT_FALSE(p.scope_deny) << key << " " << id;
    }
  }
}

// The same identifier can appear in several manifests. Lookups take a manifest, so each call
// returns that manifest's own entry, never a shared one.
TEST(AclManifests, LookupsStayWithinOneManifest) {
  // The same identifier in several manifests: each is that manifest's own entry.
  const std::string keys[] = {"core:image", "core:menu", "core:tray"};
  std::set<const AclPermission*> seen;
  for (const auto& key : keys) {
    const auto* p = find_permission(manifest(key), "allow-new");
    ASSERT_NE(p, nullptr) << key;
    EXPECT_EQ(p->allowed_commands, Strings{"new"});
    seen.insert(p);
    const auto r = resolve(manifests(), key + ":allow-new");
    ASSERT_TRUE(r.has_value());
    // substr(5) removes the five characters of "core:", so "core:image" gives the expected
    // identifier "plugin:image|new".
    EXPECT_EQ(r->allowed[0].identifier(), "plugin:" + key.substr(5) + "|new");
  }
  // Three distinct addresses prove that the three manifests each hold their own "allow-new" entry.
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_NE(find_permission(manifest("core:menu"), "allow-set-icon"),
            find_permission(manifest("core:tray"), "allow-set-icon"));
  EXPECT_EQ(find_permission(manifest("core:window"), "allow-new"), nullptr);

  struct Miss {
    std::string key, id;
  };
  // Lookups match identifiers exactly. There is no conversion from underscores, no trimming, no
  // shortening, and a bare command name is never an identifier.
  const Miss misses[] = {
      {"core:window", "set_title"},         // a bare command name
      {"core:window", "allow-set_title"},   // underscores kept
      {"core:window", "allow-set-title-"},  //
      {"core:window", "default"},           // the default set is no permission
      {"core:app", "allow-framework-version"},
      {"fs", "default"},  //
      {"log", "allow-logs"},
  };
  for (const auto& [key, id] : misses) {
    EXPECT_EQ(find_permission(manifest(key), id), nullptr) << key << " " << id;
    // For "default", only find_permission is checked. Both manifests in these rows do have a
    // default set (28 and 3 members above), so find_set is not required to miss there.
    if (id != "default") {
      EXPECT_EQ(find_set(manifest(key), id), nullptr) << key << " " << id;
    }
  }
  const auto* title = find_permission(manifest("core:window"), "allow-set-title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->allowed_commands, Strings{"set_title"});
}

// Checks the rules every manifest keeps: identifiers contain hyphens only and match their map
// keys, and no permission has a description, platform list or version. A deny- permission allows
// nothing and denies at most one command; any other permission denies nothing.
TEST(AclManifests, IdentifierShapesAcrossAllManifests) {
  for (const auto& [key, m] : manifests()) {
    for (const auto& [id, p] : m.permissions) {
      SCOPED_TRACE(key + " " + id);
      EXPECT_EQ(id.find('_'), std::string::npos);
      EXPECT_EQ(p.identifier, id);
      EXPECT_FALSE(p.description.has_value());
      EXPECT_FALSE(p.platforms.has_value());
      EXPECT_FALSE(p.version.has_value());
      if (id.starts_with("deny-")) {
        EXPECT_TRUE(p.allowed_commands.empty());
        EXPECT_LE(p.denied_commands.size(), 1u);
      } else {
        EXPECT_TRUE(p.denied_commands.empty());
      }
    }
    for (const auto& [id, s] : m.permission_sets) {
      EXPECT_EQ(s.identifier, id);
      EXPECT_EQ(s.description, "");
    }
    if (m.default_set) {
      EXPECT_EQ(m.default_set->description, "");
      // No default set names a deny permission; the file system's names the set deny-default.
      for (const auto& member : m.default_set->members) {
        EXPECT_EQ(member.starts_with("deny-"), key == "fs" && member == "deny-default")
            << key << " " << member;
      }
    }
  }
  // Window: first and last keys, the longest and shortest identifiers.
  const auto& window = manifest("core:window");
  EXPECT_EQ(window.permissions.begin()->first, "allow-activity-name");
  EXPECT_EQ(window.permissions.rbegin()->first, "deny-unminimize");
  // The comparator uses key length only. minmax_element returns the first shortest key and the
  // last longest key, and only the lengths of the shortest are checked.
  auto by_length = [](const auto& a, const auto& b) { return a.first.size() < b.first.size(); };
  const auto [shortest, longest] = std::ranges::minmax_element(window.permissions, by_length);
  // "allow-" (6 characters) plus "set-visible-on-all-workspaces" (29 characters) gives the 35
  // checked next. The shortest keys, such as "deny-hide", are 9 characters long.
  EXPECT_EQ(longest->first, "allow-set-visible-on-all-workspaces");
  EXPECT_EQ(longest->first.size(), 35u);
  EXPECT_EQ(longest->second.allowed_commands, Strings{"set_visible_on_all_workspaces"});
  EXPECT_EQ(shortest->first.size(), 9u);
  EXPECT_EQ(window.permissions.at("deny-set-visible-on-all-workspaces").denied_commands,
            Strings{"set_visible_on_all_workspaces"});
}

// Each pair must be neighbours in map order, which pins down how the map orders keys that share a
// prefix.
TEST(AclManifests, PrefixAndHyphenOrder) {
  struct Pair {
    std::string key, before, after;
  };
  // Examples of the ordering: a key sorts directly before any longer key it is a prefix of
  // ("allow-emit", "allow-emit-to"). The hyphen sorts before letters, so "window-" comes before
  // "windows" and "app-" before "appc". The last allow- key sits directly before the first deny-
  // key.
  const Pair pairs[] = {
      {"core:event", "allow-emit", "allow-emit-to"},
      {"core:menu", "allow-remove", "allow-remove-at"},
      {"core:menu", "allow-set-as-window-menu", "allow-set-as-windows-menu-for-nsapp"},
      {"core:app", "allow-supports-multiple-windows", "allow-toolkit-version"},
      {"core:app", "allow-toolkit-version", "allow-version"},
      {"core:app", "deny-supports-multiple-windows", "deny-toolkit-version"},
      {"core:app", "deny-toolkit-version", "deny-version"},
      {"core:window", "allow-unminimize", "deny-activity-name"},
      {"fs", "allow-read-text-file-lines", "allow-read-text-file-lines-next"},
      {"fs", "scope-app-recursive", "scope-appcache"},
  };
  for (const auto& [key, before, after] : pairs) {
    const auto& permissions = manifest(key).permissions;
    const auto b = permissions.find(before), a = permissions.find(after);
    ASSERT_NE(b, permissions.end()) << before;
    ASSERT_NE(a, permissions.end()) << after;
    // std::next(b) == a holds only if no other key sorts between the two.
    EXPECT_EQ(std::next(b), a) << key << ": " << before << " directly before " << after;
  }
  // The menu's default set keeps its own order; its map starts elsewhere.
  EXPECT_EQ(manifest("core:menu").default_set->members.front(), "allow-new");
  EXPECT_EQ(manifest("core:menu").permissions.begin()->first, "allow-append");
}

// The commands that the main window's capability grants come from these permissions; together
// they name exactly the 124 granted command identifiers.
TEST(AclManifests, GrantedPermissionsNameTheGrantedCommands) {
  // References with a prefix resolve within that manifest, and the two without one give bare
  // command names. fs:allow-write-file alone accounts for three commands: open, write and
  // write_file.
  const char* references[] = {"allow-list-system-printers",
                              "allow-print-raw-data",
                              "core:default",
                              "dialog:default",
                              "fs:allow-write-file",
                              "notification:default",
                              "opener:default",
                              "process:default",
                              "updater:default"};
  // The set removes any command named by more than one reference. Its ByteOrder ordering gives the
  // order in which the expected list is written.
  std::set<std::string, ByteOrder> granted;
  for (const auto* reference : references) {
    const auto r = resolve(manifests(), reference);
    ASSERT_TRUE(r.has_value()) << reference << ": " << r.error().message;
    // None of these references may contribute a denied command, so everything they name is
    // granted.
    EXPECT_TRUE(r->denied.empty()) << reference;
    for (const auto& command : r->allowed) granted.insert(command.identifier());
  }
  // clang-format off
  const Strings expected{
      "list_system_printers", "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name",
      "plugin:app|register_listener", "plugin:app|remove_listener",
      "plugin:app|supports_multiple_windows", "plugin:app|toolkit_version", "plugin:app|version",
      "plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save", "plugin:event|emit",
      "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten", "plugin:fs|open",
      "plugin:fs|write", "plugin:fs|write_file", "plugin:image|from_bytes",
      "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba", "plugin:image|size",
      "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
      "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new",
      "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at",
      "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu",
      "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
      "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
      "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
      "plugin:notification|batch", "plugin:notification|cancel",
      "plugin:notification|check_permissions", "plugin:notification|create_channel",
      "plugin:notification|delete_channel", "plugin:notification|get_active",
      "plugin:notification|get_pending", "plugin:notification|is_permission_granted",
      "plugin:notification|list_channels", "plugin:notification|notify",
      "plugin:notification|permission_state", "plugin:notification|register_action_types",
      "plugin:notification|register_listener", "plugin:notification|remove_active",
      "plugin:notification|request_permission", "plugin:notification|show",
      "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir", "plugin:path|basename",
      "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute", "plugin:path|join",
      "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
      "plugin:process|exit", "plugin:process|restart", "plugin:resources|close",
      "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id",
      "plugin:tray|set_icon", "plugin:tray|set_icon_as_template",
      "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
      "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path",
      "plugin:tray|set_title", "plugin:tray|set_tooltip", "plugin:tray|set_visible",
      "plugin:updater|check", "plugin:updater|download", "plugin:updater|download_and_install",
      "plugin:updater|install", "plugin:webview|get_all_webviews",
      "plugin:webview|internal_toggle_devtools", "plugin:webview|webview_position",
      "plugin:webview|webview_size", "plugin:window|activity_name",
      "plugin:window|available_monitors", "plugin:window|current_monitor",
      "plugin:window|cursor_position", "plugin:window|get_all_windows",
      "plugin:window|inner_position", "plugin:window|inner_size",
      "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
      "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled",
      "plugin:window|is_focused", "plugin:window|is_fullscreen", "plugin:window|is_maximizable",
      "plugin:window|is_maximized", "plugin:window|is_minimizable", "plugin:window|is_minimized",
      "plugin:window|is_resizable", "plugin:window|is_visible", "plugin:window|monitor_from_point",
      "plugin:window|outer_position", "plugin:window|outer_size", "plugin:window|primary_monitor",
      "plugin:window|scale_factor", "plugin:window|scene_identifier", "plugin:window|theme",
      "plugin:window|title", "print_raw_data"};
  // clang-format on
  EXPECT_EQ(Strings(granted.begin(), granted.end()), expected);
  // 2 application commands, 92 from core, 3 from dialog, 3 from fs, 16 from notification, and 2
  // each from opener and process, plus 4 from updater, give 124 with no overlaps.
  EXPECT_EQ(expected.size(), 124u);
}

// The JSON object has one key per manifest, 18 in all, in the same order as the map. A missing
// default set is written as null.
TEST(AclManifests, JsonFormShowsEveryManifest) {
  const auto json = to_json(manifests());
  EXPECT_EQ(json.size(), 18u);
  EXPECT_EQ(json.begin().key(), "__app-acl__");
  EXPECT_EQ(json["__app-acl__"]["default_set"], nullptr);
  // The comparison is on the serialized text, so it fixes the field order inside every object,
  // including "permissions" before "permission_sets". Absent optionals appear as null and empty
  // command lists as [].
  EXPECT_EQ(json["core:resources"].dump(),
            R"({"default_set":{"identifier":"default","description":"","members":["allow-close"]},)"
            R"("global_scope_schema":null,"permissions":{)"
            R"("allow-close":{"identifier":"allow-close","description":null,)"
            R"("allowed_commands":["close"],"denied_commands":[],"scope_allow":null,)"
            R"("scope_deny":null,"platforms":null,"version":null},)"
            R"("deny-close":{"identifier":"deny-close","description":null,)"
            R"("allowed_commands":[],"denied_commands":["close"],"scope_allow":null,)"
            R"("scope_deny":null,"platforms":null,"version":null}},"permission_sets":{}})");
  // fs's 151 named sets appear in the JSON. Its scope values are written out unchanged, as the
  // scope-home-index entry below shows.
  EXPECT_EQ(json["fs"]["permission_sets"].size(), 151u);
  EXPECT_EQ(json["fs"]["permissions"]["scope-home-index"]["scope_allow"].dump(),
            R"([{"path":"$HOME"}])");
}

}  // namespace
