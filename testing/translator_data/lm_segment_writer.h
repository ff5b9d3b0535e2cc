// Structured approximate maps and language-model segments for tests, built
// from n-grams: the map's keys are hashed as the loader hashes them, each
// key length gets its table set (exact test tables, or Bloomier filters of
// subtypes 1 to 4 built by ordered matching) and its value table.
//
//   LmSegmentSpec spec;
//   spec.metadata = metadata.SerializeAsString();
//   spec.max_order = 3;
//   spec.map.ngrams = {{{7}, 1}, {{7, 5}, 2}};
//   std::string segment = MakeLmSegment(spec, /*padding_factor=*/8);
#ifndef TESTING_LM_SEGMENT_WRITER_H_
#define TESTING_LM_SEGMENT_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/translator_data/approx_stream_writer.h"

struct LmNGram {
  std::vector<uint32_t> ids;  // in text order
  uint64_t value = 0;
  // Stored in place of the value's code: a damaged table.
  std::optional<uint64_t> code;
};

struct StructuredMapSpec {
  int max_key_len = 3;
  int direction = 1;   // 0 forward, 1 reverse
  int constraint = 1;  // 0 none, 1 affix, 2 bounded
  int table_type = 4;  // 4 test tables, 0 Bloomier filters
  int bloomier_subtype = 1;
  int fingerprint_bits = 16;
  int tables_per_set = 1;  // a power of two
  bool shared_value_table = true;
  uint64_t seed = 0;
  uint32_t random_seed = 1;  // of the Bloomier construction
  std::vector<LmNGram> ngrams;
};

struct LmSegmentSpec {
  uint64_t file_code = 0x30304D4F444E4153ull;  // "SANDOM00"
  uint64_t subtype_code = 0x0000000100000000ull;
  std::string metadata;  // a serialized ProdLMMetaData
  uint32_t max_order = 3;
  StructuredMapSpec map;
};

// The key hash of an n-gram as a map of that direction and seed computes it.
uint64_t StructuredMapKeyHash(const std::vector<uint32_t>& ids, int direction, uint64_t seed);

// A Bloomier filter answering each (key, code) entry; nothing when no
// matching is found.
std::optional<TestTableRecord> BuildBloomierFilter(
    int subtype, const std::vector<std::pair<uint64_t, uint64_t>>& entries, int fingerprint_bits,
    uint32_t random_seed);

// Appends the container header, the structured parameters and the body.
void WriteStructuredMap(const StructuredMapSpec& spec, ApproxStreamWriter* w);

std::string MakeLmSegment(const LmSegmentSpec& spec, int padding_factor);

// A serialized ProdLMMetaData of `max_order` orders with 8-bit quantized
// values up to 10 and the vocabulary fingerprinted as the front end expects.
std::string QuantizedLmMetadata(int max_order);

#endif  // TESTING_LM_SEGMENT_WRITER_H_
