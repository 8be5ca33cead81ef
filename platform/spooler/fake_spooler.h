// A scripted spooler for tests. Every call is answered from a script (by default: success, all
// bytes written), recorded in order, and checked against the contract: handles opened and closed
// are counted, and a call on a handle that is not open is noted as misuse.
//
// Every call sets the last error: to the code its outcome names, 0 for an unscripted success. So
// a code read after a later call is told apart from the code the failing call left.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "spooler/spooler.h"

namespace spooler {

enum class Call {
  enum_printers,
  open_printer,
  start_doc_printer,
  start_page_printer,
  write_printer,
  end_page_printer,
  end_doc_printer,
  abort_printer,
  close_printer,
};
const char* to_string(Call call);
std::ostream& operator<<(std::ostream& out, Call call);

// How the fake answers one call.
struct Outcome {
  bool ok = true;
  ErrorCode error = 0;  // left as the last error (by a failing or a succeeding call)
  // write_printer: the byte count reported as written (default: all of them).
  std::optional<std::uint32_t> written{};
  // open_printer: succeed, but yield a null handle.
  bool null_handle = false;
  // enum_printers: the needed size and record count reported instead of the true ones.
  std::optional<std::uint32_t> needed{};
  std::optional<std::uint32_t> returned{};
  // Runs after the call has been answered (for example: add a printer between two listings).
  std::function<void()> then{};

  static Outcome fail(ErrorCode code) { return {.ok = false, .error = code}; }
};

// One call as the fake received it.
struct CallRecord {
  Call call;
  Handle handle = nullptr;
  bool ok = true;
  // enum_printers
  std::uint32_t flags = 0;
  std::uint32_t level = 0;
  bool name_null = true;
  bool buffer_null = true;
  std::uint32_t size = 0;
  // open_printer: the name up to its NUL
  std::u16string printer_name{};
  // start_doc_printer
  std::u16string doc_name{};
  std::u16string datatype{};
  bool output_file_null = true;
  // write_printer: the bytes passed and their count, and how much of the document the spooler had
  // taken before
  const void* data = nullptr;
  std::uint32_t count = 0;
  std::size_t offset = 0;
};

// A document as the fake spooled it.
struct Document {
  Handle handle = nullptr;
  std::u16string name{};
  std::u16string datatype{};
  int pages_started = 0;
  int pages_ended = 0;
  std::vector<std::uint8_t> bytes{};  // empty when FakeSpooler::record_bytes is off
  std::size_t byte_count = 0;
  bool ended = false;    // EndDocPrinter: it prints
  bool aborted = false;  // AbortPrinter: nothing of it prints

  bool over() const { return ended || aborted; }
};

class FakeSpooler final : public Spooler {
 public:
  // The printers listed, in spooler order. nullopt is a record without a name.
  std::vector<std::optional<std::u16string>> printers;
  // Message table of system_message(), texts as stored (with their line breaks).
  std::map<ErrorCode, std::u16string> messages;
  // Keep the bytes written (off for payloads too large to copy).
  bool record_bytes = true;

  // Queues an outcome for the next unscripted call of this kind.
  void script(Call call, Outcome outcome);

  const std::vector<CallRecord>& calls() const { return calls_; }
  std::vector<Call> sequence() const;
  const std::vector<Document>& documents() const { return documents_; }
  int opened() const { return opened_; }
  int closed() const { return closed_; }
  std::size_t open_handles() const { return open_.size(); }
  // Breaches of the contract seen so far (calls on handles that are not open, an enumeration
  // buffer that is misaligned or not zero-filled, ...).
  const std::vector<std::string>& misuse() const { return misuse_; }
  // Sets the calling thread's last error, as another call of the program might.
  void set_last_error(ErrorCode code) { last_error_ = code; }

  bool enum_printers(std::uint32_t flags, const char16_t* name, std::uint32_t level,
                     std::byte* buffer, std::uint32_t size, std::uint32_t* needed,
                     std::uint32_t* returned) override;
  bool open_printer(const char16_t* name, Handle* handle) override;
  std::uint32_t start_doc_printer(Handle handle, std::uint32_t level,
                                  const DocInfo1* info) override;
  bool start_page_printer(Handle handle) override;
  bool write_printer(Handle handle, const void* data, std::uint32_t count,
                     std::uint32_t* written) override;
  bool end_page_printer(Handle handle) override;
  bool end_doc_printer(Handle handle) override;
  bool abort_printer(Handle handle) override;
  bool close_printer(Handle handle) override;
  ErrorCode last_error() override { return last_error_; }
  std::optional<std::u16string> system_message(ErrorCode code) override;

 private:
  Outcome next(Call call);
  // Records the call, applies the outcome to the last error; returns outcome.ok.
  bool answer(CallRecord record, const Outcome& outcome);
  bool check_open(Call call, Handle handle);
  Document* open_document(Handle handle);

  std::map<Call, std::deque<Outcome>> scripts_;
  std::vector<CallRecord> calls_;
  std::vector<Document> documents_;
  std::set<Handle> open_;
  std::vector<std::string> misuse_;
  ErrorCode last_error_ = 0;
  int opened_ = 0;
  int closed_ = 0;
  std::uintptr_t next_handle_ = 0x1000;
  std::uint32_t next_job_ = 1;
};

}  // namespace spooler
