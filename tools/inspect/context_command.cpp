// inspect context: the built application context as JSON.
#include <openssl/sha.h>

#include <cstdio>
#include <span>

#include "command.h"
#include "context/build_app_context.h"
#include "toolkit/acl/acl_json.h"
#include "toolkit/app/config_json.h"

namespace inspect {
namespace {

// Returns the digest as 64 lowercase hex characters, two per byte.
std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  std::string hex;
  for (unsigned char byte : digest) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

Json icon_json(const toolkit::Image& icon) {
  int opaque = 0, transparent = 0;
  // Starts at index 3 and steps by 4 to visit each pixel's alpha byte. For 8 bytes (two pixels) it
  // reads indices 3 and 7.
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) {
    opaque += icon.rgba[i] == 255;
    // Alpha values between 1 and 254 count as neither opaque nor transparent.
    transparent += icon.rgba[i] == 0;
  }
  return {{"width", icon.width},       {"height", icon.height},
          {"bytes", icon.rgba.size()}, {"rgba_sha256", sha256_hex(icon.rgba)},
          {"opaque", opaque},          {"transparent", transparent}};
}

int run(std::span<char* const> args) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: inspect context\n");
    return 2;
  }
  const auto ctx = context::build_app_context(context::embedded_asset_table());
  Json assets = Json::object();
  // For each asset, compares the size of what is stored with a hash of the page that lookup
  // returns.
  for (const auto& [key, stored] : ctx.assets->entries()) {
    const auto page = ctx.assets->lookup(key);
    // page_sha256 is null when lookup gives nothing for a stored key.
    assets[key] = {{"stored_bytes", stored.size()},
                   {"page_sha256", page ? Json(sha256_hex(*page)) : Json(nullptr)}};
  }
  print({{"configuration", toolkit::to_json(ctx.configuration)},
         {"package_details", toolkit::to_json(ctx.package_details)},
         {"application_icon", nullptr},
         {"default_window_icon",
          ctx.default_window_icon ? icon_json(*ctx.default_window_icon) : Json(nullptr)},
         {"acl_manifests", toolkit::acl::to_json(ctx.access_authority.manifests())},
         {"capability", toolkit::acl::to_json(ctx.access_authority.capability())},
         {"assets", std::move(assets)},
         {"page_scripts", ctx.page_scripts ? Json(*ctx.page_scripts) : Json(nullptr)}});
  return 0;
}

const Registration registration{"context", "  print the built application context", &run};

}  // namespace
}  // namespace inspect
