/*
 * Checks the spooler's UTF-8/UTF-16 conversions with parameterised tables. Well-formed text must
 * give the same result from all four conversions, and ill-formed UTF-8 must become U+FFFD in
 * to_utf16 and be refused by to_utf16_strict. Unpaired surrogates must make to_utf8 fail and be
 * replaced by to_utf8_lossy.
 */
#include "spooler/utf16.h"

#include <gtest/gtest.h>

namespace spooler {
namespace {

struct Conversion {
  std::string utf8;
  std::u16string utf16;
};

class WellFormed : public ::testing::TestWithParam<Conversion> {};

TEST_P(WellFormed, ConvertsBothWays) {
  EXPECT_EQ(to_utf16(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(to_utf8(GetParam().utf16), GetParam().utf8);
  EXPECT_EQ(to_utf8_lossy(GetParam().utf16), GetParam().utf8);
  EXPECT_EQ(to_utf16_strict(GetParam().utf8), GetParam().utf16);
}

// The embedded NUL pair is built with explicit lengths, since a plain literal would end there; the
// escaped pairs put U+007F, U+0080, U+07FF, U+0800, U+FFFF and U+10FFFF on the UTF-16 side, either
// side of each change in encoded length.
INSTANTIATE_TEST_SUITE_P(
    Texts, WellFormed,
    ::testing::Values(Conversion{"", u""}, Conversion{"Etiket", u"Etiket"},
                      Conversion{"Yazıcı şç ü", u"Yazıcı şç ü"},
                      Conversion{std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                      Conversion{"\x7F\xC2\x80\xDF\xBF", u"\u007F\u0080\u07FF"},
                      Conversion{"\xE0\xA0\x80\xEF\xBF\xBF", u"\u0800\uFFFF"},
                      Conversion{"\xF0\x9F\x96\xA8", u"\U0001F5A8"},  // a printer sign
                      Conversion{"\xF4\x8F\xBF\xBF", u"\U0010FFFF"}));

struct IllFormed {
  std::string utf8;
  std::u16string replaced;
};

class IllFormedUtf8 : public ::testing::TestWithParam<IllFormed> {};

// Each maximal ill-formed part becomes one U+FFFD; the byte that ended it starts the next.
TEST_P(IllFormedUtf8, BecomesReplacementCharacters) {
  EXPECT_EQ(to_utf16(GetParam().utf8), GetParam().replaced);
}

TEST_P(IllFormedUtf8, IsRefusedByTheStrictConversion) {
  EXPECT_EQ(to_utf16_strict(GetParam().utf8), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, IllFormedUtf8,
    ::testing::Values(IllFormed{"\x80", u"\uFFFD"},
                      IllFormed{"a\xFF"
                                "b",
                                u"a\uFFFDb"},
                      IllFormed{"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
                      IllFormed{"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong
                      IllFormed{"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
                      IllFormed{"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // > U+10FFFF
                      IllFormed{"\xE2\x82", u"\uFFFD"},    // cut short at the end
                      IllFormed{"\xE2\x82x", u"\uFFFDx"},  // cut short
                      IllFormed{"\xF0\x9F\x96", u"\uFFFD"}));

TEST(Utf16, StrictConversionKeepsAReplacementCharacterThatWasThere) {
  // The input already holds a real U+FFFD, so the strict conversion must refuse only ill-formed
  // input, not text that contains replacement characters.
  EXPECT_EQ(to_utf16_strict("Yaz\uFFFDc\u0131"), u"Yaz\uFFFDc\u0131");
}

TEST(Utf16, UnpairedSurrogatesAreRefusedOrReplaced) {
  for (const std::u16string& text : {std::u16string{u'a', 0xD800}, std::u16string{0xDC00, u'b'},
                                     std::u16string{0xDBFF, 0xDBFF, 0xDC00}}) {
    // Each text has an unpaired surrogate: a trailing high one, a leading low one, and a high one
    // followed by another high one.
    EXPECT_EQ(to_utf8(text), std::nullopt);
  }
  EXPECT_EQ(to_utf8_lossy(std::u16string{u'a', 0xD800}), "a\uFFFD");
  // The first high surrogate has no low partner and becomes U+FFFD; the pair after it is 0x10000 +
  // ((0xDBFF - 0xD800) << 10) + (0xDC00 - 0xDC00) = U+10FC00.
  EXPECT_EQ(to_utf8_lossy(std::u16string{0xDBFF, 0xDBFF, 0xDC00}), "\uFFFD\U0010FC00");
}

}  // namespace
}  // namespace spooler
