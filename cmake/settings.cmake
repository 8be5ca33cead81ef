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

# The public key must be the 152-character base64 form of a two-line minisign public-key file:
# "untrusted comment: ..." and a key line of 56 base64 characters starting with "RW" (algorithm Ed).
string(LENGTH "${VOSTANE_UPDATE_PUBKEY}" _pubkey_length)
if(NOT _pubkey_length EQUAL 152 OR NOT VOSTANE_UPDATE_PUBKEY MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "VOSTANE_UPDATE_PUBKEY must be 152 characters of base64")
endif()
execute_process(COMMAND sh -c "printf '%s' \"$1\" | base64 -d" sh "${VOSTANE_UPDATE_PUBKEY}"
                OUTPUT_VARIABLE _pubkey_file RESULT_VARIABLE _pubkey_rc)
if(NOT _pubkey_rc EQUAL 0
   OR NOT _pubkey_file MATCHES "^untrusted comment: [^\n]*\nRW[A-Za-z0-9+/]+=*\n$")
  message(FATAL_ERROR "VOSTANE_UPDATE_PUBKEY does not decode to a minisign public-key file")
endif()
string(REGEX REPLACE "^[^\n]*\n([^\n]*)\n$" "\\1" _pubkey_line "${_pubkey_file}")
string(LENGTH "${_pubkey_line}" _pubkey_line_length)
if(NOT _pubkey_line_length EQUAL 56)
  message(FATAL_ERROR "VOSTANE_UPDATE_PUBKEY: the key line must hold 56 base64 characters")
endif()

# Texts derived from the settings, derived here only.
set(VOSTANE_START_URL "https://${VOSTANE_PRODUCT_DOMAIN}/giris")
string(REPLACE "." ";" _labels "${VOSTANE_PRODUCT_DOMAIN}")
list(REVERSE _labels)
list(JOIN _labels "." _reversed)
set(VOSTANE_IDENTIFIER "${_reversed}.desktop")
