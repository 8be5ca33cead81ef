// Prints the generated URL corpus with what the parser makes of each entry, one line each:
// input, base index, then the href or the failure's reason. Two builds of the parser give
// byte-identical results when their listings compare equal.
//   build/bench/bench/url/url_corpus_dump [count] > listing.txt
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "url/url.h"
#include "url_corpus.h"

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  std::vector<url::Url> bases;
  for (const auto& base : url_bench::corpus_bases()) bases.push_back(*url::parse(base));
  std::size_t failed = 0;
  for (const auto& entry : url_bench::generate_url_corpus(count)) {
    auto parsed =
        url::parse(entry.input, entry.base < 0 ? nullptr : &bases[std::size_t(entry.base)]);
    std::string line = entry.input + '\t' + std::to_string(entry.base) + '\t';
    if (parsed) {
      line.append(parsed->href());
    } else {
      line.append("failure: ").append(parsed.error().reason());
      ++failed;
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  std::fprintf(stderr, "%zu URLs, %zu failures\n", count, failed);
  return 0;
}
