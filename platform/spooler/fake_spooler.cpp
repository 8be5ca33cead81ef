/*
 * Implements the scripted test spooler. Each spooler call from EnumPrinters to ClosePrinter takes
 * its next queued Outcome and checks handle and document state. It notes any breach as misuse
 * without refusing the call, then updates handles and documents. It ends in answer(), which
 * appends the CallRecord, sets the last error and runs the outcome's hook. Documents stay in one
 * vector that never shrinks, and a handle's open document is the first of its documents not yet
 * ended or aborted, so one handle can spool several documents in turn. On a handle that is not
 * open, a scripted success still succeeds.
 */
#include "spooler/fake_spooler.h"

#include <algorithm>
#include <cstring>

#include "spooler/error_codes.h"

namespace spooler {
namespace {

// A null text is recorded as empty, so records cannot tell null from empty; output_file is tracked
// by a separate null flag instead.
std::u16string text_of(const char16_t* text) {
  return text ? std::u16string(text) : u"";
}

}  // namespace

const char* to_string(Call call) {
  switch (call) {
    case Call::enum_printers:
      return "EnumPrinters";
    case Call::open_printer:
      return "OpenPrinter";
    case Call::start_doc_printer:
      return "StartDocPrinter";
    case Call::start_page_printer:
      return "StartPagePrinter";
    case Call::write_printer:
      return "WritePrinter";
    case Call::end_page_printer:
      return "EndPagePrinter";
    case Call::end_doc_printer:
      return "EndDocPrinter";
    case Call::abort_printer:
      return "AbortPrinter";
    case Call::close_printer:
      return "ClosePrinter";
  }
  // This is reached only for a value outside the enumerators, such as one produced by a cast.
  return "?";
}

std::ostream& operator<<(std::ostream& out, Call call) {
  return out << to_string(call);
}

// Outcomes queue per call kind, first in first out; a call of another kind never consumes them.
void FakeSpooler::script(Call call, Outcome outcome) {
  scripts_[call].push_back(std::move(outcome));
}

std::vector<Call> FakeSpooler::sequence() const {
  std::vector<Call> calls;
  for (const auto& record : calls_) calls.push_back(record.call);
  return calls;
}

Outcome FakeSpooler::next(Call call) {
  auto& queue = scripts_[call];
  // An unscripted call gets a default Outcome, which is success with error 0; operator[] creates
  // the empty queue on first use.
  if (queue.empty()) return {};
  Outcome outcome = std::move(queue.front());
  queue.pop_front();
  return outcome;
}

bool FakeSpooler::answer(CallRecord record, const Outcome& outcome) {
  record.ok = outcome.ok;
  calls_.push_back(std::move(record));
  last_error_ = outcome.error;
  // then runs after the call is recorded and the last error is set, so the hook sees this call in
  // calls().
  if (outcome.then) outcome.then();
  return outcome.ok;
}

bool FakeSpooler::check_open(Call call, Handle handle) {
  // This only notes the misuse; the result tells callers whether to change handle or document
  // state.
  if (open_.contains(handle)) return true;
  misuse_.push_back(std::string(to_string(call)) + " on a handle that is not open");
  return false;
}

// Returns the first document of the handle not yet ended or aborted; the pointer lasts only until
// documents_ grows.
Document* FakeSpooler::open_document(Handle handle) {
  for (auto& document : documents_) {
    if (document.handle == handle && !document.over()) return &document;
  }
  return nullptr;
}

bool FakeSpooler::enum_printers(std::uint32_t flags, const char16_t* name, std::uint32_t level,
                                std::byte* buffer, std::uint32_t size, std::uint32_t* needed,
                                std::uint32_t* returned) {
  CallRecord record{.call = Call::enum_printers,
                    .flags = flags,
                    .level = level,
                    .name_null = name == nullptr,
                    .buffer_null = buffer == nullptr,
                    .size = size};
  Outcome outcome = next(Call::enum_printers);
  if (buffer != nullptr) {
    // These checks on the caller's buffer run even when the script makes the call fail.
    if (reinterpret_cast<std::uintptr_t>(buffer) % 8 != 0) {
      misuse_.push_back("EnumPrinters buffer not 8-byte aligned");
    }
    if (std::any_of(buffer, buffer + size, [](std::byte b) { return b != std::byte{0}; })) {
      misuse_.push_back("EnumPrinters buffer not zero-filled");
    }
  }

  // Records come first, then each named printer's text with its NUL: printers "A" and nullopt need
  // 2 * sizeof(PrinterInfo4) + 4 bytes.
  std::size_t total = printers.size() * sizeof(PrinterInfo4);
  for (const auto& printer : printers) {
    if (printer) total += (printer->size() + 1) * sizeof(char16_t);
  }
  *returned = 0;
  // A scripted failure writes nothing to the buffer and reports the scripted needed size, or 0.
  if (!outcome.ok) {
    *needed = outcome.needed.value_or(0);
    return answer(record, outcome);
  }
  *needed = outcome.needed.value_or(static_cast<std::uint32_t>(total));
  // The buffer check uses the true total even when needed is scripted, and it turns the answer
  // into an insufficient-buffer failure whatever the script said.
  if (buffer == nullptr || size < total) {
    outcome.ok = false;
    outcome.error = error::kInsufficientBuffer;
    return answer(record, outcome);
  }
  std::byte* strings = buffer + printers.size() * sizeof(PrinterInfo4);
  for (std::size_t i = 0; i < printers.size(); ++i) {
    PrinterInfo4 info{nullptr, nullptr, 0x40};
    // A nameless record keeps a null printer_name and takes no string space.
    if (printers[i]) {
      info.printer_name = reinterpret_cast<char16_t*>(strings);
      const std::size_t bytes = (printers[i]->size() + 1) * sizeof(char16_t);
      std::memcpy(strings, printers[i]->c_str(), bytes);
      strings += bytes;
    }
    std::memcpy(buffer + i * sizeof(PrinterInfo4), &info, sizeof info);
  }
  *returned = outcome.returned.value_or(static_cast<std::uint32_t>(printers.size()));
  return answer(record, outcome);
}

bool FakeSpooler::open_printer(const char16_t* name, Handle* handle) {
  CallRecord record{.call = Call::open_printer, .printer_name = text_of(name)};
  const Outcome outcome = next(Call::open_printer);
  *handle = nullptr;
  // Handles come from a counter that steps by 0x10 and are never reused, so a closed handle never
  // becomes open again.
  if (outcome.ok && !outcome.null_handle) {
    *handle = reinterpret_cast<Handle>(next_handle_);
    next_handle_ += 0x10;
    open_.insert(*handle);
    ++opened_;
  }
  record.handle = *handle;
  return answer(record, outcome);
}

std::uint32_t FakeSpooler::start_doc_printer(Handle handle, std::uint32_t level,
                                             const DocInfo1* info) {
  CallRecord record{.call = Call::start_doc_printer, .handle = handle, .level = level};
  if (info != nullptr) {
    record.doc_name = text_of(info->doc_name);
    record.datatype = text_of(info->datatype);
    record.output_file_null = info->output_file == nullptr;
  }
  const Outcome outcome = next(Call::start_doc_printer);
  const bool open = check_open(Call::start_doc_printer, handle);
  if (open && open_document(handle) != nullptr) {
    misuse_.push_back("StartDocPrinter while a document is open");
  }
  // A second document on the same handle is still created when the script succeeds, but
  // open_document keeps returning the earlier one until that one is over.
  if (outcome.ok && open) {
    documents_.push_back(
        Document{.handle = handle, .name = record.doc_name, .datatype = record.datatype});
  }
  // Job numbers start at 1 and advance only on success; a failure returns 0.
  return answer(record, outcome) ? next_job_++ : 0;
}

bool FakeSpooler::start_page_printer(Handle handle) {
  const Outcome outcome = next(Call::start_page_printer);
  check_open(Call::start_page_printer, handle);
  Document* document = open_document(handle);
  if (document == nullptr) misuse_.push_back("StartPagePrinter without a document");
  if (outcome.ok && document != nullptr) ++document->pages_started;
  return answer({.call = Call::start_page_printer, .handle = handle}, outcome);
}

bool FakeSpooler::write_printer(Handle handle, const void* data, std::uint32_t count,
                                std::uint32_t* written) {
  const Outcome outcome = next(Call::write_printer);
  check_open(Call::write_printer, handle);
  Document* document = open_document(handle);
  if (document == nullptr) misuse_.push_back("WritePrinter without a document");
  CallRecord record{.call = Call::write_printer, .handle = handle, .data = data, .count = count};
  // offset is the document's byte count before this write, so consecutive writes chain: 0, then
  // the first count, and so on.
  if (document != nullptr) record.offset = document->byte_count;
  *written = 0;
  if (outcome.ok) {
    *written = outcome.written.value_or(count);
    if (*written > count) misuse_.push_back("script writes more than asked");
    if (document != nullptr) {
      const auto* bytes = static_cast<const std::uint8_t*>(data);
      if (record_bytes) document->bytes.insert(document->bytes.end(), bytes, bytes + *written);
      // byte_count grows even when record_bytes is off.
      document->byte_count += *written;
    }
  }
  return answer(record, outcome);
}

bool FakeSpooler::end_page_printer(Handle handle) {
  const Outcome outcome = next(Call::end_page_printer);
  check_open(Call::end_page_printer, handle);
  Document* document = open_document(handle);
  // Ending more pages than were started on the open document is misuse and leaves the counters
  // unchanged.
  if (document == nullptr || document->pages_ended >= document->pages_started) {
    misuse_.push_back("EndPagePrinter without a page");
  } else {
    ++document->pages_ended;  // a page is over even when ending it reports a failure
  }
  return answer({.call = Call::end_page_printer, .handle = handle}, outcome);
}

bool FakeSpooler::end_doc_printer(Handle handle) {
  const Outcome outcome = next(Call::end_doc_printer);
  check_open(Call::end_doc_printer, handle);
  Document* document = open_document(handle);
  if (document == nullptr) {
    misuse_.push_back("EndDocPrinter without a document");
  } else {
    document->ended = true;  // a document is over even when ending it reports a failure
  }
  return answer({.call = Call::end_doc_printer, .handle = handle}, outcome);
}

bool FakeSpooler::abort_printer(Handle handle) {
  const Outcome outcome = next(Call::abort_printer);
  check_open(Call::abort_printer, handle);
  Document* document = open_document(handle);
  if (document == nullptr) {
    misuse_.push_back("AbortPrinter without a document");
  } else {
    document->aborted = true;  // like ending, an abort that reports a failure still ends the job
  }
  return answer({.call = Call::abort_printer, .handle = handle}, outcome);
}

bool FakeSpooler::close_printer(Handle handle) {
  const Outcome outcome = next(Call::close_printer);
  if (check_open(Call::close_printer, handle)) {
    open_.erase(handle);  // closed even when closing reports a failure
    ++closed_;
    // Closing with a document open only notes the misuse; the document stays as it was.
    if (open_document(handle) != nullptr) misuse_.push_back("ClosePrinter with a document open");
  }
  return answer({.call = Call::close_printer, .handle = handle}, outcome);
}

std::optional<std::u16string> FakeSpooler::system_message(ErrorCode code) {
  // Texts come back exactly as stored in messages, without the line break that error_message
  // appends.
  if (auto it = messages.find(code); it != messages.end()) return it->second;
  return std::nullopt;
}

}  // namespace spooler
