/*
 * Tests the ACL manifest layer: the byte order its maps use, and how command identifiers and
 * permission references are formed. It checks how resolve expands a reference into reached
 * permissions, allowed and denied commands and scope entries, along with its errors and size
 * limits. It also checks the JSON dump of a manifest map. The Resolve fixture builds one small
 * catalogue in SetUp for each of its tests to resolve against, and its static helpers flatten
 * results into strings for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/acl/acl_json.h"
#include "toolkit/acl/manifest.h"
#include "toolkit/acl/resolve.h"

namespace {

using namespace toolkit::acl;

TEST(ByteOrder, ComparesUnsignedBytesWithPrefixesFirst) {
  struct Case {
    std::string lower, higher;
  };
  // Under a signed char comparison a byte above 0x7f would be negative and sort first; the "z"
  // case requires the unsigned result, and '-', '_' and upper case all lie below lower-case
  // letters in ASCII.
  const Case cases[] = {
      {"core", "core:app"},                       // a prefix comes first
      {"__app-acl__", "core"},                    // '_' before lower-case letters
      {"scope-app-recursive", "scope-appcache"},  // '-' before letters
      {"allow-emit", "allow-emit-to"},            //
      {"allow-set-as-window-menu", "allow-set-as-windows-menu-for-nsapp"},
      {"plugin:menu|set_as_window_menu", "plugin:menu|set_as_windows_menu_for_nsapp"},
      {"Z", "a"},         // upper case before lower case
      {"z", "\xC3\xA7"},  // bytes above 0x7f after ASCII (unsigned)
      {"", "a"},
  };
  const ByteOrder less;
  for (const auto& [lower, higher] : cases) {
    EXPECT_TRUE(less(lower, higher)) << lower << " < " << higher;
    EXPECT_FALSE(less(higher, lower)) << higher << " < " << lower;
    // The order is irreflexive, as a strict weak order for std::map must be.
    EXPECT_FALSE(less(lower, lower));
  }

  // The keys are inserted out of order, so the iteration order checked below comes from ByteOrder
  // alone.
  ByteMap<int> map;
  for (const auto& key :
       {"\xC3\xA7", "scope-appcache", "core:app", "scope-app-recursive", "core", "__app-acl__"}) {
    map.emplace(key, 0);
  }
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"__app-acl__", "core", "core:app",
                                            "scope-app-recursive", "scope-appcache", "\xC3\xA7"}));
  // Transparent lookup by string_view.
  EXPECT_NE(map.find(std::string_view("core:app")), map.end());
  // Lookup is exact: a prefix of an existing key finds nothing.
  EXPECT_EQ(map.find(std::string_view("core:ap")), map.end());
}

// The application manifest keeps bare command names; "core:X" becomes plugin:X|command; any other
// manifest M becomes plugin:M|command.
TEST(CommandIdentifier, FollowsTheManifestKey) {
  struct Case {
    std::string_view manifest, command, identifier;
  };
  const Case cases[] = {
      {"__app-acl__", "print_raw_data", "print_raw_data"},
      {"core:window", "internal_toggle_maximize", "plugin:window|internal_toggle_maximize"},
      {"core:app", "version", "plugin:app|version"},
      {"fs", "write_file", "plugin:fs|write_file"},
      {"updater", "download_and_install", "plugin:updater|download_and_install"},
      // Only a leading "core:" is the core prefix.
      {"corex", "run", "plugin:corex|run"},
  };
  for (const auto& [manifest, command, identifier] : cases) {
    EXPECT_EQ(command_identifier(manifest, command), identifier);
  }
}

TEST(ParsePermissionRef, SplitsAtTheLastColon) {
  struct Case {
    std::string_view text;
    std::string_view manifest, identifier;
  };
  // Text without a colon names the application manifest "__app-acl__".
  const Case good[] = {
      {"core:window:allow-close", "core:window", "allow-close"},
      {"fs:default", "fs", "default"},
      {"core:default", "core", "default"},
      {"allow-print-raw-data", "__app-acl__", "allow-print-raw-data"},
      {"a:b:c:d", "a:b:c", "d"},
  };
  for (const auto& [text, manifest, identifier] : good) {
    const auto ref = parse_permission_ref(text);
    ASSERT_TRUE(ref.has_value()) << text;
    EXPECT_EQ(*ref, (PermissionRef{manifest, identifier})) << text;
  }
  // A set member without a colon names an entry of the set's own manifest.
  EXPECT_EQ(parse_permission_ref("deny-default", "fs"), (PermissionRef{"fs", "deny-default"}));

  // Empty text, or an empty part on either side of the last colon, is malformed, and each error
  // must carry a message.
  for (const std::string_view bad : {"", ":", "core:", ":allow-x", "core:window:"}) {
    const auto ref = parse_permission_ref(bad);
    ASSERT_FALSE(ref.has_value()) << bad;
    EXPECT_EQ(ref.error().kind, ResolveErrorKind::malformed_identifier) << bad;
    EXPECT_FALSE(ref.error().message.empty());
  }
}

AclPermission allow(std::string id, std::vector<std::string> commands) {
  return {.identifier = std::move(id), .allowed_commands = std::move(commands)};
}
AclPermission deny(std::string id, std::vector<std::string> commands) {
  return {.identifier = std::move(id), .denied_commands = std::move(commands)};
}
AclPermissionSet set(std::string id, std::vector<std::string> members) {
  return {.identifier = std::move(id), .members = std::move(members)};
}
// A scope entry is a JSON object with one "path" member, as the dumps below show.
ScopeEntry path(const char* text) {
  return ScopeEntry{{"path", text}};
}
void put(AclManifest& manifest, AclPermission permission) {
  // The key is copied before either argument is moved, so it is never read from a moved-from
  // permission.
  auto key = permission.identifier;
  manifest.permissions.emplace(std::move(key), std::move(permission));
}
void put(AclManifest& manifest, AclPermissionSet s) {
  auto key = s.identifier;
  manifest.permission_sets.emplace(std::move(key), std::move(s));
}

// A small catalogue with the shapes the real one has: an application manifest without a default
// set, a manifest whose default set gathers other manifests' default sets, identifiers repeated
// across manifests, and a default set that reaches permissions through a set.
class Resolve : public ::testing::Test {
 protected:
  // The application manifest gets no default set, so "__app-acl__:default" fails below.
  void SetUp() override {
    auto& app = manifests_["__app-acl__"];
    put(app, allow("allow-print-raw-data", {"print_raw_data"}));

    // core has no permissions of its own; its default set lists core:b's default before core:a's.
    manifests_["core"].default_set = set("default", {"core:b:default", "core:a:default"});

    // core:a and core:b both define allow-new for command new, so results must keep which manifest
    // each came from.
    auto& a = manifests_["core:a"];
    put(a, allow("allow-new", {"new"}));
    put(a, deny("deny-new", {"new"}));
    a.default_set = set("default", {"allow-new"});

    auto& b = manifests_["core:b"];
    put(b, allow("allow-new", {"new"}));
    put(b, allow("allow-get", {"get"}));
    b.default_set = set("default", {"allow-get", "allow-new"});

    auto& fs = manifests_["fs"];
    put(fs, allow("read-all", {"read", "stat"}));
    put(fs, allow("allow-write-file", {"write_file", "open", "write"}));
    put(fs, deny("deny-write-file", {"write_file"}));
    put(fs, AclPermission{.identifier = "scope-home",
                          .scope_allow = std::vector{path("$HOME"), path("$HOME/*")}});
    put(fs, AclPermission{.identifier = "no-tmp", .scope_deny = std::vector{path("/tmp")}});
    // These permissions have no commands and no scopes: they are reached but contribute nothing.
    put(fs, AclPermission{.identifier = "deny-webview-data-linux"});
    put(fs, AclPermission{.identifier = "deny-webview-data-windows"});
    put(fs, set("allow-home-read", {"read-all", "scope-home"}));
    put(fs, set("deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}));
    // This set reaches read-all both directly and through allow-home-read.
    put(fs, set("twice", {"allow-home-read", "read-all"}));
    fs.default_set = set("default", {"allow-write-file", "deny-default", "deny-write-file"});

    // The malformed sets are a self cycle, a two-step cycle from ping to pong, a dangling member,
    // a member in an unknown manifest, and a member with an empty identifier.
    auto& bad = manifests_["bad"];
    put(bad, set("self", {"self"}));
    put(bad, set("ping", {"pong"}));
    put(bad, set("pong", {"ping"}));
    put(bad, set("dangling", {"missing"}));
    put(bad, set("elsewhere", {"nowhere:default"}));
    put(bad, set("broken", {"fs:"}));
    // A sets-map entry named "default" is not the default set.
    put(bad, set("default", {"self"}));
  }

  static std::vector<std::string> identifiers(const std::vector<ResolvedCommand>& commands) {
    std::vector<std::string> out;
    for (const auto& command : commands) out.push_back(command.identifier());
    return out;
  }
  static std::vector<std::string> texts(const std::vector<ResolvedScope>& scopes) {
    std::vector<std::string> out;
    for (const auto& scope : scopes)
      out.push_back(std::string(scope.manifest) + " " + scope.value->dump());
    return out;
  }
  static std::vector<std::string> reached(const Resolution& r) {
    std::vector<std::string> out;
    for (const auto& [manifest, permission] : r.permissions) {
      out.push_back(std::string(manifest) + ":" + permission->identifier);
    }
    return out;
  }

  AclManifests manifests_;
};

TEST_F(Resolve, UnqualifiedIdentifierNamesTheApplicationManifest) {
  // There is no colon, so the application manifest is searched.
  const auto r = resolve(manifests_, "allow-print-raw-data");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(identifiers(r->allowed), std::vector<std::string>{"print_raw_data"});
  EXPECT_TRUE(r->denied.empty());
  EXPECT_TRUE(r->scope_allow.empty());
}

TEST_F(Resolve, SetsOfOtherManifestsInMemberOrder) {
  const auto r = resolve(manifests_, "core:default");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // core:b's default first, in its own member order, then core:a's.
  EXPECT_EQ(reached(*r),
            (std::vector<std::string>{"core:b:allow-get", "core:b:allow-new", "core:a:allow-new"}));
  EXPECT_EQ(identifiers(r->allowed),
            (std::vector<std::string>{"plugin:b|get", "plugin:b|new", "plugin:a|new"}));
  // Views point at the map's own keys, not at the text that was resolved.
  EXPECT_EQ(r->allowed[0].manifest.data(), manifests_.find("core:b")->first.data());
  EXPECT_TRUE(r->denied.empty());
}

TEST_F(Resolve, SameIdentifierResolvesWithinItsOwnManifest) {
  const auto a = resolve(manifests_, "core:a:allow-new");
  const auto b = resolve(manifests_, "core:b:allow-new");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(identifiers(a->allowed), std::vector<std::string>{"plugin:a|new"});
  EXPECT_EQ(identifiers(b->allowed), std::vector<std::string>{"plugin:b|new"});
  // The identifier is the same, but the permission objects differ.
  EXPECT_NE(a->permissions[0].permission, b->permissions[0].permission);
  // Unqualified, it would be the application manifest's, which has none.
  const auto app = resolve(manifests_, "allow-new");
  ASSERT_FALSE(app.has_value());
  EXPECT_EQ(app.error().kind, ResolveErrorKind::unknown_identifier);
}

TEST_F(Resolve, DefaultSetThroughANestedSet) {
  const auto r = resolve(manifests_, "fs:default");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // Members expand depth-first in place, so deny-default's two members come between
  // allow-write-file and deny-write-file.
  EXPECT_EQ(reached(*r),
            (std::vector<std::string>{"fs:allow-write-file", "fs:deny-webview-data-linux",
                                      "fs:deny-webview-data-windows", "fs:deny-write-file"}));
  EXPECT_EQ(
      identifiers(r->allowed),
      (std::vector<std::string>{"plugin:fs|write_file", "plugin:fs|open", "plugin:fs|write"}));
  // write_file stays in both the allowed and the denied list; resolve does not cancel one against
  // the other.
  EXPECT_EQ(identifiers(r->denied), std::vector<std::string>{"plugin:fs|write_file"});
  EXPECT_TRUE(r->scope_allow.empty());

  const auto deny_default = resolve(manifests_, "fs:deny-default");
  ASSERT_TRUE(deny_default.has_value());
  // Two permissions are reached, yet both command lists stay empty.
  EXPECT_EQ(deny_default->permissions.size(), 2u);
  EXPECT_TRUE(deny_default->allowed.empty());
  EXPECT_TRUE(deny_default->denied.empty());
}

TEST_F(Resolve, ScopeValuesInOrderWithTheirManifest) {
  const auto r = resolve(manifests_, "fs:allow-home-read");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(identifiers(r->allowed),
            (std::vector<std::string>{"plugin:fs|read", "plugin:fs|stat"}));
  EXPECT_EQ(texts(r->scope_allow),
            (std::vector<std::string>{R"(fs {"path":"$HOME"})", R"(fs {"path":"$HOME/*"})"}));
  EXPECT_TRUE(r->scope_deny.empty());

  const auto deny = resolve(manifests_, "fs:no-tmp");
  ASSERT_TRUE(deny.has_value());
  EXPECT_EQ(texts(deny->scope_deny), std::vector<std::string>{R"(fs {"path":"/tmp"})"});
  EXPECT_TRUE(deny->scope_allow.empty());
}

TEST_F(Resolve, PermissionReachedTwiceContributesTwice) {
  const auto r = resolve(manifests_, "fs:twice");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // allow-home-read gives read-all and scope-home, then read-all comes again, so allowed holds
  // read and stat twice: 4 entries.
  EXPECT_EQ(reached(*r), (std::vector<std::string>{"fs:read-all", "fs:scope-home", "fs:read-all"}));
  EXPECT_EQ(r->allowed.size(), 4u);
}

TEST_F(Resolve, BadReferencesGiveClearErrors) {
  struct Case {
    std::string_view reference;
    ResolveErrorKind kind;
    std::string_view message_part;
  };
  // "core:allow-new" finds manifest core, which has no allow-new, so the error names "core".
  // "fs:allow-home" is only a prefix of allow-home-read. "bad:ping" cycles back through pong.
  // "bad:broken" reports its malformed member together with the set it sits in.
  const Case cases[] = {
      {"", ResolveErrorKind::malformed_identifier, "empty"},
      {"core:a:", ResolveErrorKind::malformed_identifier, "MANIFEST:IDENTIFIER"},
      {"nope:allow-new", ResolveErrorKind::unknown_manifest, "\"nope\""},
      {"core:a:allow-zzz", ResolveErrorKind::unknown_identifier, "\"allow-zzz\""},
      {"__app-acl__:default", ResolveErrorKind::unknown_identifier, "\"default\""},
      {"core:allow-new", ResolveErrorKind::unknown_identifier, "\"core\""},
      {"fs:allow-home", ResolveErrorKind::unknown_identifier, "allow-home"},
      {"bad:self", ResolveErrorKind::set_cycle, "\"bad:self\" contains itself"},
      {"bad:ping", ResolveErrorKind::set_cycle, "contains itself"},
      {"bad:dangling", ResolveErrorKind::unknown_identifier, "\"missing\""},
      {"bad:elsewhere", ResolveErrorKind::unknown_manifest, "\"nowhere\""},
      {"bad:broken", ResolveErrorKind::malformed_identifier, "in set \"bad:broken\""},
      // "default" is the default field, never the sets-map entry of that name.
      {"bad:default", ResolveErrorKind::unknown_identifier, "\"default\""},
  };
  for (const auto& [reference, kind, message_part] : cases) {
    const auto r = resolve(manifests_, reference);
    ASSERT_FALSE(r.has_value()) << reference;
    EXPECT_EQ(r.error().kind, kind) << reference << ": " << r.error().message;
    // Only a fragment of the message is required, so the full wording can change.
    EXPECT_NE(r.error().message.find(message_part), std::string::npos)
        << reference << ": " << r.error().message;
  }
}

TEST(ResolveLimits, DeepAndExplodingSetsAreRefused) {
  AclManifests manifests;
  auto& m = manifests["m"];
  put(m, allow("allow-x", {"x"}));
  // A chain deeper than the nesting limit.
  for (std::size_t i = 0; i <= kMaxSetDepth; ++i) {
    // deep0 through deep(kMaxSetDepth + 1) form a chain of kMaxSetDepth + 2 sets ending at
    // allow-x; from deep2 the chain is kMaxSetDepth sets long.
    put(m, set("deep" + std::to_string(i), {"deep" + std::to_string(i + 1)}));
  }
  put(m, set("deep" + std::to_string(kMaxSetDepth + 1), {"allow-x"}));
  // Each level names the next twice: 2^20 permissions from 21 small sets.
  for (int i = 0; i < 20; ++i) {
    const auto next = "wide" + std::to_string(i + 1);
    put(m, set("wide" + std::to_string(i), {next, next}));
  }
  put(m, set("wide20", {"allow-x"}));

  const auto deep = resolve(manifests, "m:deep0");
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().kind, ResolveErrorKind::too_large);
  // Just inside the limit resolves.
  const auto shallow = resolve(manifests, "m:deep2");
  ASSERT_TRUE(shallow.has_value()) << shallow.error().message;
  EXPECT_EQ(shallow->allowed.size(), 1u);

  const auto wide = resolve(manifests, "m:wide0");
  ASSERT_FALSE(wide.has_value());
  EXPECT_EQ(wide.error().kind, ResolveErrorKind::too_large);
  // wide10 starts 11 sets into that chain and reaches allow-x 2^10 = 1024 times, which resolves,
  // so the size limit lies between 2^10 and 2^20.
  const auto narrow = resolve(manifests, "m:wide10");
  ASSERT_TRUE(narrow.has_value());
  EXPECT_EQ(narrow->allowed.size(), 1u << 10);
}

// Maps print in ByteOrder, with core before core:app. An absent optional field prints null, while
// a present but empty scope_allow prints [], and command lists print [] when empty.
TEST(AclJson, RecordsPrintEveryFieldNullWhenAbsent) {
  AclManifests manifests;
  auto& m = manifests["core:app"];
  put(m, allow("allow-version", {"version"}));
  put(m, AclPermission{.identifier = "limited",
                       .description = "only here",
                       .denied_commands = {"exit"},
                       .scope_allow = std::vector<ScopeEntry>{},
                       .scope_deny = std::vector{path("/tmp")},
                       .platforms = std::vector<std::string>{"linux", "windows"},
                       .version = 2});
  // The set's description prints as "" though none was given, unlike a permission's absent
  // description, which prints null.
  m.default_set = set("default", {"allow-version"});
  // ordered_json keeps its members in the order they were written.
  manifests["core"].global_scope_schema = nlohmann::ordered_json{{"type", "object"}};

  EXPECT_EQ(to_json(manifests).dump(),
            R"({"core":{"default_set":null,"global_scope_schema":{"type":"object"},)"
            R"("permissions":{},"permission_sets":{}},)"
            R"("core:app":{"default_set":{"identifier":"default","description":"",)"
            R"("members":["allow-version"]},)"
            R"("global_scope_schema":null,"permissions":{)"
            R"("allow-version":{"identifier":"allow-version","description":null,)"
            R"("allowed_commands":["version"],"denied_commands":[],"scope_allow":null,)"
            R"("scope_deny":null,"platforms":null,"version":null},)"
            R"("limited":{"identifier":"limited","description":"only here","allowed_commands":[],)"
            R"("denied_commands":["exit"],"scope_allow":[],"scope_deny":[{"path":"/tmp"}],)"
            R"("platforms":["linux","windows"],"version":2}},"permission_sets":{}}})");
}

}  // namespace
