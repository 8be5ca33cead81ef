# Build settings of the product. They are compiled into a generated header (src/settings.h.in).
# The defaults are reserved names, safe for development; a release build sets its own values.
set(VOSTANE_PRODUCT_DOMAIN "vostane.example" CACHE STRING "Domain of the hosted application")
set(VOSTANE_PREVIEW_HOST "vostane-preview.example" CACHE STRING
    "Host whose sub-domains serve the application's preview deployments")
set(VOSTANE_HOSTING_DOMAIN "hosting.example" CACHE STRING
    "Preview-hosting provider's domain; pages on its sub-domains may call the bridge")
set(VOSTANE_CRASH_REPORT_DSN "https://0123456789abcdef0123456789abcdef@errors.vostane.example/4507203"
    CACHE STRING "Address (DSN) of the error-tracking project")
set(VOSTANE_UPDATE_ENDPOINT
    "https://storage.vostane.example/storage/v1/object/public/vozideve-redezuzozirodo/latest.json"
    CACHE STRING "Address of the update manifest")
set(VOSTANE_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRDhGOUY3QTlDREQxQzQ4OApSV1NJeE5ITnFmZjUyQmg4QTVNL2NjRHM3eFlXMWRMdzRpQlcwenRQWXJmOCthRkdpYnQ3bElTZQo="
    CACHE STRING "Update-signature public key: base64 of a minisign public-key file")

foreach(name VOSTANE_PRODUCT_DOMAIN VOSTANE_PREVIEW_HOST VOSTANE_HOSTING_DOMAIN)
  if(NOT ${name} MATCHES "^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$")
    message(FATAL_ERROR "${name} must be a lower-case host name, got '${${name}}'")
  endif()
endforeach()
if(NOT VOSTANE_UPDATE_ENDPOINT MATCHES "^https://[^/]+/storage/v1/object/public/vozideve-redezuzozirodo/latest\\.json$")
  message(FATAL_ERROR "VOSTANE_UPDATE_ENDPOINT must be an https address of the update manifest")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/check_update_pubkey.cmake)
check_update_pubkey("${VOSTANE_UPDATE_PUBKEY}")

# Texts derived from the settings, derived here only.
set(VOSTANE_START_URL "https://${VOSTANE_PRODUCT_DOMAIN}/giris")
string(REPLACE "." ";" _labels "${VOSTANE_PRODUCT_DOMAIN}")
list(REVERSE _labels)
list(JOIN _labels "." _reversed)
set(VOSTANE_IDENTIFIER "${_reversed}.desktop")
