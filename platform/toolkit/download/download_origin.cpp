/*
 * Works out which page a download address speaks for, and whether a Content-Disposition value asks
 * for saving. download_origin parses the address and returns it as is for http or https; for blob:
 * it parses the blob's origin text and accepts that only when it is http or https too.
 * is_attachment takes the text before the first ';' (all of it when there is none), trims spaces
 * and tabs, and compares it to "attachment" regardless of ASCII case.
 */
#include "toolkit/download/download_origin.h"

namespace toolkit::download {
namespace {

bool is_web_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https";
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  // first is not npos here, so a last non-blank exists: "  attachment " gives first 2, last 11,
  // length 10.
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

std::optional<url::Url> download_origin(std::string_view address) {
  auto parsed = url::parse(address);
  if (!parsed) return std::nullopt;
  if (is_web_scheme(parsed->scheme())) return std::move(*parsed);
  if (parsed->scheme() != "blob") return std::nullopt;
  // "null" for a blob of an opaque origin, which fails to parse.
  auto origin = url::parse(parsed->origin());
  if (!origin || !is_web_scheme(origin->scheme())) return std::nullopt;
  return std::move(*origin);
}

bool is_attachment(std::string_view content_disposition) {
  return equals_ignoring_ascii_case(
      trim(content_disposition.substr(0, content_disposition.find(';'))), "attachment");
}

}  // namespace toolkit::download
