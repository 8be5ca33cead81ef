#include "printing/list_system_printers.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>

#include "printing/white_space.h"
#include "printing/windows_error_text.h"
#include "spooler/utf16.h"

namespace printing {
namespace {

constexpr std::uint32_t kFlags = spooler::kEnumLocal | spooler::kEnumConnections;
constexpr std::uint32_t kLevel = 4;
constexpr std::size_t kRecordSize = sizeof(spooler::PrinterInfo4);

// The NUL-terminated name at text. A name inside the buffer must end inside it; nullopt if not.
std::optional<std::u16string> read_name(const char16_t* text, const std::byte* buffer,
                                        std::size_t size) {
  const auto* at = reinterpret_cast<const std::byte*>(text);
  const bool inside = at >= buffer && at < buffer + size;
  std::u16string name;
  for (;; at += sizeof(char16_t)) {
    if (inside && at + sizeof(char16_t) > buffer + size) return std::nullopt;
    char16_t unit;
    std::memcpy(&unit, at, sizeof unit);
    if (unit == 0) return name;
    name.push_back(unit);
  }
}

}  // namespace

CommandReply<std::vector<std::string>> list_system_printers() {
  return list_system_printers(spooler::system_spooler());
}

CommandReply<std::vector<std::string>> list_system_printers(spooler::Spooler& spooler) {
  // Size query: its result and error do not matter, only the size it asks for.
  std::uint32_t needed = 0, returned = 0;
  spooler.enum_printers(kFlags, nullptr, kLevel, nullptr, 0, &needed, &returned);
  if (needed == 0) return std::vector<std::string>{};

  // Zero-filled, 8-byte aligned, a whole number of 8-byte words.
  std::vector<std::uint64_t> words((std::size_t{needed} + 7) / 8);
  auto* buffer = reinterpret_cast<std::byte*>(words.data());
  const std::size_t size = words.size() * sizeof(std::uint64_t);
  const std::uint32_t asked = needed;
  if (!spooler.enum_printers(kFlags, nullptr, kLevel, buffer, asked, &needed, &returned)) {
    return std::unexpected(windows_error_text(spooler, "Yazıcı listesi alınamadı."));
  }

  std::vector<std::string> names;
  const std::size_t records = std::min<std::size_t>(returned, size / kRecordSize);
  for (std::size_t i = 0; i < records; ++i) {
    char16_t* text = nullptr;
    std::memcpy(&text, buffer + i * kRecordSize + offsetof(spooler::PrinterInfo4, printer_name),
                sizeof text);
    if (text == nullptr) continue;
    const auto name16 = read_name(text, buffer, size);
    if (!name16) continue;
    auto name = spooler::to_utf8(*name16);
    if (!name || trim_white_space(*name16).empty()) continue;
    names.push_back(std::move(*name));
  }
  // std::string compares its chars as unsigned bytes: the UTF-8 byte order.
  std::ranges::stable_sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace printing
