// A generated corpus of realistic URLs for the parser's throughput figures: web addresses with long
// paths and queries, internationalised host names, IPv4 and IPv6 hosts, relative references
// against a base, and a few other schemes. The same seed always gives the same corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace url_bench {

struct CorpusEntry {
  std::string input;
  int base = -1;  // index into corpus_bases(), or -1: parsed on its own
};

// The base URLs that relative entries are parsed against.
const std::vector<std::string>& corpus_bases();

std::vector<CorpusEntry> generate_url_corpus(std::size_t count, std::uint64_t seed = 2026);

}  // namespace url_bench
