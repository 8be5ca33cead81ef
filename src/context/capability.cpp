#include "context/capability.h"

namespace context {

using toolkit::acl::ScopeEntry;

std::map<std::string, std::vector<toolkit::acl::CommandGrant>> build_command_grants(
    const toolkit::acl::AclManifests&) {
  return {};
}

std::map<std::uint64_t, toolkit::acl::CommandScope> build_command_scopes() { return {}; }

std::map<std::string, toolkit::acl::GlobalScope> build_global_scopes() {
  auto scope = [](const char* member, std::initializer_list<const char*> values) {
    toolkit::acl::GlobalScope global;
    for (const char* value : values) {
      ScopeEntry entry = ScopeEntry::object();
      entry[member] = value;
      global.allow.push_back(std::move(entry));
    }
    return global;
  };
  std::map<std::string, toolkit::acl::GlobalScope> scopes;
  scopes.insert_or_assign("fs", scope("path", {"$HOME/**", "$DOWNLOAD/**", "$DOCUMENT/**",
                                               "$DESKTOP/**"}));
  scopes.insert_or_assign("opener", scope("url", {"mailto:*", "tel:*", "http://*", "https://*"}));
  return scopes;
}

}  // namespace context
