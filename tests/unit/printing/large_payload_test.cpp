// A payload of 4 GiB or more does not fit one write's 32-bit count: it goes in several writes of
// at most 4 GiB - 1 bytes, each from the first unwritten byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include "printing/print_raw_data.h"
#include "spooler/fake_spooler.h"

namespace printing {
namespace {

TEST(PrintRawDataLarge, PayloadAbove4GiBIsWrittenInChunks) {
  // Reserved address space only: the fake spooler does not read the bytes.
  constexpr std::size_t kSize = (std::size_t{1} << 32) + 5;
  void* memory =
      mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) GTEST_SKIP() << "cannot reserve " << kSize << " bytes";
  const auto* base = static_cast<const std::uint8_t*>(memory);

  spooler::FakeSpooler fake;
  fake.record_bytes = false;
  fake.script(spooler::Call::write_printer, {});
  fake.script(spooler::Call::write_printer, {.written = 2});
  const auto result = print_raw_data(fake, "Etiket", std::span(base, kSize));
  munmap(memory, kSize);
  ASSERT_TRUE(result.has_value()) << result.error();

  using Write = std::pair<const void*, std::uint32_t>;
  std::vector<Write> writes;
  for (const auto& call : fake.calls()) {
    if (call.call == spooler::Call::write_printer) writes.emplace_back(call.data, call.count);
  }
  EXPECT_THAT(writes, ::testing::ElementsAre(Write{base, 0xFFFFFFFFu}, Write{base + 0xFFFFFFFFu, 6},
                                             Write{base + 0xFFFFFFFFu + 2, 4}));
  EXPECT_EQ(fake.documents()[0].byte_count, kSize);
}

}  // namespace
}  // namespace printing
