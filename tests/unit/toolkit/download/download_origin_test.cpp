/*
 * Tests two download helpers against tables of inputs. download_origin turns a download address
 * into the page it came from, or nothing. is_attachment tells whether a Content-Disposition value
 * has the attachment type.
 */
#include "toolkit/download/download_origin.h"

#include <gtest/gtest.h>

namespace {

using toolkit::download::download_origin;
using toolkit::download::is_attachment;

// http and https addresses give themselves back with scheme and host lowercased. A blob: address
// gives the origin of the address inside it, ending in "/". blob over null, data or file, and
// every other scheme listed, gives nothing.
TEST(DownloadOrigin, NamesThePageOnlyWhereTheAddressSaysIt) {
  struct OriginCase {
    std::string address;
    std::optional<std::string> page;  // href of the origin, or none
  };
  const OriginCase cases[] = {
      {"https://vostane.localhost/fatura.pdf", "https://vostane.localhost/fatura.pdf"},
      {"HTTP://VOSTANE.localhost:8080/a", "http://vostane.localhost:8080/a"},
      {"blob:https://vostane.localhost/5d1c-77", "https://vostane.localhost/"},
      {"blob:http://127.0.0.1:8765/5d1c-77", "http://127.0.0.1:8765/"},
      {"blob:https://elsewhere.localhost/5d1c-77", "https://elsewhere.localhost/"},
      // Addresses that name no page: refused by whoever asks.
      {"blob:null/7fa65ed1", std::nullopt},
      {"blob:data:text/plain,x", std::nullopt},
      {"blob:file:///tmp/x", std::nullopt},
      {"data:text/plain,evil", std::nullopt},
      {"about:blank", std::nullopt},
      {"about:srcdoc", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"ftp://vostane.localhost/x", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"not an address", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto page = download_origin(c.address);
    // Presence is compared first, so a wrong nullopt fails before href is read.
    ASSERT_EQ(page.has_value(), c.page.has_value()) << c.address;
    if (page) {
      EXPECT_EQ(page->href(), *c.page) << c.address;
    }
  }
}

// Only the first token before ";" counts, matched without case and with spaces and tabs around it
// dropped. "attachments", "attachment=x" and an empty first token are not attachments, and a
// filename of "attachment" does not make one.
TEST(IsAttachment, ReadsTheDispositionType) {
  struct DispositionCase {
    std::string header;
    bool attachment;
  };
  const DispositionCase cases[] = {
      {"attachment", true},
      {"attachment; filename=fatura-2025.pdf", true},
      {"ATTACHMENT;filename=\"a.pdf\"", true},
      {"  Attachment \t; filename*=UTF-8''%C3%A7.txt", true},
      {"inline", false},
      {"inline; filename=attachment", false},
      {"attachments", false},
      {"attachment=x", false},
      {"", false},
      {";attachment", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_attachment(c.header), c.attachment) << c.header;
}

}  // namespace
