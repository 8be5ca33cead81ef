#include "printing/print_raw_data.h"

#include <algorithm>
#include <limits>

#include "printing/print_job_guard.h"
#include "printing/printer_handle_guard.h"
#include "printing/white_space.h"
#include "printing/windows_error_text.h"
#include "spooler/utf16.h"

namespace printing {
namespace {

constexpr char16_t kDocumentName[] = u"Vostane Etiket";
constexpr char16_t kDataType[] = u"RAW";

// One write passes a 32-bit count. A payload of 4 GiB or more is sent in several writes of at most
// this many bytes each, every one from the first unwritten byte, like a partial write.
constexpr std::size_t kLargestWrite = std::numeric_limits<std::uint32_t>::max();

std::unexpected<std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

}  // namespace

CommandReply<void> print_raw_data(std::string printer_name, std::vector<std::uint8_t> data) {
  return print_raw_data(spooler::system_spooler(), printer_name, data);
}

CommandReply<void> print_raw_data(spooler::Spooler& spooler, std::string_view printer_name,
                                  std::span<const std::uint8_t> data) {
  // The name as UTF-16 (ill-formed UTF-8 becomes U+FFFD), trimmed; the trimmed name is the one
  // opened and the one shown.
  const std::u16string given = spooler::to_utf16(printer_name);
  const std::u16string name16(trim_white_space(given));
  if (name16.empty()) return fail("Yazıcı adı boş.");
  if (data.empty()) return fail("Yazdırılacak veri boş.");
  const std::string name = spooler::to_utf8_lossy(name16);
  // The spooler reads the name up to its first NUL: a name holding one would open another printer.
  if (name16.find(u'\0') != std::u16string::npos) return fail("Yazıcı açılamadı: " + name);

  spooler::Handle handle = nullptr;
  if (!spooler.open_printer(name16.c_str(), &handle)) {
    const std::string display = windows_error_display(spooler);
    return fail("Yazıcı açılamadı: " + name + " (" + display + ")");
  }
  if (handle == nullptr) return fail("Yazıcı açılamadı: " + name);
  PrinterHandleGuard printer(spooler, handle);

  const spooler::DocInfo1 document{kDocumentName, nullptr, kDataType};
  if (spooler.start_doc_printer(handle, 1, &document) == 0) {
    return fail(windows_error_text(spooler, "Yazdırma işi başlatılamadı."));
  }
  PrintJobGuard job(spooler, handle);

  if (!spooler.start_page_printer(handle)) {
    return fail(windows_error_text(spooler, "Yazdırma sayfası başlatılamadı."));
  }
  job.page_started();

  std::size_t written = 0;
  while (written < data.size()) {
    const auto count = static_cast<std::uint32_t>(std::min(data.size() - written, kLargestWrite));
    std::uint32_t done = 0;
    if (!spooler.write_printer(handle, data.data() + written, count, &done) || done == 0) {
      // The code is the write's, read before the abort. Ending the document instead would print
      // the part already written: half a label that the page is told did not print.
      std::string text = windows_error_text(spooler, "Yazıcıya veri yazılamadı.");
      job.abort();
      return fail(std::move(text));
    }
    written += done;
  }

  if (!job.end_page()) return fail(windows_error_text(spooler, "Yazdırma sayfası bitirilemedi."));
  if (!job.end_document()) return fail(windows_error_text(spooler, "Yazdırma işi bitirilemedi."));
  return {};
}

}  // namespace printing
