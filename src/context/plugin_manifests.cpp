// The plugin manifests but the file system's: dialog, log, notification, opener, process, updater.
#include "context/manifest_tables.h"

namespace context::tables {
namespace {

using toolkit::acl::AclManifest;

// A permission name and the command behind it: the dialog's ask and confirm are `message`.
struct NamedCommand {
  // The name that forms the permission's identifier, such as "ask" for allow-ask and deny-ask.
  std::string_view name;
  std::string_view command;
};

// clang-format off
constexpr NamedCommand kDialogNames[] = {
    {"ask", "message"}, {"confirm", "message"}, {"message", "message"}, {"open", "open"},
    {"save", "save"}};
// Three of the five allow- permissions; ask and confirm are left out, though their command is
// still allowed through allow-message.
constexpr std::string_view kDialogDefault[] = {"allow-message", "allow-save", "allow-open"};

constexpr std::string_view kLogCommands[] = {"log"};
constexpr std::string_view kLogDefault[] = {"allow-log"};

constexpr std::string_view kNotificationCommands[] = {
    "batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
    "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
    "register_action_types", "register_listener", "remove_active", "request_permission", "show"};
// Every one of the sixteen allow- permissions, listed in a different order from the commands.
constexpr std::string_view kNotificationDefault[] = {
    "allow-is-permission-granted", "allow-request-permission", "allow-notify",
    "allow-register-action-types", "allow-register-listener", "allow-cancel", "allow-get-pending",
    "allow-remove-active", "allow-get-active", "allow-check-permissions", "allow-show",
    "allow-batch", "allow-list-channels", "allow-delete-channel", "allow-create-channel",
    "allow-permission-state"};

constexpr std::string_view kOpenerCommands[] = {"open_path", "open_url", "reveal_item_in_dir"};
// allow-open-path is left out, and allow-default-urls names the scope permission that
// opener_manifest adds by hand.
constexpr std::string_view kOpenerDefault[] = {
    "allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"};
// Addresses the opener may hand to the system's handlers.
constexpr std::string_view kDefaultUrls[] = {"mailto:*", "tel:*", "http://*", "https://*"};

constexpr std::string_view kProcessCommands[] = {"exit", "restart"};
constexpr std::string_view kProcessDefault[] = {"allow-exit", "allow-restart"};

constexpr std::string_view kUpdaterCommands[] = {
    "check", "download", "download_and_install", "install"};
constexpr std::string_view kUpdaterDefault[] = {
    "allow-check", "allow-download", "allow-install", "allow-download-and-install"};
// clang-format on

}  // namespace

AclManifest dialog_manifest() {
  AclManifest manifest{.default_set = make_set(toolkit::acl::kDefaultSetId, kDialogDefault)};
  // The identifier comes from the name and the allowed command from the second field, so allow-ask
  // and allow-confirm both allow `message`.
  for (const auto& [name, command] : kDialogNames) {
    add_permission(manifest.permissions,
                   allow_permission(rule_identifier("allow-", name), Names(&command, 1)));
  }
  for (const auto& [name, command] : kDialogNames) {
    // Likewise deny-ask and deny-confirm each deny `message`, so five names give ten permissions.
    add_permission(manifest.permissions, deny_permission(rule_identifier("deny-", name), command));
  }
  return manifest;
}

// The rule's six permissions and `allow-default-urls`, which allows no command and carries the
// URL scope; it has no deny twin.
AclManifest opener_manifest() {
  // The default set built here already names allow-default-urls before that permission is added
  // below.
  auto manifest = rule_manifest({kOpenerCommands, kOpenerDefault});
  std::vector<toolkit::acl::ScopeEntry> urls;
  urls.reserve(std::size(kDefaultUrls));
  // Each pattern becomes its own {"url": pattern} object, in the order of kDefaultUrls.
  for (const auto url : kDefaultUrls) urls.push_back(scope_value("url", std::string(url)));
  add_permission(manifest.permissions, scope_permission("allow-default-urls", std::move(urls)));
  return manifest;
}

// These definitions come after the functions; the extern declarations in manifest_tables.h make
// them reachable from manifests.cpp, which passes them to rule_manifest.
constexpr RuleTable kLog{kLogCommands, kLogDefault};
constexpr RuleTable kNotification{kNotificationCommands, kNotificationDefault};
constexpr RuleTable kProcess{kProcessCommands, kProcessDefault};
constexpr RuleTable kUpdater{kUpdaterCommands, kUpdaterDefault};

}  // namespace context::tables
