# Refuses an update key that is not the 152-character base64 form of a two-line minisign
# public-key file: "untrusted comment: ..." and a key line of 56 base64 characters starting with
# "RW" (algorithm Ed). Usable from a configure step or as a script:
#   cmake -DKEY=... -P cmake/check_update_pubkey.cmake
function(check_update_pubkey key)
  string(LENGTH "${key}" _pubkey_length)
  if(NOT _pubkey_length EQUAL 152 OR NOT key MATCHES "^[A-Za-z0-9+/]+=*$")
    message(FATAL_ERROR "VOSTANE_UPDATE_PUBKEY must be 152 characters of base64")
  endif()
  execute_process(COMMAND sh -c "printf '%s' \"$1\" | base64 -d" sh "${key}"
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
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED KEY)
  check_update_pubkey("${KEY}")
endif()
