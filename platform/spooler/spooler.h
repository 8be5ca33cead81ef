// The print spooler calls that raw label printing needs, behind one seam.
//
// The contract is the Windows spooler API's (winspool): the same calls, arguments, results and
// thread-local last error, with UTF-16 texts and 32-bit counts. The build picks the implementation
// behind system_spooler(): the real API on Windows, an emulation over CUPS elsewhere. FakeSpooler
// (fake_spooler.h) scripts any outcome for tests.
//
// Thread rules: calls on one handle must not overlap; different handles may be used from different
// threads. last_error() belongs to the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace spooler {

// An open printer (HANDLE). nullptr is no printer.
using Handle = void*;
// A Windows error code (DWORD) as left by a failing call.
using ErrorCode = std::uint32_t;

// EnumPrinters flags.
inline constexpr std::uint32_t kEnumLocal = 0x2;        // PRINTER_ENUM_LOCAL
inline constexpr std::uint32_t kEnumConnections = 0x4;  // PRINTER_ENUM_CONNECTIONS

// Document record of StartDocPrinter, level 1 (DOC_INFO_1W). Texts are NUL-terminated UTF-16;
// output_file nullptr means the printer itself.
struct DocInfo1 {
  const char16_t* doc_name;
  const char16_t* output_file;
  const char16_t* datatype;
};

// Printer record of EnumPrinters, level 4 (PRINTER_INFO_4W). The strings it points to follow the
// records in the caller's buffer.
struct PrinterInfo4 {
  char16_t* printer_name;
  char16_t* server_name;
  std::uint32_t attributes;
};
static_assert(sizeof(void*) != 8 || sizeof(PrinterInfo4) == 24,
              "level-4 records are 24 bytes on 64-bit systems");

class Spooler {
 public:
  virtual ~Spooler() = default;

  // EnumPrintersW. Fills buffer (size bytes) with *returned records followed by their strings and
  // sets *needed to the size the full answer takes; a missing or short buffer fails with 122
  // (ERROR_INSUFFICIENT_BUFFER) and leaves *needed set.
  virtual bool enum_printers(std::uint32_t flags, const char16_t* name, std::uint32_t level,
                             std::byte* buffer, std::uint32_t size, std::uint32_t* needed,
                             std::uint32_t* returned) = 0;
  // OpenPrinterW with no defaults.
  virtual bool open_printer(const char16_t* name, Handle* handle) = 0;
  // StartDocPrinterW. Returns the job id, 0 on failure.
  virtual std::uint32_t start_doc_printer(Handle handle, std::uint32_t level,
                                          const DocInfo1* info) = 0;
  virtual bool start_page_printer(Handle handle) = 0;
  // WritePrinter. *written is how many bytes the spooler took; it may be fewer than count.
  virtual bool write_printer(Handle handle, const void* data, std::uint32_t count,
                             std::uint32_t* written) = 0;
  virtual bool end_page_printer(Handle handle) = 0;
  virtual bool end_doc_printer(Handle handle) = 0;
  // AbortPrinter: deletes the job whose document is open on the handle, with everything written to
  // it, so that none of it prints. Afterwards the document is over: no EndPagePrinter or
  // EndDocPrinter follows.
  virtual bool abort_printer(Handle handle) = 0;
  virtual bool close_printer(Handle handle) = 0;

  // GetLastError: the code the calling thread's last failing call left.
  virtual ErrorCode last_error() = 0;
  // FormatMessageW from the system's message table, default language, as the system stores it
  // (usually ending in a line break). nullopt when the system has no text for the code.
  virtual std::optional<std::u16string> system_message(ErrorCode code) = 0;
};

// The spooler of the platform the program was built for. Lives for the whole process.
Spooler& system_spooler();

}  // namespace spooler
