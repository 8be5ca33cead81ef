/*
 * Assembles the application context from constant parts: configuration, package details, window
 * icon, access authority and asset provider.
 */
#include "context/build_app_context.h"

#include <memory>

#include "context/capability.h"
#include "context/configuration.h"
#include "context/manifests.h"
#include "context/window_icon.h"

namespace context {

toolkit::AppContext build_app_context(AssetTable assets) {
  auto configuration = build_configuration();
  // The context owns the provider, and the table moves into it; pages are decoded only when looked
  // up.
  auto asset_provider = std::make_unique<AssetTableProvider>(std::move(assets));
  auto package_details = build_package_details();
  auto manifests = build_acl_manifests();
  // The grants are built from `manifests` before `manifests` is moved into the authority below;
  // reversing that order would resolve permissions against a moved-from value.
  auto command_grants = build_command_grants(manifests);
  // An empty map of the grants' type, so no command is denied.
  decltype(command_grants) denied_commands;
  auto command_scopes = build_command_scopes();
  auto global_scopes = build_global_scopes();
  toolkit::acl::AppCapability capability{.command_grants = std::move(command_grants),
                                         .denied_commands = std::move(denied_commands),
                                         .command_scopes = std::move(command_scopes),
                                         .global_scopes = std::move(global_scopes),
                                         .check_app_commands = true};
  toolkit::acl::RuntimeAuthority authority(std::move(manifests), std::move(capability));
  return toolkit::AppContext{.configuration = std::move(configuration),
                             .package_details = std::move(package_details),
                             .application_icon = std::nullopt,
                             .default_window_icon = default_window_icon(),
                             .access_authority = std::move(authority),
                             .assets = std::move(asset_provider),
                             .page_scripts = std::nullopt};
}

}  // namespace context
