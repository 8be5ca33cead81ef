// The spooler on Windows: the winspool API itself.
#include <windows.h>
#include <winspool.h>

#include "spooler/spooler.h"

namespace spooler {
namespace {

// The reinterpret_casts below rely on these sizes: UTF-16 texts pass as wchar_t, counts as DWORD,
// and level-4 records are laid out in the caller's buffer.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
static_assert(sizeof(DWORD) == sizeof(std::uint32_t));
static_assert(sizeof(PRINTER_INFO_4W) == sizeof(PrinterInfo4));

// The API takes non-const pointers for texts it only reads.
LPWSTR wide(const char16_t* text) {
  // Only the pointer type changes; the caller's NUL-terminated text is used in place.
  return const_cast<LPWSTR>(reinterpret_cast<const wchar_t*>(text));
}

class Win32Spooler final : public Spooler {
 public:
  bool enum_printers(std::uint32_t flags, const char16_t* name, std::uint32_t level,
                     std::byte* buffer, std::uint32_t size, std::uint32_t* needed,
                     std::uint32_t* returned) override {
    // Values go in and out through DWORD locals rather than by casting the uint32_t pointers.
    DWORD need = *needed, count = *returned;
    const BOOL ok = EnumPrintersW(flags, wide(name), level, reinterpret_cast<LPBYTE>(buffer), size,
                                  &need, &count);
    // The error is saved and set again after the outputs are copied, so last_error() reports the
    // code EnumPrintersW left, such as 122 for a short buffer.
    const DWORD error = GetLastError();
    *needed = need;
    *returned = count;
    SetLastError(error);
    return ok != FALSE;
  }

  bool open_printer(const char16_t* name, Handle* handle) override {
    // Starting at nullptr means *handle is nullptr unless OpenPrinterW stores a handle.
    HANDLE opened = nullptr;
    const BOOL ok = OpenPrinterW(wide(name), &opened, nullptr);
    *handle = opened;
    return ok != FALSE;
  }

  std::uint32_t start_doc_printer(Handle handle, std::uint32_t level,
                                  const DocInfo1* info) override {
    // Only the three pointers are copied into the record; the texts must stay valid for the call.
    DOC_INFO_1W doc{wide(info->doc_name), wide(info->output_file), wide(info->datatype)};
    return StartDocPrinterW(handle, level, reinterpret_cast<LPBYTE>(&doc));
  }

  bool start_page_printer(Handle handle) override { return StartPagePrinter(handle) != FALSE; }

  bool write_printer(Handle handle, const void* data, std::uint32_t count,
                     std::uint32_t* written) override {
    // Starting at 0 means *written is 0 unless WritePrinter stores a count.
    DWORD done = 0;
    const BOOL ok = WritePrinter(handle, const_cast<void*>(data), count, &done);
    *written = done;
    return ok != FALSE;
  }

  bool end_page_printer(Handle handle) override { return EndPagePrinter(handle) != FALSE; }
  bool end_doc_printer(Handle handle) override { return EndDocPrinter(handle) != FALSE; }
  bool abort_printer(Handle handle) override { return AbortPrinter(handle) != FALSE; }
  bool close_printer(Handle handle) override { return ClosePrinter(handle) != FALSE; }

  ErrorCode last_error() override { return GetLastError(); }

  std::optional<std::u16string> system_message(ErrorCode code) override {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the pointer passed here; length counts wchar_t units without the terminating NUL.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&text),
        0, nullptr);
    if (length == 0 || text == nullptr) return std::nullopt;
    // The text is copied out before LocalFree releases the buffer the system allocated.
    std::u16string message(reinterpret_cast<const char16_t*>(text), length);
    LocalFree(text);
    return message;
  }
};

}  // namespace

Spooler& system_spooler() {
  // A function-local static is built on the first call, once even across threads, and lasts until
  // the process exits.
  static Win32Spooler spooler;
  return spooler;
}

}  // namespace spooler
