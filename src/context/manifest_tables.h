// The tables of the eighteen access-control manifests, one file per group of manifests.
#pragma once

#include "context/manifest_builder.h"

namespace context::tables {

// core_manifests.cpp: the application's own manifest, `core`, and eight core command groups.
toolkit::acl::AclManifest app_manifest();
toolkit::acl::AclManifest core_manifest();
extern const RuleTable kCoreApp;
extern const RuleTable kCoreEvent;
extern const RuleTable kCoreImage;
extern const RuleTable kCoreMenu;
extern const RuleTable kCorePath;
extern const RuleTable kCoreResources;
extern const RuleTable kCoreTray;
extern const RuleTable kCoreWebview;

// window_manifest.cpp
extern const RuleTable kCoreWindow;

// plugin_manifests.cpp
toolkit::acl::AclManifest dialog_manifest();
extern const RuleTable kLog;
extern const RuleTable kNotification;
toolkit::acl::AclManifest opener_manifest();
extern const RuleTable kProcess;
extern const RuleTable kUpdater;

// fs_manifest.cpp
toolkit::acl::AclManifest fs_manifest();

}  // namespace context::tables
