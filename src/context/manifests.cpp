/*
 * Assembles the application's eighteen access-control manifests into one map keyed by manifest
 * name. Groups that follow the naming rule go through rule_manifest, and the app, core, dialog, fs
 * and opener manifests come from their own builders.
 */
#include "context/manifests.h"

#include "context/manifest_tables.h"

namespace context {

toolkit::acl::AclManifests build_acl_manifests() {
  toolkit::acl::AclManifests manifests;
  // Inserted in key order; each key once.
  auto insert = [&](std::string_view key, toolkit::acl::AclManifest manifest) {
    // Hinting at end() suits keys that arrive in ascending order, so keep the calls below in key
    // order; a repeated key would replace the earlier manifest rather than add a second.
    manifests.insert_or_assign(manifests.end(), std::string(key), std::move(manifest));
  };
  insert(toolkit::acl::kAppManifestKey, tables::app_manifest());
  insert("core", tables::core_manifest());
  insert("core:app", rule_manifest(tables::kCoreApp));
  insert("core:event", rule_manifest(tables::kCoreEvent));
  insert("core:image", rule_manifest(tables::kCoreImage));
  insert("core:menu", rule_manifest(tables::kCoreMenu));
  insert("core:path", rule_manifest(tables::kCorePath));
  insert("core:resources", rule_manifest(tables::kCoreResources));
  insert("core:tray", rule_manifest(tables::kCoreTray));
  insert("core:webview", rule_manifest(tables::kCoreWebview));
  insert("core:window", rule_manifest(tables::kCoreWindow));
  insert("dialog", tables::dialog_manifest());
  insert("fs", tables::fs_manifest());
  insert("log", rule_manifest(tables::kLog));
  insert("notification", rule_manifest(tables::kNotification));
  insert("opener", tables::opener_manifest());
  insert("process", rule_manifest(tables::kProcess));
  insert("updater", rule_manifest(tables::kUpdater));
  return manifests;
}

}  // namespace context
