// The Windows error codes that the spooler emulations produce and that tests name.
#pragma once

#include "spooler/spooler.h"

namespace spooler::error {

inline constexpr ErrorCode kSuccess = 0;
inline constexpr ErrorCode kAccessDenied = 5;
inline constexpr ErrorCode kInvalidHandle = 6;
inline constexpr ErrorCode kGenFailure = 31;
inline constexpr ErrorCode kNotSupported = 50;
inline constexpr ErrorCode kPrintCancelled = 63;
inline constexpr ErrorCode kInvalidParameter = 87;
inline constexpr ErrorCode kInsufficientBuffer = 122;
inline constexpr ErrorCode kInvalidName = 123;
inline constexpr ErrorCode kInvalidLevel = 124;
inline constexpr ErrorCode kBusy = 170;
inline constexpr ErrorCode kTimeout = 1460;
inline constexpr ErrorCode kServerUnavailable = 1722;  // RPC_S_SERVER_UNAVAILABLE: no spooler
inline constexpr ErrorCode kInvalidPrinterName = 1801;
inline constexpr ErrorCode kInvalidDatatype = 1804;
inline constexpr ErrorCode kInvalidPrinterState = 1906;
inline constexpr ErrorCode kNoStartDoc = 3003;  // ERROR_SPL_NO_STARTDOC

}  // namespace spooler::error
