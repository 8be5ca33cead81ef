/*
 * Checks list_system_printers against a FakeSpooler, which holds the printers to report, takes
 * scripted outcomes per call, and records each call and any misuse. A parameterised suite of
 * ListingRow tables expects the names listed distinct and sorted by UTF-8 bytes, with blank,
 * missing and ill-formed names dropped. The other tests cover the two enumeration calls, a size
 * query with no buffer and then a fetch of that size, and how failures of either call and record
 * counts that disagree with the buffer are handled.
 */
#include "printing/list_system_printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>

#include "spooler/fake_spooler.h"

namespace printing {
namespace {

using spooler::Call;
using spooler::FakeSpooler;
using spooler::Outcome;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Names = std::vector<std::string>;

// One listing case: printers as the fake reports them, nullopt for a record without a name, and
// the names expected in order.
struct ListingRow {
  std::string label;
  std::vector<std::optional<std::u16string>> printers;
  Names listed;
};

// Lets gtest show a failing row by its label instead of its bytes.
void PrintTo(const ListingRow& row, std::ostream* out) {
  *out << row.label;
}

class ListSystemPrinters : public ::testing::TestWithParam<ListingRow> {};

TEST_P(ListSystemPrinters, ListsSortedDistinctNames) {
  FakeSpooler fake;
  fake.printers = GetParam().printers;
  const auto listed = list_system_printers(fake);
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_EQ(*listed, GetParam().listed);
  EXPECT_THAT(fake.misuse(), IsEmpty());
}

// UTF-16 with a lone high surrogate between letters, and a lone low surrogate; neither converts to
// UTF-8, so both names are dropped.
const std::u16string kUnpairedHigh{u'A', 0xD800, u'B'};
const std::u16string kUnpairedLow{0xDC00};

// Duplicates collapse to one name. Names that are empty or only whitespace are dropped, but names
// with outer spaces are kept as they are. Order is by UTF-8 bytes: Z (0x5A) comes before a, Ç
// (0xC3 0x87) before Ü (0xC3 0x9C), and the emoji with lead byte 0xF0 comes last.
INSTANTIATE_TEST_SUITE_P(
    Printers, ListSystemPrinters,
    ::testing::Values(
        ListingRow{"no printer", {}, {}},
        ListingRow{"one letter each", {u"b", u"B", u"a"}, {"B", "a", "b"}},
        ListingRow{"local printer and connection of one name",
                   {u"Etiket", u"Ofis", u"Etiket"},
                   {"Etiket", "Ofis"}},
        ListingRow{"blank names",
                   {u"  ", u"\u3000\t", u"Sonu boş ", u" Başı boş", u""},
                   {" Başı boş", "Sonu boş "}},
        ListingRow{"records without a name", {std::nullopt, u"Ofis", std::nullopt}, {"Ofis"}},
        ListingRow{"ill-formed names", {kUnpairedHigh, u"Ofis", kUnpairedLow}, {"Ofis"}},
        ListingRow{"UTF-8 byte order",
                   {u"Çıktı", u"z", u"Z", u"\U0001F5A8 Yazıcı", u"ab", u"a", u"Ünlü"},
                   {"Z", "a", "ab", "z", "Çıktı", "Ünlü", "\U0001F5A8 Yazıcı"}}),
    [](const auto& info) {
      std::string name;
      // Test names allow only letters, digits and underscores, so every other character becomes _,
      // as in UTF_8_byte_order.
      for (char c : info.param.label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(ListSystemPrintersCalls, AskForTheSizeThenFetchIntoAnAlignedZeroFilledBuffer) {
  FakeSpooler fake;
  fake.printers = {u"abc"};            // 24 + 8 bytes: asks for 32
  fake.printers.push_back(u"Ofis_2");  // 24 + 14 more: 70, not a multiple of 8
  ASSERT_TRUE(list_system_printers(fake).has_value());
  ASSERT_EQ(fake.calls().size(), 2u);
  for (const auto& call : fake.calls()) {
    EXPECT_EQ(call.call, Call::enum_printers);
    EXPECT_EQ(call.flags, 6u);
    EXPECT_EQ(call.level, 4u);
    EXPECT_TRUE(call.name_null);
  }
  EXPECT_TRUE(fake.calls()[0].buffer_null);
  EXPECT_EQ(fake.calls()[0].size, 0u);
  EXPECT_FALSE(fake.calls()[1].buffer_null);
  EXPECT_EQ(fake.calls()[1].size, 70u);
  EXPECT_THAT(fake.misuse(), IsEmpty());  // aligned and zero-filled
}

TEST(ListSystemPrintersCalls, NoSizeFromTheQueryIsAnEmptyList) {
  // For example the spooler not running: the error of the size query is not reported.
  FakeSpooler fake;
  fake.printers = {u"Ofis"};
  // Only the first enum_printers call is scripted to fail, so the size query yields no size and no
  // fetch follows.
  fake.script(Call::enum_printers, Outcome::fail(1722));
  const auto listed = list_system_printers(fake);
  ASSERT_TRUE(listed.has_value());
  EXPECT_THAT(*listed, IsEmpty());
  EXPECT_EQ(fake.calls().size(), 1u);
}

TEST(ListSystemPrintersCalls, PrinterAddedBetweenTheCallsFailsTheListing) {
  FakeSpooler fake;
  fake.printers = {u"Ofis"};
  // After the size query answers, a second printer is added, so the fetch needs more than the
  // buffer holds; its failure code becomes the listing's error and no new size is asked for.
  fake.script(Call::enum_printers, {.then = [&] { fake.printers.push_back(u"Yeni"); }});
  const auto listed = list_system_printers(fake);
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error(), "Yazıcı listesi alınamadı. (Windows kodu: 122)");
  EXPECT_EQ(fake.calls().size(), 2u);  // no retry
}

TEST(ListSystemPrintersCalls, FetchFailingReportsItsCode) {
  FakeSpooler fake;
  fake.printers = {u"Ofis"};
  // An empty outcome lets the size query succeed as usual; only the fetch fails.
  fake.script(Call::enum_printers, {});
  fake.script(Call::enum_printers, Outcome::fail(1722));
  const auto listed = list_system_printers(fake);
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error(), "Yazıcı listesi alınamadı. (Windows kodu: 1722)");
}

// A spooler that fails or does not answer in time: the size query's failure is an empty list,
// the fetch's is the listing's error text with its code.
struct ListingFailureRow {
  std::string label;
  std::vector<Outcome> outcomes;  // of the size query, then of the fetch
  CommandReply<Names> result;
};

TEST(ListSystemPrintersCalls, FailuresOfEitherCall) {
  // A failed size query gives an empty list after one call; a failed fetch gives the error text
  // with its code after two calls.
  const ListingFailureRow rows[] = {
      {"size query: no spooler", {Outcome::fail(1722)}, Names{}},
      {"size query: time-out", {Outcome::fail(1460)}, Names{}},
      {"fetch: no spooler",
       {{}, Outcome::fail(1722)},
       std::unexpected("Yazıcı listesi alınamadı. (Windows kodu: 1722)")},
      {"fetch: time-out",
       {{}, Outcome::fail(1460)},
       std::unexpected("Yazıcı listesi alınamadı. (Windows kodu: 1460)")},
  };
  for (const auto& row : rows) {
    FakeSpooler fake;
    fake.printers = {u"Ofis"};
    for (const auto& outcome : row.outcomes) fake.script(Call::enum_printers, outcome);
    EXPECT_EQ(list_system_printers(fake), row.result) << row.label;
    EXPECT_EQ(fake.calls().size(), row.outcomes.size()) << row.label;
  }
}

TEST(ListSystemPrintersCalls, RecordCountIsBoundByTheBuffer) {
  // The spooler reports more records than the buffer holds: only whole records in it are read.
  FakeSpooler fake;
  fake.printers = {u"a", u"b"};  // 48 + 8 bytes: room for two records
  fake.script(Call::enum_printers, {});
  // Each record takes 24 bytes and each one-letter name 4, so the 56 bytes hold two records; a
  // count of 1000 stops at the second.
  fake.script(Call::enum_printers, {.returned = 1000});
  const auto listed = list_system_printers(fake);
  ASSERT_TRUE(listed.has_value());
  EXPECT_THAT(*listed, ElementsAre("a", "b"));

  // A spooler that reports fewer records than it wrote: only those are read.
  FakeSpooler fewer;
  fewer.printers = {u"c", u"a", u"b"};
  fewer.script(Call::enum_printers, {});
  // Only the first two records, c and a, are read, and they are listed sorted as a, c; b is never
  // seen.
  fewer.script(Call::enum_printers, {.returned = 2});
  EXPECT_THAT(list_system_printers(fewer).value(), ElementsAre("a", "c"));
}

}  // namespace
}  // namespace printing
