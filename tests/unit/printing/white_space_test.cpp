/*
 * Checks is_white_space against the full list of White_Space characters across every code point,
 * and checks trim_white_space on UTF-16 text: white space is cut from both ends only, inner runs
 * stay, and zero-width characters without the property are kept.
 */
#include "printing/white_space.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace printing {
namespace {

// Every character with the White_Space property (Unicode 15 PropList.txt), and none other.
constexpr char32_t kWhiteSpace[] = {0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085,
                                    0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                    0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                    0x2029, 0x202F, 0x205F, 0x3000};

TEST(WhiteSpace, HoldsExactlyTheWhiteSpaceCharacters) {
  // Walks all 0x110000 code points, surrogates included, so any extra or missing member fails at
  // its own code point.
  for (char32_t c = 0; c < 0x110000; ++c) {
    const bool listed = std::ranges::find(kWhiteSpace, c) != std::end(kWhiteSpace);
    ASSERT_EQ(is_white_space(c), listed) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(WhiteSpace, TrimsBothEndsOnly) {
  for (char32_t c : kWhiteSpace) {
    // Every listed character is below 0x10000, so one char16_t holds it and the cast loses
    // nothing.
    const std::u16string space(1, static_cast<char16_t>(c));
    const std::u16string text = space + space + u"Ofis" + space + u"2" + space;
    EXPECT_EQ(trim_white_space(text), u"Ofis" + space + u"2") << std::hex << unsigned(c);
  }
  EXPECT_EQ(trim_white_space(u" \u200B \uFEFF "), u"\u200B \uFEFF");  // not White_Space
  EXPECT_EQ(trim_white_space(u"\t\r\n "), u"");
  EXPECT_EQ(trim_white_space(u""), u"");
}

}  // namespace
}  // namespace printing
