#include "toolkit/download/file_name.h"

#include <gtest/gtest.h>

namespace {

using toolkit::download::kMaxFileNameBytes;
using toolkit::download::numbered_file_name;
using toolkit::download::safe_file_name;

std::string repeat(std::string_view part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

struct NameCase {
  std::string suggested;
  std::string expected;
};

TEST(SafeFileName, MakesOnePlainNameInTheFolder) {
  const NameCase cases[] = {
      {"fatura-2025.pdf", "fatura-2025.pdf"},
      {"Gül Çiçek İş ğ ş ö ü ı.pdf", "Gül Çiçek İş ğ ş ö ü ı.pdf"},
      // Path separators never reach outside the folder.
      {"../../.bashrc", "_.._.bashrc"},
      {"..\\..\\Windows\\evil.exe", "_.._Windows_evil.exe"},
      {"/etc/passwd", "_etc_passwd"},
      {"a/b", "a_b"},
      // Nothing hidden, never "." or "..".
      {".", "download"},
      {"..", "download"},
      {".hidden", "hidden"},
      {"...profile", "profile"},
      {"", "download"},
      {"   ", "download"},
      {" . . ", "download"},
      // Trailing dots and spaces go, inner ones stay.
      {"notlar.txt.", "notlar.txt"},
      {"  rapor 1.pdf  ", "rapor 1.pdf"},
      // Control characters, ill-formed UTF-8, direction marks.
      {"satır\nbaşı.txt", "satır_başı.txt"},
      {std::string("a\0b.txt", 7), "a_b.txt"},
      {"tab\there\x7f.txt", "tab_here_.txt"},
      {"c1\xc2\x85.txt", "c1_.txt"},
      {"fatura\u202Efdp.sh", "fatura_fdp.sh"},
      {"x\u2066y\u2069z\u200F.txt", "x_y_z_.txt"},
      {"\xff\xfe.pdf", "__.pdf"},
      {"\xc0\xaf.txt", "__.txt"},       // an overlong "/"
      {"\xed\xa0\x80.txt", "___.txt"},  // a surrogate
      {"kesik\xe2\x82", "kesik__"},     // a sequence cut short
      // Characters that Windows refuses in names.
      {"a:b*c?d\"e<f>g|h.txt", "a_b_c_d_e_f_g_h.txt"},
      // Names Windows keeps for devices.
      {"CON.txt", "_CON.txt"},
      {"nul", "_nul"},
      {"com1.log", "_com1.log"},
      {"LPT9", "_LPT9"},
      {"console.txt", "console.txt"},
      {"COM0.txt", "COM0.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(safe_file_name(c.suggested), c.expected) << "suggested: " << c.suggested;
  }
}

TEST(SafeFileName, CutsLongNamesOnACharacterKeepingTheExtension) {
  const NameCase cases[] = {
      {repeat("a", 300) + ".pdf", repeat("a", kMaxFileNameBytes - 4) + ".pdf"},
      {repeat("b", 300), repeat("b", kMaxFileNameBytes)},
      {repeat("ş", 150) + ".pdf", repeat("ş", 98) + ".pdf"},
      // The cut falls inside a character: the whole character goes.
      {"x" + repeat("ş", 150) + ".pdf", "x" + repeat("ş", 97) + ".pdf"},
      {repeat("c", 300) + ".tar.gz", repeat("c", kMaxFileNameBytes - 7) + ".tar.gz"},
      // An "extension" longer than an extension is cut with the rest.
      {repeat("d", 100) + "." + repeat("e", 150), repeat("d", 100) + "." + repeat("e", 99)},
      // No trailing space or dot after the cut.
      {repeat("f", 195) + "    .   x" + repeat("g", 100), repeat("f", 195)},
  };
  for (const auto& c : cases) {
    const std::string name = safe_file_name(c.suggested);
    EXPECT_EQ(name, c.expected) << "suggested: " << c.suggested;
    EXPECT_LE(name.size(), kMaxFileNameBytes);
  }
}

TEST(NumberedFileName, PutsTheNumberBeforeTheExtension) {
  struct NumberCase {
    std::string name;
    std::uint32_t n;
    std::string expected;
  };
  const NumberCase cases[] = {
      {"fatura.pdf", 1, "fatura (1).pdf"},   {"fatura-2025.pdf", 12, "fatura-2025 (12).pdf"},
      {"notlar", 3, "notlar (3)"},           {"arsiv.tar.gz", 2, "arsiv (2).tar.gz"},
      {"bir.iki.txt", 1, "bir.iki (1).txt"}, {"download", 9999, "download (9999)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numbered_file_name(c.name, c.n), c.expected);
  }
}

}  // namespace
