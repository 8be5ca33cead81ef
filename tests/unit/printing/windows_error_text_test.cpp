/*
 * Pins how a spooler's last error becomes text. windows_error_text appends the code in unsigned
 * decimal. hresult_from_win32 maps a Windows code into its 0x8007 result form.
 * windows_error_display shows the stored system message, trimmed at its end, then that result code
 * in hexadecimal, or the bare code when no message is left. A fake spooler supplies both the last
 * error and the stored messages.
 */
#include "printing/windows_error_text.h"

#include <gtest/gtest.h>

#include "spooler/fake_spooler.h"

namespace printing {
namespace {

TEST(WindowsErrorText, AppendsTheLastErrorInUnsignedDecimal) {
  spooler::FakeSpooler fake;
  for (auto [code, text] :
       {std::pair{0u, "Bağlam (Windows kodu: 0)"}, std::pair{1801u, "Bağlam (Windows kodu: 1801)"},
        std::pair{0x80070709u, "Bağlam (Windows kodu: 2147944201)"},
        std::pair{0xFFFFFFFFu, "Bağlam (Windows kodu: 4294967295)"}}) {
    fake.set_last_error(code);
    EXPECT_EQ(windows_error_text(fake, "Bağlam"), text);
  }
}

TEST(WindowsErrorText, HresultOfAWindowsError) {
  // Zero stays zero rather than gaining the 0x8007 prefix.
  EXPECT_EQ(hresult_from_win32(0), 0u);
  EXPECT_EQ(hresult_from_win32(1801), 0x80070709u);
  // Only the low 16 bits survive: 0x12345 becomes 0x8007 followed by 0x2345.
  EXPECT_EQ(hresult_from_win32(0x12345), 0x80072345u);  // low 16 bits
  EXPECT_EQ(hresult_from_win32(0x7FFFFFFF), 0x8007FFFFu);
  EXPECT_EQ(hresult_from_win32(0x80070709u), 0x80070709u);  // negative: already a result
  EXPECT_EQ(hresult_from_win32(0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST(WindowsErrorDisplay, TrimmedSystemMessageThenTheResultCode) {
  struct Case {
    spooler::ErrorCode code;
    std::u16string message;  // stored for the code's result form; empty: none
    std::string display;
  };
  const Case cases[] = {
      {1801, u"The printer name is invalid.\r\n", "The printer name is invalid. (0x80070709)"},
      {1801, u"  Ad geçersiz. \t\r\n \n", "  Ad geçersiz. (0x80070709)"},
      {2748, u"", "0x80070ABC"},
      {0, u"", "0x00000000"},
      {0x80004005u, u"Unspecified error\r\n", "Unspecified error (0x80004005)"},
      {1801, u" \r\n", "0x80070709"},  // nothing left after the trim
  };
  for (const auto& c : cases) {
    spooler::FakeSpooler fake;
    // Messages are keyed by the result form, so a case with code 1801 stores its text under
    // 0x80070709.
    if (!c.message.empty()) fake.messages[hresult_from_win32(c.code)] = c.message;
    fake.set_last_error(c.code);
    EXPECT_EQ(windows_error_display(fake), c.display);
  }
}

}  // namespace
}  // namespace printing
