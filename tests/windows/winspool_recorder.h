// A recording stand-in of the Windows spooler functions (winspool) and of FormatMessageW, linked
// in their place into one test program of the Windows build. Each call is kept with the arguments
// it was given; each answer is success by default or scripted. The program runs under Wine like
// the others, but no call it makes reaches Wine's spooler.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace winspool_recorder {

// The functions standing in.
enum class Function {
  EnumPrintersW,
  OpenPrinterW,
  StartDocPrinterW,
  StartPagePrinter,
  WritePrinter,
  EndPagePrinter,
  EndDocPrinter,
  AbortPrinter,
  ClosePrinter,
  FormatMessageW,
};
const char* to_string(Function function);

// One call as received. Texts are copied up to their NUL; a null text pointer is noted as such.
struct Call {
  Function function;
  HANDLE handle = nullptr;
  // EnumPrintersW
  DWORD flags = 0;
  DWORD level = 0;  // also StartDocPrinterW
  bool name_null = true;
  bool buffer_null = true;
  DWORD buffer_size = 0;
  bool out_pointers_null = false;  // needed size or record count
  // OpenPrinterW
  std::u16string printer_name{};
  bool defaults_null = true;
  bool handle_out_null = false;
  // StartDocPrinterW, level 1
  bool doc_info_null = true;
  std::optional<std::u16string> doc_name{};
  std::optional<std::u16string> output_file{};
  std::optional<std::u16string> datatype{};
  // WritePrinter
  const void* data = nullptr;
  DWORD count = 0;
  bool written_null = false;
  // FormatMessageW
  DWORD format_flags = 0;
  bool source_null = true;
  DWORD message_id = 0;
  DWORD language = 0;
};

// How the next call of one function is answered. A failure leaves `error` as the thread's last
// error; a success leaves the last error as it was.
struct Answer {
  bool ok = true;
  DWORD error = 0;
  // WritePrinter: the count reported as written (default: all of it).
  std::optional<DWORD> written{};

  static Answer fail(DWORD code) { return {.ok = false, .error = code}; }
};

// Forgets every call, script, printer and message.
void reset();
// Queues the answer for the next unscripted call of function.
void script(Function function, Answer answer);
// The printers EnumPrintersW lists, in order.
void set_printers(std::vector<std::u16string> names);
// The text FormatMessageW gives for one message id; ids without a text fail with 317
// (ERROR_MR_MID_NOT_FOUND).
void set_message(DWORD id, std::u16string text);

const std::vector<Call>& calls();
std::vector<Function> sequence();
// The bytes WritePrinter took, in order.
const std::vector<std::uint8_t>& bytes_written();
// The handle OpenPrinterW gives.
HANDLE printer_handle();

}  // namespace winspool_recorder
