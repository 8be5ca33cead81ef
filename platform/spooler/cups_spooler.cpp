// The spooler over CUPS: the Windows contract emulated on the local scheduler (libcups).
//
// - Printers are the scheduler's queues; a printer name is a queue name in UTF-16. Queues whose
//   names are not UTF-8 are not listed.
// - A handle holds its own connection to the scheduler. StartDocPrinter creates the job and opens
//   its one raw document; WritePrinter streams into it; EndDocPrinter completes it. Pages only
//   change state: a raw document has no page structure.
// - A document that is aborted (AbortPrinter), that is not ended before its handle is closed, or
//   whose completion fails, is cancelled, so that no partial job ever prints.
// - No call waits on the scheduler longer than kSchedulerTimeout (scheduler_connection.h) without
//   it answering or taking data: a scheduler that accepts connections and stops answering fails
//   the call with ERROR_TIMEOUT.
// - Failures leave Windows error codes (error_codes.h) as the calling thread's last error, and
//   system_message() gives the Windows texts for them (error_messages.h).
#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "spooler/error_codes.h"
#include "spooler/error_messages.h"
#include "spooler/scheduler_connection.h"
#include "spooler/spooler.h"
#include "spooler/utf16.h"

namespace spooler {
namespace {

constexpr std::uint32_t kAttributeLocal = 0x40;  // PRINTER_ATTRIBUTE_LOCAL

// WritePrinter streams its data in pieces of at most this many bytes; each piece the scheduler
// takes restarts the call's clock, so a long document is not cut short but a stalled one is.
constexpr std::uint32_t kWritePiece = 64 * 1024;

thread_local ErrorCode t_last_error = error::kSuccess;

bool fail(ErrorCode code) {
  t_last_error = code;
  return false;
}

// The scheduler's own rule for queue names: printable, none of  /\?'"#  and below 128 bytes.
bool valid_queue_name(const std::string& name) {
  if (name.empty() || name.size() >= 128) return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7F || std::strchr("/\\?'\"#", c) != nullptr) return false;
  }
  return true;
}

struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Response = std::unique_ptr<ipp_t, IppDeleter>;

void cancel_job(const std::string& queue, int job) {
  if (auto http = SchedulerConnection::open()) cupsCancelJob2(http.get(), queue.c_str(), job, 0);
}

std::u16string text_or_empty(const char16_t* text) {
  return text ? std::u16string(text) : u"";
}

struct Printer {
  std::string queue;
  SchedulerConnection http;
  int job = 0;  // the job whose document is open, 0 when none
  bool page = false;
};

// Open handles. Calls on one handle do not overlap (spooler.h), so only the set needs the lock.
class Handles {
 public:
  Handle add(std::unique_ptr<Printer> printer) {
    std::lock_guard lock(mutex_);
    return *open_.insert(printer.release()).first;
  }
  Printer* find(Handle handle) {
    std::lock_guard lock(mutex_);
    return open_.contains(handle) ? static_cast<Printer*>(handle) : nullptr;
  }
  std::unique_ptr<Printer> take(Handle handle) {
    std::lock_guard lock(mutex_);
    if (open_.erase(handle) == 0) return nullptr;
    return std::unique_ptr<Printer>(static_cast<Printer*>(handle));
  }

 private:
  std::mutex mutex_;
  std::unordered_set<void*> open_;
};

class CupsSpooler final : public Spooler {
 public:
  bool enum_printers(std::uint32_t flags, const char16_t* name, std::uint32_t level,
                     std::byte* buffer, std::uint32_t size, std::uint32_t* needed,
                     std::uint32_t* returned) override {
    if (needed == nullptr || returned == nullptr) return fail(error::kInvalidParameter);
    *needed = 0;
    *returned = 0;
    if (level != 4) return fail(error::kInvalidLevel);
    if (name != nullptr && *name != 0) return fail(error::kInvalidName);
    if ((flags & (kEnumLocal | kEnumConnections)) == 0) return true;

    std::vector<std::u16string> names;
    if (auto listed = queue_names(); listed) {
      names = std::move(*listed);
    } else {
      return fail(listed.error());
    }

    std::size_t total = names.size() * sizeof(PrinterInfo4);
    for (const auto& n : names) total += (n.size() + 1) * sizeof(char16_t);
    if (total > UINT32_MAX) return fail(error::kGenFailure);
    *needed = static_cast<std::uint32_t>(total);
    if (buffer == nullptr || size < total) return fail(error::kInsufficientBuffer);

    std::byte* strings = buffer + names.size() * sizeof(PrinterInfo4);
    for (std::size_t i = 0; i < names.size(); ++i) {
      PrinterInfo4 record{reinterpret_cast<char16_t*>(strings), nullptr, kAttributeLocal};
      std::memcpy(buffer + i * sizeof(PrinterInfo4), &record, sizeof record);
      const std::size_t bytes = (names[i].size() + 1) * sizeof(char16_t);
      std::memcpy(strings, names[i].c_str(), bytes);
      strings += bytes;
    }
    *returned = static_cast<std::uint32_t>(names.size());
    return true;
  }

  bool open_printer(const char16_t* name, Handle* handle) override {
    if (handle == nullptr) return fail(error::kInvalidParameter);
    *handle = nullptr;
    if (name == nullptr) return fail(error::kInvalidPrinterName);
    const auto queue = to_utf8(name);
    if (!queue || !valid_queue_name(*queue)) return fail(error::kInvalidPrinterName);

    SchedulerConnection http = SchedulerConnection::open();
    if (!http) return fail(error::kServerUnavailable);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", queue->c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    Response response{cupsDoRequest(http.get(), request, "/")};
    if (!response || !ipp_ok(cupsLastError())) return fail(http.failure());

    *handle = handles_.add(std::make_unique<Printer>(Printer{*queue, std::move(http)}));
    return true;
  }

  std::uint32_t start_doc_printer(Handle handle, std::uint32_t level,
                                  const DocInfo1* info) override {
    Printer* printer = handles_.find(handle);
    if (printer == nullptr) return fail(error::kInvalidHandle);
    if (level != 1) return fail(error::kInvalidLevel);
    if (info == nullptr) return fail(error::kInvalidParameter);
    if (printer->job != 0) return fail(error::kInvalidPrinterState);
    if (info->output_file != nullptr) return fail(error::kNotSupported);
    const std::u16string datatype = text_or_empty(info->datatype);
    if (!datatype.empty() && datatype != u"RAW" && datatype != u"raw") {
      return fail(error::kInvalidDatatype);
    }

    printer->http.start_waiting();
    const std::string title = to_utf8_lossy(text_or_empty(info->doc_name));
    const char* title_or_null = title.empty() ? nullptr : title.c_str();
    const int job =
        cupsCreateJob(printer->http.get(), printer->queue.c_str(), title_or_null, 0, nullptr);
    if (job == 0) return fail(printer->http.failure());
    if (cupsStartDocument(printer->http.get(), printer->queue.c_str(), job, title_or_null,
                          CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
      const ErrorCode code = printer->http.failure();
      cancel_job(printer->queue, job);
      return fail(code);
    }
    printer->job = job;
    return static_cast<std::uint32_t>(job);
  }

  bool start_page_printer(Handle handle) override {
    Printer* printer = handles_.find(handle);
    if (printer == nullptr) return fail(error::kInvalidHandle);
    if (printer->job == 0) return fail(error::kNoStartDoc);
    printer->page = true;
    return true;
  }

  bool write_printer(Handle handle, const void* data, std::uint32_t count,
                     std::uint32_t* written) override {
    Printer* printer = handles_.find(handle);
    if (printer == nullptr) return fail(error::kInvalidHandle);
    if (written == nullptr) return fail(error::kInvalidParameter);
    *written = 0;
    if (printer->job == 0) return fail(error::kNoStartDoc);
    // A write of nothing must not reach the connection: an empty chunk ends the document.
    if (count == 0) return true;
    if (data == nullptr) return fail(error::kInvalidParameter);
    const auto* bytes = static_cast<const char*>(data);
    for (std::uint32_t at = 0; at < count;) {
      const std::uint32_t piece = std::min(count - at, kWritePiece);
      printer->http.start_waiting();
      if (cupsWriteRequestData(printer->http.get(), bytes + at, piece) != HTTP_STATUS_CONTINUE) {
        return fail(printer->http.failure());
      }
      at += piece;
    }
    *written = count;
    return true;
  }

  bool end_page_printer(Handle handle) override {
    Printer* printer = handles_.find(handle);
    if (printer == nullptr) return fail(error::kInvalidHandle);
    if (printer->job == 0) return fail(error::kNoStartDoc);
    printer->page = false;
    return true;
  }

  bool end_doc_printer(Handle handle) override {
    Printer* printer = handles_.find(handle);
    if (printer == nullptr) return fail(error::kInvalidHandle);
    if (printer->job == 0) return fail(error::kNoStartDoc);
    const int job = std::exchange(printer->job, 0);
    printer->page = false;
    printer->http.start_waiting();
    if (!ipp_ok(cupsFinishDocument(printer->http.get(), printer->queue.c_str()))) {
      const ErrorCode code = printer->http.failure();
      cancel_job(printer->queue, job);
      return fail(code);
    }
    return true;
  }

  bool abort_printer(Handle handle) override {
    Printer* printer = handles_.find(handle);
    if (printer == nullptr) return fail(error::kInvalidHandle);
    if (printer->job == 0) return fail(error::kNoStartDoc);
    const int job = std::exchange(printer->job, 0);
    printer->page = false;
    // Dropping the connection abandons the document mid-stream, so the scheduler never completes
    // it; the job is then cancelled on a new connection, which the handle keeps for its next job.
    printer->http = SchedulerConnection::open();
    if (!printer->http) return fail(error::kServerUnavailable);
    if (!ipp_ok(cupsCancelJob2(printer->http.get(), printer->queue.c_str(), job, 0))) {
      return fail(printer->http.failure());
    }
    return true;
  }

  bool close_printer(Handle handle) override {
    std::unique_ptr<Printer> printer = handles_.take(handle);
    if (!printer) return fail(error::kInvalidHandle);
    if (printer->job != 0) {
      printer->http.close();  // abandons the unfinished document
      cancel_job(printer->queue, printer->job);
    }
    return true;
  }

  ErrorCode last_error() override { return t_last_error; }

  std::optional<std::u16string> system_message(ErrorCode code) override {
    return error_message(code);
  }

 private:
  // The scheduler's queues (CUPS-Get-Printers), or the error code of the failure.
  static std::expected<std::vector<std::u16string>, ErrorCode> queue_names() {
    SchedulerConnection http = SchedulerConnection::open();
    if (!http) return std::unexpected(error::kServerUnavailable);
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    Response response{cupsDoRequest(http.get(), request, "/")};
    const ipp_status_t status = cupsLastError();
    std::vector<std::u16string> names;
    if (status == IPP_STATUS_ERROR_NOT_FOUND) return names;  // the scheduler has no queue
    if (!response || !ipp_ok(status)) return std::unexpected(http.failure());
    for (ipp_attribute_t* attr = ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
         attr != nullptr;
         attr = ippFindNextAttribute(response.get(), "printer-name", IPP_TAG_NAME)) {
      // A name that is not UTF-8 has no UTF-16 form that would open its queue again: left out.
      const char* queue = ippGetString(attr, 0, nullptr);
      if (auto name = queue ? to_utf16_strict(queue) : std::nullopt) names.push_back(*name);
    }
    return names;
  }

  Handles handles_;
};

}  // namespace

Spooler& system_spooler() {
  static CupsSpooler spooler;
  return spooler;
}

}  // namespace spooler
