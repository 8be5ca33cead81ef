/*
 * Replaces the spooler functions and FormatMessageW with versions that record each call and answer
 * from per-function queues of scripted answers. All of them share one State: tests fill it through
 * script, set_printers and set_message, the replaced functions read and extend it, and tests read
 * the results back through calls, sequence and bytes_written. Each call takes the next queued
 * answer for its function, or success when that queue is empty. Then it appends a Call to the log,
 * whether it succeeds or fails. reset clears everything between tests.
 */
#include "winspool_recorder.h"

#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

namespace winspool_recorder {
namespace {

// The single mutable store behind every function here.
struct State {
  // Every recorded call, in the order received, failed ones included.
  std::vector<Call> calls;
  // One first-in, first-out queue of answers per function.
  std::map<Function, std::deque<Answer>> scripts;
  std::vector<std::u16string> printers;
  std::map<DWORD, std::u16string> messages;
  // The bytes accepted by all WritePrinter calls, joined in call order.
  std::vector<std::uint8_t> written;
};

// Built on first use, and shared by the whole program for as long as it runs.
State& state() {
  static State value;
  return value;
}

std::u16string text_of(const wchar_t* text) {
  // Reads wchar_t text as UTF-16, which holds on Windows, where wchar_t is 16 bits wide; copies up
  // to the NUL.
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

std::optional<std::u16string> optional_text(const wchar_t* text) {
  if (text == nullptr) return std::nullopt;
  return text_of(text);
}

// Pops the front of the function's queue; an empty queue yields a default Answer, which is
// success.
Answer next(Function function) {
  auto& queue = state().scripts[function];
  if (queue.empty()) return {};
  Answer answer = queue.front();
  queue.pop_front();
  return answer;
}

// Records the call and answers it: FALSE with the scripted last error, or TRUE.
BOOL answer(Call call, const Answer& answer) {
  // The call is logged before its outcome is known, so failing calls appear in calls() and
  // sequence() too.
  state().calls.push_back(std::move(call));
  // On success the thread's last error is left untouched.
  if (!answer.ok) {
    SetLastError(answer.error);
    return FALSE;
  }
  return TRUE;
}

// Shared by the five functions whose only argument is the printer handle.
BOOL handle_call(Function function, HANDLE handle) {
  return answer({.function = function, .handle = handle}, next(function));
}

}  // namespace

const char* to_string(Function function) {
  switch (function) {
    case Function::EnumPrintersW:
      return "EnumPrintersW";
    case Function::OpenPrinterW:
      return "OpenPrinterW";
    case Function::StartDocPrinterW:
      return "StartDocPrinterW";
    case Function::StartPagePrinter:
      return "StartPagePrinter";
    case Function::WritePrinter:
      return "WritePrinter";
    case Function::EndPagePrinter:
      return "EndPagePrinter";
    case Function::EndDocPrinter:
      return "EndDocPrinter";
    case Function::AbortPrinter:
      return "AbortPrinter";
    case Function::ClosePrinter:
      return "ClosePrinter";
    case Function::FormatMessageW:
      return "FormatMessageW";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

void reset() {
  // Assigns a fresh State, emptying all five members at once.
  state() = {};
}

void script(Function function, Answer answer) {
  state().scripts[function].push_back(answer);
}

void set_printers(std::vector<std::u16string> names) {
  state().printers = std::move(names);
}

void set_message(DWORD id, std::u16string text) {
  state().messages[id] = std::move(text);
}

const std::vector<Call>& calls() {
  return state().calls;
}

std::vector<Function> sequence() {
  std::vector<Function> functions;
  for (const auto& call : state().calls) functions.push_back(call.function);
  return functions;
}

const std::vector<std::uint8_t>& bytes_written() {
  return state().written;
}

HANDLE printer_handle() {
  // A fixed address that is never dereferenced here; tests compare Call::handle against it.
  return reinterpret_cast<HANDLE>(std::uintptr_t{0x5150});
}

}  // namespace winspool_recorder

using winspool_recorder::Answer;
using winspool_recorder::Call;
using winspool_recorder::Function;

// The stand-ins, with winspool.h's declarations (the real ones are not linked into this program).

extern "C" WINBOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum,
                                        DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  Call call{.function = Function::EnumPrintersW,
            .flags = Flags,
            .level = Level,
            .name_null = Name == nullptr,
            .buffer_null = pPrinterEnum == nullptr,
            .buffer_size = cbBuf,
            .out_pointers_null = pcbNeeded == nullptr || pcReturned == nullptr};
  // The scripted answer is consumed first, so even a call rejected for null out-pointers uses up
  // one queued answer.
  const Answer scripted = winspool_recorder::next(Function::EnumPrintersW);
  // Null out-pointers fail with 1784 before any output is written.
  if (call.out_pointers_null) return winspool_recorder::answer(call, Answer::fail(1784));
  const auto& printers = winspool_recorder::state().printers;
  // Records come first in the buffer, then the names; for example, with printers "A" and "BC" and
  // records of S bytes, needed is 2·S + 2·2 + 3·2 = 2·S + 10.
  DWORD needed = static_cast<DWORD>(printers.size() * sizeof(PRINTER_INFO_4W));
  // Each name takes its length plus one NUL, at two bytes per UTF-16 unit.
  for (const auto& name : printers) needed += static_cast<DWORD>((name.size() + 1) * 2);
  *pcbNeeded = needed;
  *pcReturned = 0;
  // A scripted failure still reports the needed size, with zero records.
  if (!scripted.ok) return winspool_recorder::answer(call, scripted);
  // A size probe with a null or short buffer fails with ERROR_INSUFFICIENT_BUFFER after setting
  // *pcbNeeded. The usual second call, with a big enough buffer, then succeeds; each such call
  // takes its own scripted answer.
  if (pPrinterEnum == nullptr || cbBuf < needed) {
    return winspool_recorder::answer(call, Answer::fail(ERROR_INSUFFICIENT_BUFFER));
  }
  // Names are packed right after the last record.
  BYTE* strings = pPrinterEnum + printers.size() * sizeof(PRINTER_INFO_4W);
  for (std::size_t i = 0; i < printers.size(); ++i) {
    // The record's name points into the caller's own buffer; the server name is null and the
    // attribute is always local.
    PRINTER_INFO_4W record{reinterpret_cast<LPWSTR>(strings), nullptr, PRINTER_ATTRIBUTE_LOCAL};
    // memcpy writes the record without needing the caller's byte buffer to be aligned for
    // PRINTER_INFO_4W.
    std::memcpy(pPrinterEnum + i * sizeof record, &record, sizeof record);
    const std::size_t bytes = (printers[i].size() + 1) * 2;
    std::memcpy(strings, printers[i].c_str(), bytes);
    strings += bytes;
  }
  *pcReturned = static_cast<DWORD>(printers.size());
  return winspool_recorder::answer(call, scripted);
}

extern "C" WINBOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter,
                                       LPPRINTER_DEFAULTSW pDefault) {
  Call call{.function = Function::OpenPrinterW,
            .printer_name = pPrinterName ? winspool_recorder::text_of(pPrinterName) : u"",
            .defaults_null = pDefault == nullptr,
            .handle_out_null = phPrinter == nullptr};
  const Answer scripted = winspool_recorder::next(Function::OpenPrinterW);
  // The handle is written only on scripted success; a failing call stores null.
  if (phPrinter != nullptr)
    *phPrinter = scripted.ok ? winspool_recorder::printer_handle() : nullptr;
  // The log holds the handle actually given out, or null when there was nowhere to put it.
  call.handle = phPrinter ? *phPrinter : nullptr;
  return winspool_recorder::answer(call, scripted);
}

extern "C" DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  Call call{.function = Function::StartDocPrinterW,
            .handle = hPrinter,
            .level = Level,
            .doc_info_null = pDocInfo == nullptr};
  // Only level 1 document info is decoded; other levels log just the level and the null flag.
  if (pDocInfo != nullptr && Level == 1) {
    const auto* info = reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
    call.doc_name = winspool_recorder::optional_text(info->pDocName);
    call.output_file = winspool_recorder::optional_text(info->pOutputFile);
    call.datatype = winspool_recorder::optional_text(info->pDatatype);
  }
  // Returns 42 on success and 0 on failure.
  return winspool_recorder::answer(call, winspool_recorder::next(Function::StartDocPrinterW)) ? 42
                                                                                              : 0;
}

extern "C" WINBOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
  return winspool_recorder::handle_call(Function::StartPagePrinter, hPrinter);
}

extern "C" WINBOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf,
                                       LPDWORD pcWritten) {
  // Only the buffer's address is logged; its contents are copied into the written store below.
  Call call{.function = Function::WritePrinter,
            .handle = hPrinter,
            .data = pBuf,
            .count = cbBuf,
            .written_null = pcWritten == nullptr};
  const Answer scripted = winspool_recorder::next(Function::WritePrinter);
  // A null count pointer fails with 1784 before any byte is taken.
  if (pcWritten == nullptr) return winspool_recorder::answer(call, Answer::fail(1784));
  *pcWritten = 0;
  if (scripted.ok) {
    // The scripted count is clipped to cbBuf: with cbBuf 10, a scripted 4 takes 4 bytes and a
    // scripted 20 takes 10. With no scripted count, all 10 are taken.
    const DWORD taken = std::min(scripted.written.value_or(cbBuf), cbBuf);
    const auto* bytes = static_cast<const std::uint8_t*>(pBuf);
    winspool_recorder::state().written.insert(winspool_recorder::state().written.end(), bytes,
                                              bytes + taken);
    *pcWritten = taken;
  }
  return winspool_recorder::answer(call, scripted);
}

extern "C" WINBOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
  return winspool_recorder::handle_call(Function::EndPagePrinter, hPrinter);
}

extern "C" WINBOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
  return winspool_recorder::handle_call(Function::EndDocPrinter, hPrinter);
}

extern "C" WINBOOL WINAPI AbortPrinter(HANDLE hPrinter) {
  return winspool_recorder::handle_call(Function::AbortPrinter, hPrinter);
}

extern "C" WINBOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  return winspool_recorder::handle_call(Function::ClosePrinter, hPrinter);
}

namespace {

// FormatMessageW with FORMAT_MESSAGE_ALLOCATE_BUFFER: the text in a LocalAlloc block whose
// address goes to *lpBuffer, for the caller's LocalFree.
DWORD WINAPI recorded_format_message(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId,
                                     DWORD dwLanguageId, LPWSTR lpBuffer, DWORD nSize,
                                     va_list* Arguments) {
  (void)nSize;
  (void)Arguments;
  // nSize and Arguments play no part in the answer and are not logged.
  Call call{.function = Function::FormatMessageW,
            .format_flags = dwFlags,
            .source_null = lpSource == nullptr,
            .message_id = dwMessageId,
            .language = dwLanguageId};
  const Answer scripted = winspool_recorder::next(Function::FormatMessageW);
  const auto& messages = winspool_recorder::state().messages;
  const auto found = messages.find(dwMessageId);
  // Only the allocate-buffer mode with a known message id can succeed; every other case returns 0.
  if (!scripted.ok || found == messages.end() || lpBuffer == nullptr ||
      (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) == 0) {
    // A scripted failure keeps its own error. Otherwise the failure is 317
    // (ERROR_MR_MID_NOT_FOUND).
    winspool_recorder::answer(call, scripted.ok ? Answer::fail(ERROR_MR_MID_NOT_FOUND) : scripted);
    return 0;
  }
  const std::u16string& text = found->second;
  // The block holds the text plus its NUL; char16_t and wchar_t have the same size here.
  auto* block = static_cast<wchar_t*>(LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(wchar_t)));
  std::memcpy(block, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  *reinterpret_cast<LPWSTR*>(lpBuffer) = block;
  winspool_recorder::answer(call, scripted);
  // The count excludes the terminating NUL.
  return static_cast<DWORD>(text.size());
}

}  // namespace

// FormatMessageW is imported (declared dllimport), so calls go through this pointer: set here, it
// takes the place of the one kernel32's import library would give.
extern "C" {
// The function's signature matches FormatMessageW, so it fits the pointer type taken from that
// declaration.
decltype(&FormatMessageW) __imp_FormatMessageW = &recorded_format_message;
}
