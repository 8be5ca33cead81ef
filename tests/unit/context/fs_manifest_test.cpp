/*
 * Checks the "fs" manifest from context::build_acl_manifests. It covers the identifiers of its
 * permissions and permission sets in map order, the allow and deny permission of each command, the
 * command groups, the scope families with their path values for each base directory, the naming
 * rule of the sets, and what the resolver yields for the default set and some directory sets. The
 * manifests are built once into a static and every test reads the "fs" entry. keys_of() and
 * paths() turn manifest data into ordered string lists, so each check compares whole lists and
 * their order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "context/manifests.h"
#include "toolkit/acl/resolve.h"

namespace {

using namespace toolkit::acl;
using Strings = std::vector<std::string>;

const AclManifests& manifests() {
  // Built once on first use; the tests only read it.
  static const AclManifests built = context::build_acl_manifests();
  return built;
}
const AclManifest& fs() {
  return manifests().at("fs");
}

template <class Map>
Strings keys_of(const Map& map) {
  Strings keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

// The path values of a permission; a permission without scope values gives none.
std::optional<Strings> paths(const AclPermission& permission) {
  // A permission without scope values gives nothing, which is different from an empty list. Tests
  // use this to tell "no scope" apart from "no paths".
  if (!permission.scope_allow) return std::nullopt;
  Strings out;
  for (const auto& value : *permission.scope_allow) {
    // Each value must be a one-key object {"path": string}. If it is not, the failure is reported
    // and value() still appends a string (empty when the key is missing), so the list comparison
    // that follows fails as well.
    EXPECT_TRUE(value.is_object() && value.size() == 1 && value.contains("path") &&
                value["path"].is_string())
        << value.dump();
    out.push_back(value.value("path", ""));
  }
  return out;
}

// clang-format off
const Strings kCommands{
    "copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read",
    "read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
    "remove", "rename", "seek", "size", "start_accessing_security_scoped_resource", "stat",
    "stop_accessing_security_scoped_resource", "truncate", "unwatch", "watch", "write",
    "write_file", "write_text_file"};
// clang-format on

// clang-format off
const Strings kPermissionIds{
    "allow-copy-file", "allow-create", "allow-exists", "allow-fstat", "allow-ftruncate",
    "allow-lstat", "allow-mkdir", "allow-open", "allow-read", "allow-read-dir", "allow-read-file",
    "allow-read-text-file", "allow-read-text-file-lines", "allow-read-text-file-lines-next",
    "allow-remove", "allow-rename", "allow-seek", "allow-size",
    "allow-start-accessing-security-scoped-resource", "allow-stat",
    "allow-stop-accessing-security-scoped-resource", "allow-truncate", "allow-unwatch",
    "allow-watch", "allow-write", "allow-write-file", "allow-write-text-file",
    "create-app-specific-dirs", "deny-copy-file", "deny-create", "deny-exists", "deny-fstat",
    "deny-ftruncate", "deny-lstat", "deny-mkdir", "deny-open", "deny-read", "deny-read-dir",
    "deny-read-file", "deny-read-text-file", "deny-read-text-file-lines",
    "deny-read-text-file-lines-next", "deny-remove", "deny-rename", "deny-seek", "deny-size",
    "deny-start-accessing-security-scoped-resource", "deny-stat",
    "deny-stop-accessing-security-scoped-resource", "deny-truncate", "deny-unwatch", "deny-watch",
    "deny-webview-data-linux", "deny-webview-data-windows", "deny-write", "deny-write-file",
    "deny-write-text-file", "read-all", "read-app-specific-dirs-recursive", "read-dirs",
    "read-files", "read-meta", "scope", "scope-app", "scope-app-index", "scope-app-recursive",
    "scope-appcache", "scope-appcache-index", "scope-appcache-recursive", "scope-appconfig",
    "scope-appconfig-index", "scope-appconfig-recursive", "scope-appdata", "scope-appdata-index",
    "scope-appdata-recursive", "scope-applocaldata", "scope-applocaldata-index",
    "scope-applocaldata-recursive", "scope-applog", "scope-applog-index", "scope-applog-recursive",
    "scope-audio", "scope-audio-index", "scope-audio-recursive", "scope-cache", "scope-cache-index",
    "scope-cache-recursive", "scope-config", "scope-config-index", "scope-config-recursive",
    "scope-data", "scope-data-index", "scope-data-recursive", "scope-desktop",
    "scope-desktop-index", "scope-desktop-recursive", "scope-document", "scope-document-index",
    "scope-document-recursive", "scope-download", "scope-download-index",
    "scope-download-recursive", "scope-exe", "scope-exe-index", "scope-exe-recursive", "scope-font",
    "scope-font-index", "scope-font-recursive", "scope-home", "scope-home-index",
    "scope-home-recursive", "scope-localdata", "scope-localdata-index", "scope-localdata-recursive",
    "scope-log", "scope-log-index", "scope-log-recursive", "scope-picture", "scope-picture-index",
    "scope-picture-recursive", "scope-public", "scope-public-index", "scope-public-recursive",
    "scope-resource", "scope-resource-index", "scope-resource-recursive", "scope-runtime",
    "scope-runtime-index", "scope-runtime-recursive", "scope-temp", "scope-temp-index",
    "scope-temp-recursive", "scope-template", "scope-template-index", "scope-template-recursive",
    "scope-video", "scope-video-index", "scope-video-recursive", "write-all", "write-files"};
// clang-format on

// clang-format off
const Strings kSetIds{
    "allow-app-meta", "allow-app-meta-recursive", "allow-app-read", "allow-app-read-recursive",
    "allow-app-write", "allow-app-write-recursive", "allow-appcache-meta",
    "allow-appcache-meta-recursive", "allow-appcache-read", "allow-appcache-read-recursive",
    "allow-appcache-write", "allow-appcache-write-recursive", "allow-appconfig-meta",
    "allow-appconfig-meta-recursive", "allow-appconfig-read", "allow-appconfig-read-recursive",
    "allow-appconfig-write", "allow-appconfig-write-recursive", "allow-appdata-meta",
    "allow-appdata-meta-recursive", "allow-appdata-read", "allow-appdata-read-recursive",
    "allow-appdata-write", "allow-appdata-write-recursive", "allow-applocaldata-meta",
    "allow-applocaldata-meta-recursive", "allow-applocaldata-read",
    "allow-applocaldata-read-recursive", "allow-applocaldata-write",
    "allow-applocaldata-write-recursive", "allow-applog-meta", "allow-applog-meta-recursive",
    "allow-applog-read", "allow-applog-read-recursive", "allow-applog-write",
    "allow-applog-write-recursive", "allow-audio-meta", "allow-audio-meta-recursive",
    "allow-audio-read", "allow-audio-read-recursive", "allow-audio-write",
    "allow-audio-write-recursive", "allow-cache-meta", "allow-cache-meta-recursive",
    "allow-cache-read", "allow-cache-read-recursive", "allow-cache-write",
    "allow-cache-write-recursive", "allow-config-meta", "allow-config-meta-recursive",
    "allow-config-read", "allow-config-read-recursive", "allow-config-write",
    "allow-config-write-recursive", "allow-data-meta", "allow-data-meta-recursive",
    "allow-data-read", "allow-data-read-recursive", "allow-data-write",
    "allow-data-write-recursive", "allow-desktop-meta", "allow-desktop-meta-recursive",
    "allow-desktop-read", "allow-desktop-read-recursive", "allow-desktop-write",
    "allow-desktop-write-recursive", "allow-document-meta", "allow-document-meta-recursive",
    "allow-document-read", "allow-document-read-recursive", "allow-document-write",
    "allow-document-write-recursive", "allow-download-meta", "allow-download-meta-recursive",
    "allow-download-read", "allow-download-read-recursive", "allow-download-write",
    "allow-download-write-recursive", "allow-exe-meta", "allow-exe-meta-recursive",
    "allow-exe-read", "allow-exe-read-recursive", "allow-exe-write", "allow-exe-write-recursive",
    "allow-font-meta", "allow-font-meta-recursive", "allow-font-read", "allow-font-read-recursive",
    "allow-font-write", "allow-font-write-recursive", "allow-home-meta",
    "allow-home-meta-recursive", "allow-home-read", "allow-home-read-recursive", "allow-home-write",
    "allow-home-write-recursive", "allow-localdata-meta", "allow-localdata-meta-recursive",
    "allow-localdata-read", "allow-localdata-read-recursive", "allow-localdata-write",
    "allow-localdata-write-recursive", "allow-log-meta", "allow-log-meta-recursive",
    "allow-log-read", "allow-log-read-recursive", "allow-log-write", "allow-log-write-recursive",
    "allow-picture-meta", "allow-picture-meta-recursive", "allow-picture-read",
    "allow-picture-read-recursive", "allow-picture-write", "allow-picture-write-recursive",
    "allow-public-meta", "allow-public-meta-recursive", "allow-public-read",
    "allow-public-read-recursive", "allow-public-write", "allow-public-write-recursive",
    "allow-resource-meta", "allow-resource-meta-recursive", "allow-resource-read",
    "allow-resource-read-recursive", "allow-resource-write", "allow-resource-write-recursive",
    "allow-runtime-meta", "allow-runtime-meta-recursive", "allow-runtime-read",
    "allow-runtime-read-recursive", "allow-runtime-write", "allow-runtime-write-recursive",
    "allow-temp-meta", "allow-temp-meta-recursive", "allow-temp-read", "allow-temp-read-recursive",
    "allow-temp-write", "allow-temp-write-recursive", "allow-template-meta",
    "allow-template-meta-recursive", "allow-template-read", "allow-template-read-recursive",
    "allow-template-write", "allow-template-write-recursive", "allow-video-meta",
    "allow-video-meta-recursive", "allow-video-read", "allow-video-read-recursive",
    "allow-video-write", "allow-video-write-recursive", "deny-default"};
// clang-format on

// Identifier word and variable of each base directory.
// clang-format off
const Strings kVariables{
    "$APPCACHE", "$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPLOG", "$AUDIO", "$CACHE",
    "$CONFIG", "$DATA", "$DESKTOP", "$DOCUMENT", "$DOWNLOAD", "$EXE", "$FONT", "$HOME",
    "$LOCALDATA", "$LOG", "$PICTURE", "$PUBLIC", "$RESOURCE", "$RUNTIME", "$TEMP", "$TEMPLATE",
    "$VIDEO"};
// clang-format on

TEST(FsManifest, PermissionsInStoredOrder) {
  // Byte order puts a name before any longer name it prefixes, e.g. "allow-read-text-file" before
  // "allow-read-text-file-lines".
  EXPECT_EQ(keys_of(fs().permissions), kPermissionIds);
  // Each map key must equal the identifier stored in its permission.
  for (const auto& [id, permission] : fs().permissions) EXPECT_EQ(permission.identifier, id);
}

TEST(FsManifest, SetsInMapOrder) {
  EXPECT_EQ(keys_of(fs().permission_sets), kSetIds);
  EXPECT_EQ(fs().permission_sets.begin()->first, "allow-app-meta");
  // The last set is "deny-default" because 'd' sorts after 'a', so every "allow-..." set comes
  // first.
  EXPECT_EQ(fs().permission_sets.rbegin()->first, "deny-default");
}

TEST(FsManifest, ScopeValueCounts) {
  std::size_t values = 0, without = 0;
  for (const auto& [id, permission] : fs().permissions) {
    // No permission carries deny values, and an allow list, when present, is never empty.
    EXPECT_FALSE(permission.scope_deny.has_value()) << id;
    if (permission.scope_allow) {
      EXPECT_FALSE(permission.scope_allow->empty()) << id;
      values += permission.scope_allow->size();
    } else {
      ++without;
    }
  }
  // 24 base directories with 2 + 1 + 2 paths each give 120 values, and the app family's 10 + 5 +
  // 10 give 25, for 145 in all. The 75 scope-family permissions hold values; the other 65 of the
  // 140 permissions hold none.
  EXPECT_EQ(values, 145u);
  EXPECT_EQ(without, 65u);
}

TEST(FsManifest, CommandPermissionsWithTheirTwoWidenedAllows) {
  // Collects every command any permission allows or denies, which must be exactly the 27 commands
  // of the plugin.
  std::set<std::string> named;
  for (const auto& [id, p] : fs().permissions) {
    named.insert(p.allowed_commands.begin(), p.allowed_commands.end());
    named.insert(p.denied_commands.begin(), p.denied_commands.end());
  }
  // Only the plugin's commands: no scope permission's name stands among them.
  EXPECT_EQ(Strings(named.begin(), named.end()), kCommands);

  for (const auto& command : kCommands) {
    std::string word = command;
    // Maps a command to its permission word: "read_text_file" becomes "read-text-file", which
    // gives the ids "allow-read-text-file" and "deny-read-text-file".
    std::ranges::replace(word, '_', '-');
    const auto& allow = fs().permissions.at("allow-" + word);
    const auto& deny = fs().permissions.at("deny-" + word);
    // Each deny permission denies only its own command and allows nothing, and neither permission
    // of the pair has scope values.
    EXPECT_EQ(deny.denied_commands, Strings{command});
    EXPECT_TRUE(deny.allowed_commands.empty());
    EXPECT_TRUE(allow.denied_commands.empty());
    EXPECT_FALSE(allow.scope_allow || deny.scope_allow) << command;
    // Only two allow permissions reach past their own command: read_text_file_lines also allows
    // its "_next" command, and write_file also allows open and write, in that order.
    if (command == "read_text_file_lines") {
      EXPECT_EQ(allow.allowed_commands,
                (Strings{"read_text_file_lines", "read_text_file_lines_next"}));
    } else if (command == "write_file") {
      EXPECT_EQ(allow.allowed_commands, (Strings{"write_file", "open", "write"}));
    } else {
      EXPECT_EQ(allow.allowed_commands, Strings{command}) << command;
    }
  }
}

TEST(FsManifest, CommandGroups) {
  struct Group {
    std::string id;
    Strings allows;
  };
  // Each group lists its allowed commands in stored order. The comparison checks that order, not
  // just the members.
  const Group groups[] = {
      {"read-all",
       {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
        "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch",
        "unwatch"}},
      {"read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}},
      {"read-files",
       {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
        "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"}},
      {"read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}},
      {"write-all",
       {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write",
        "write_file", "write_text_file"}},
      {"write-files",
       {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
        "write_text_file"}},
      // The scope permissions these two would name are left out (see fs_manifest.cpp).
      {"create-app-specific-dirs", {"mkdir"}},
      {"read-app-specific-dirs-recursive",
       {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
        "read_text_file_lines_next", "exists"}},
  };
  // No group denies anything or carries scope values, so the commands a group grants get their
  // paths only from scope permissions named beside it.
  for (const auto& [id, allows] : groups) {
    const auto& p = fs().permissions.at(id);
    EXPECT_EQ(p.allowed_commands, allows) << id;
    EXPECT_TRUE(p.denied_commands.empty()) << id;
    EXPECT_FALSE(p.scope_allow.has_value()) << id;
  }

  // Which permissions allow a command.
  auto allowing = [](const std::string& command) {
    // Lists the permissions that allow the command, in map order.
    Strings ids;
    for (const auto& [id, p] : fs().permissions) {
      if (std::ranges::find(p.allowed_commands, command) != p.allowed_commands.end()) {
        ids.push_back(id);
      }
    }
    return ids;
  };
  EXPECT_EQ(allowing("size"), (Strings{"allow-size", "read-meta"}));
  EXPECT_EQ(allowing("watch"), (Strings{"allow-watch", "read-all"}));
  EXPECT_EQ(allowing("unwatch"), (Strings{"allow-unwatch", "read-all"}));
  // mkdir is allowed by its own permission, by create-app-specific-dirs and by write-all, but not
  // by write-files.
  EXPECT_EQ(allowing("mkdir"), (Strings{"allow-mkdir", "create-app-specific-dirs", "write-all"}));
  EXPECT_EQ(allowing("write"),
            (Strings{"allow-write", "allow-write-file", "write-all", "write-files"}));
  // Erasing mkdir from write-all must leave exactly write-files' list in the same order, so the
  // two differ only by mkdir.
  auto write_all = fs().permissions.at("write-all").allowed_commands;
  std::erase(write_all, "mkdir");
  EXPECT_EQ(write_all, fs().permissions.at("write-files").allowed_commands);
}

TEST(FsManifest, ScopeFamilies) {
  // The base directories as listed; the "app" family is not among them and is checked separately.
  ASSERT_EQ(kVariables.size(), 24u);
  for (const auto& variable : kVariables) {
    std::string word;
    // Drops the '$' and lowers each upper-case letter by its offset from 'A', so "$APPCACHE"
    // becomes "appcache". This works because the variables hold only the letters A to Z.
    for (const char c : variable.substr(1)) word.push_back(static_cast<char>(c - 'A' + 'a'));
    SCOPED_TRACE(word);
    EXPECT_EQ(paths(fs().permissions.at("scope-" + word)), (Strings{variable, variable + "/*"}));
    EXPECT_EQ(paths(fs().permissions.at("scope-" + word + "-index")), Strings{variable});
    EXPECT_EQ(paths(fs().permissions.at("scope-" + word + "-recursive")),
              (Strings{variable, variable + "/**"}));
    for (const auto* suffix : {"", "-index", "-recursive"}) {
      // Scope permissions name no command at all; they only supply paths.
      const auto& p = fs().permissions.at("scope-" + word + suffix);
      EXPECT_TRUE(p.allowed_commands.empty() && p.denied_commands.empty());
    }
  }
  EXPECT_EQ(paths(fs().permissions.at("scope-home")), (Strings{"$HOME", "$HOME/*"}));
  EXPECT_EQ(paths(fs().permissions.at("scope-log-recursive")), (Strings{"$LOG", "$LOG/**"}));

  // The application group, in its own order.
  EXPECT_EQ(paths(fs().permissions.at("scope-app")),
            (Strings{"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA",
                     "$APPLOCALDATA/*", "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}));
  // The app family lists its five directories in its own order (config, data, local data, cache,
  // log), not in byte order.
  EXPECT_EQ(paths(fs().permissions.at("scope-app-index")),
            (Strings{"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}));
  EXPECT_EQ(paths(fs().permissions.at("scope-app-recursive")),
            (Strings{"$APPCONFIG", "$APPCONFIG/**", "$APPDATA", "$APPDATA/**", "$APPLOCALDATA",
                     "$APPLOCALDATA/**", "$APPCACHE", "$APPCACHE/**", "$APPLOG", "$APPLOG/**"}));

  // These three permissions have neither commands nor scope values.
  for (const auto* id : {"scope", "deny-webview-data-linux", "deny-webview-data-windows"}) {
    const auto& p = fs().permissions.at(id);
    EXPECT_TRUE(p.allowed_commands.empty() && p.denied_commands.empty()) << id;
    EXPECT_FALSE(p.scope_allow.has_value()) << id;
  }
}

TEST(FsManifest, SetsFollowTheFamilyRule) {
  // The word list has "app" plus one word for each of the 24 base directories, 25 words in all.
  Strings words{"app"};
  for (const auto& variable : kVariables) {
    std::string word;
    for (const char c : variable.substr(1)) word.push_back(static_cast<char>(c - 'A' + 'a'));
    words.push_back(word);
  }
  struct Kind {
    std::string suffix, group, scope_suffix;
  };
  // Each kind maps a set suffix to its command group and to the scope suffix it pairs with. For
  // example, "allow-desktop-meta" is expected to hold {"read-meta", "scope-desktop-index"}.
  const Kind kinds[] = {
      {"-meta", "read-meta", "-index"}, {"-meta-recursive", "read-meta", "-recursive"},
      {"-read", "read-all", ""},        {"-read-recursive", "read-all", "-recursive"},
      {"-write", "write-all", ""},      {"-write-recursive", "write-all", "-recursive"}};
  std::size_t member_entries = 0;
  std::set<std::string> named;
  for (const auto& [id, set] : fs().permission_sets) {
    EXPECT_EQ(set.description, "") << id;
    member_entries += set.members.size();
    for (const auto& member : set.members) {
      // Every member named by a set must resolve to a permission of the manifest.
      EXPECT_NE(find_permission(fs(), member), nullptr) << id << " names " << member;
      named.insert(member);
    }
  }
  // 25 words x 6 kinds = 150 sets of two members each make 300 entries, and deny-default adds its
  // 2.
  EXPECT_EQ(member_entries, 302u);
  // The distinct members are the 3 command groups, the 75 scope permissions and the two
  // webview-data deny permissions: 80 in all.
  EXPECT_EQ(named.size(), 80u);

  for (const auto& word : words) {
    for (const auto& [suffix, group, scope_suffix] : kinds) {
      const auto id = "allow-" + word + suffix;
      ASSERT_EQ(fs().permission_sets.count(id), 1u) << id;
      EXPECT_EQ(fs().permission_sets.at(id).members,
                (Strings{group, "scope-" + word + scope_suffix}))
          << id;
    }
  }
  EXPECT_EQ(fs().permission_sets.at("allow-desktop-meta").members,
            (Strings{"read-meta", "scope-desktop-index"}));
  EXPECT_EQ(fs().permission_sets.at("allow-desktop-write-recursive").members,
            (Strings{"write-all", "scope-desktop-recursive"}));
  EXPECT_EQ(fs().permission_sets.at("allow-app-read-recursive").members,
            (Strings{"read-all", "scope-app-recursive"}));
  EXPECT_EQ(fs().permission_sets.at("deny-default").members,
            (Strings{"deny-webview-data-linux", "deny-webview-data-windows"}));

  // None of these ids exists as a set. The default set is kept apart from the map, and no set
  // exists for an unlisted word or kind.
  for (const auto* missing : {"default", "allow-home", "deny-home-read", "deny-app-meta",
                              "allow-music-read", "allow-app"}) {
    EXPECT_EQ(fs().permission_sets.count(missing), 0u) << missing;
  }
}

TEST(FsManifest, DefaultSetResolvesThroughDenyDefault) {
  ASSERT_TRUE(fs().default_set.has_value());
  EXPECT_EQ(
      fs().default_set->members,
      (Strings{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
  EXPECT_EQ(fs().default_set->description, "");
  // find_set resolves "default" to the stored default set itself, not to a copy.
  EXPECT_EQ(find_set(fs(), "default"), &*fs().default_set);

  // Resolving "fs:default" expands the nested deny-default into its two permissions, keeping
  // member order. The allowed commands are mkdir followed by the six of
  // read-app-specific-dirs-recursive. None of the reached permissions denies anything or has scope
  // values.
  const auto r = resolve(manifests(), "fs:default");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  Strings reached, allowed;
  for (const auto& [manifest, permission] : r->permissions)
    reached.push_back(permission->identifier);
  for (const auto& command : r->allowed) allowed.emplace_back(command.name);
  EXPECT_EQ(reached, (Strings{"create-app-specific-dirs", "read-app-specific-dirs-recursive",
                              "deny-webview-data-linux", "deny-webview-data-windows"}));
  EXPECT_EQ(allowed, (Strings{"mkdir", "read_dir", "read_file", "read_text_file",
                              "read_text_file_lines", "read_text_file_lines_next", "exists"}));
  EXPECT_TRUE(r->denied.empty());
  EXPECT_TRUE(r->scope_allow.empty());

  const auto deny_default = resolve(manifests(), "fs:deny-default");
  ASSERT_TRUE(deny_default.has_value());
  EXPECT_EQ(deny_default->permissions.size(), 2u);
  // deny-default reaches its two permissions but yields no command and no scope value.
  EXPECT_TRUE(deny_default->allowed.empty() && deny_default->denied.empty());
  EXPECT_TRUE(deny_default->scope_allow.empty());
}

TEST(FsManifest, DirectorySetsResolveToCommandsAndPaths) {
  struct Case {
    std::string reference;
    std::size_t commands;
    Strings paths;
  };
  // The command counts come from the group each set names: read-meta 6, read-all 14, write-all 10.
  // allow-write-file, a plain permission, gives its 3 commands and no paths.
  const Case cases[] = {
      {"fs:allow-desktop-meta", 6, {"$DESKTOP"}},
      {"fs:allow-home-read-recursive", 14, {"$HOME", "$HOME/**"}},
      {"fs:allow-temp-write", 10, {"$TEMP", "$TEMP/*"}},
      {"fs:allow-app-read",
       14,
       {"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA", "$APPLOCALDATA/*",
        "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}},
      {"fs:allow-write-file", 3, {}},
  };
  for (const auto& [reference, commands, expected_paths] : cases) {
    const auto r = resolve(manifests(), reference);
    ASSERT_TRUE(r.has_value()) << reference;
    EXPECT_EQ(r->allowed.size(), commands) << reference;
    Strings got;
    for (const auto& scope : r->scope_allow) {
      EXPECT_EQ(scope.manifest, "fs");
      // Each resolved scope value refers to its JSON value, and only its "path" member is
      // compared.
      got.push_back((*scope.value)["path"]);
    }
    EXPECT_EQ(got, expected_paths) << reference;
    EXPECT_TRUE(r->denied.empty());
  }
  const auto write_file = resolve(manifests(), "fs:allow-write-file");
  ASSERT_TRUE(write_file.has_value());
  Strings ids;
  // identifier() is expected to put "plugin:fs|" in front of each name and to keep the allow
  // order, e.g. "write_file" becomes "plugin:fs|write_file".
  for (const auto& command : write_file->allowed) ids.push_back(command.identifier());
  EXPECT_EQ(ids, (Strings{"plugin:fs|write_file", "plugin:fs|open", "plugin:fs|write"}));
}

}  // namespace
