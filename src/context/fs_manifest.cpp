// The file-system plugin's manifest: 140 permissions in four families, 151 sets, a default set.
#include <array>

#include "context/manifest_tables.h"

namespace context::tables {
namespace {

using toolkit::acl::AclManifest;
using toolkit::acl::AclPermission;
using toolkit::acl::ScopeEntry;

// clang-format off
constexpr std::string_view kCommands[] = {
    "copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read",
    "read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
    "remove", "rename", "seek", "size", "start_accessing_security_scoped_resource", "stat",
    "stop_accessing_security_scoped_resource", "truncate", "unwatch", "watch", "write",
    "write_file", "write_text_file"};

// Two allow- permissions allow more than their own command; their deny- twins do not.
struct Widened {
  std::string_view command;
  std::span<const std::string_view> allows;
};
constexpr std::string_view kLinesAllows[] = {"read_text_file_lines", "read_text_file_lines_next"};
constexpr std::string_view kWriteFileAllows[] = {"write_file", "open", "write"};
constexpr Widened kWidened[] = {
    {"read_text_file_lines", kLinesAllows}, {"write_file", kWriteFileAllows}};

// Command groups named for a purpose. The two app-specific groups name only commands: the scope
// permission that each would pair with ("scope-app-index", "scope-app-recursive") is left out, so a
// grant of either brings no scope values of its own.
struct Group {
  std::string_view identifier;
  std::span<const std::string_view> allows;
};
constexpr std::string_view kReadAll[] = {
    "read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
    "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch"};
constexpr std::string_view kReadDirs[] = {"read_dir", "stat", "lstat", "fstat", "exists"};
constexpr std::string_view kReadFiles[] = {
    "read_file", "read", "open", "read_text_file", "read_text_file_lines",
    "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"};
constexpr std::string_view kReadMeta[] = {"read_dir", "stat", "lstat", "fstat", "exists", "size"};
constexpr std::string_view kWriteAll[] = {
    "mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write",
    "write_file", "write_text_file"};
constexpr std::string_view kWriteFiles[] = {
    "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
    "write_text_file"};
constexpr std::string_view kCreateAppDirs[] = {"mkdir"};
constexpr std::string_view kReadAppDirs[] = {
    "read_dir", "read_file", "read_text_file", "read_text_file_lines",
    "read_text_file_lines_next", "exists"};
constexpr Group kGroups[] = {
    {"create-app-specific-dirs", kCreateAppDirs}, {"read-all", kReadAll},
    {"read-app-specific-dirs-recursive", kReadAppDirs}, {"read-dirs", kReadDirs},
    {"read-files", kReadFiles}, {"read-meta", kReadMeta}, {"write-all", kWriteAll},
    {"write-files", kWriteFiles}};

// Base directories by identifier word, in byte order; the variable is "$" and the word in upper
// case. "app" stands for the application's five directories, in this order.
constexpr std::string_view kDirWords[] = {
    "appcache", "appconfig", "appdata", "applocaldata", "applog", "audio", "cache", "config",
    "data", "desktop", "document", "download", "exe", "font", "home", "localdata", "log",
    "picture", "public", "resource", "runtime", "temp", "template", "video"};
constexpr std::string_view kAppWord = "app";
constexpr std::string_view kAppDirWords[] = {
    "appconfig", "appdata", "applocaldata", "appcache", "applog"};

// The three scope permissions of a word: identifier suffix and the patterns after the variable.
struct ScopeKind {
  std::string_view suffix;
  std::span<const std::string_view> patterns;
};
constexpr std::string_view kEntries[] = {"", "/*"};
constexpr std::string_view kItself[] = {""};
constexpr std::string_view kTree[] = {"", "/**"};
constexpr ScopeKind kScopeKinds[] = {{"", kEntries}, {"-index", kItself}, {"-recursive", kTree}};

// Permissions that carry nothing.
constexpr std::string_view kEmpty[] = {
    "deny-webview-data-linux", "deny-webview-data-windows", "scope"};

// The six sets of a word: "allow-<word>" + suffix = {group, "scope-<word>" + scope suffix}.
struct SetKind {
  std::string_view suffix;
  std::string_view group;
  std::string_view scope_suffix;
};
constexpr SetKind kSetKinds[] = {
    {"-meta", "read-meta", "-index"}, {"-meta-recursive", "read-meta", "-recursive"},
    {"-read", "read-all", ""}, {"-read-recursive", "read-all", "-recursive"},
    {"-write", "write-all", ""}, {"-write-recursive", "write-all", "-recursive"}};

constexpr std::string_view kDenyDefault[] = {
    "deny-webview-data-linux", "deny-webview-data-windows"};
constexpr std::string_view kDefault[] = {
    "create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"};
// clang-format on

std::string variable(std::string_view word) {
  std::string text = "$";
  for (const char c : word) text.push_back(static_cast<char>(c - 'a' + 'A'));
  return text;
}

std::string joined(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string text;
  text.reserve(a.size() + b.size() + c.size());
  return text.append(a).append(b).append(c);
}

// The scope permissions of one word over the variables of `dir_words`, each variable giving its
// values in turn.
void add_scope_family(toolkit::acl::ByteMap<AclPermission>& permissions, std::string_view word,
                      std::span<const std::string_view> dir_words) {
  for (const auto& [suffix, patterns] : kScopeKinds) {
    std::vector<ScopeEntry> values;
    values.reserve(dir_words.size() * patterns.size());
    for (const auto dir : dir_words) {
      const auto var = variable(dir);
      for (const auto pattern : patterns) {
        values.push_back(scope_value("path", joined(var, pattern)));
      }
    }
    add_permission(permissions,
                   scope_permission(joined("scope-", word, suffix), std::move(values)));
  }
}

void add_set_family(toolkit::acl::ByteMap<toolkit::acl::AclPermissionSet>& sets,
                    std::string_view word) {
  for (const auto& [suffix, group, scope_suffix] : kSetKinds) {
    const auto scope = joined("scope-", word, scope_suffix);
    const std::array<std::string_view, 2> members{group, scope};
    auto set = make_set(joined("allow-", word, suffix), members);
    auto key = set.identifier;
    sets.emplace_hint(sets.end(), std::move(key), std::move(set));
  }
}

}  // namespace

AclManifest fs_manifest() {
  AclManifest manifest{.default_set = make_set(toolkit::acl::kDefaultSetId, kDefault)};
  auto& permissions = manifest.permissions;

  for (const auto& command : kCommands) {
    std::span<const std::string_view> allows(&command, 1);
    for (const auto& widened : kWidened) {
      if (widened.command == command) allows = widened.allows;
    }
    add_permission(permissions, allow_permission(rule_identifier("allow-", command), allows));
    add_permission(permissions, deny_permission(rule_identifier("deny-", command), command));
  }
  for (const auto& [identifier, allows] : kGroups) {
    add_permission(permissions, allow_permission(std::string(identifier), allows));
  }
  for (const auto identifier : kEmpty) {
    add_permission(permissions, AclPermission{.identifier = std::string(identifier)});
  }
  add_scope_family(permissions, kAppWord, kAppDirWords);
  for (const auto& word : kDirWords) add_scope_family(permissions, word, Names(&word, 1));

  auto& sets = manifest.permission_sets;
  add_set_family(sets, kAppWord);
  for (const auto word : kDirWords) add_set_family(sets, word);
  sets.emplace("deny-default", make_set("deny-default", kDenyDefault));
  return manifest;
}

}  // namespace context::tables
