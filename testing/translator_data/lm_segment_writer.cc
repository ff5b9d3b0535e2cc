/*
 * Serializes n-grams into a structured approximate map and wraps it in a language-model segment.
 * MakeLmSegment writes the segment header and metadata, then WriteStructuredMap groups the n-grams
 * by length, hashes their ids into keys, replaces values by codes and writes one table set per
 * length. With table type 0 the nonempty tables come from BuildBloomierFilter, which can fail to
 * find a matching and then stops the process here. Field order in the stream is the format, so the
 * writer calls must keep their sequence.
 */
#include "testing/translator_data/lm_segment_writer.h"

#include <algorithm>
#include <map>
#include <set>

#include "absl/log/check.h"
#include "nlp/approx_map/approx_params.pb.h"
#include "nlp/approx_map/ordered_matching.h"
#include "nlp/approx_map/structured_map.h"
#include "nlp/approx_map/universal_hash.h"
#include "nlp/common/fingerprint_vocab_info.pb.h"
#include "nlp/prodlm/prodlm_metadata.pb.h"
#include "util/random/mt_random.h"

namespace {

using Hash = nlp::UniversalHash<unsigned long long>;

// Counts the bits needed to hold v: 0 needs 0 and 5 needs 3. The bound of 64 is tested first,
// since shifting by the full width is undefined.
int BitsFor(uint64_t v) {
  int bits = 0;
  while (bits < 64 && (v >> bits) != 0) ++bits;
  return bits;
}

}  // namespace

uint64_t StructuredMapKeyHash(const std::vector<uint32_t>& ids, int direction, uint64_t seed) {
  const int n = static_cast<int>(ids.size());
  if (direction == 0) {
    return nlp::IterHashFunc<nlp::ForwardIter<unsigned int>>(seed).Hash(ids.data(), n);
  }
  return nlp::IterHashFunc<nlp::ReverseIter<unsigned int>>(seed).Hash(ids.data(), n);
}

std::optional<TestTableRecord> BuildBloomierFilter(
    int subtype, const std::vector<std::pair<uint64_t, uint64_t>>& entries, int fingerprint_bits,
    uint32_t random_seed) {
  uint64_t max_code = 0;
  std::vector<uint64_t> keys;
  for (const auto& [key, code] : entries) {
    keys.push_back(key);
    max_code = std::max(max_code, code);
  }
  // A cell holds the code and the fingerprint bits together: codes up to 5 with 16 fingerprint
  // bits give 3 + 16 = 19 bits. The sum is capped at 64, and the mask treats 64 apart because a
  // shift by 64 is undefined.
  const int width = std::min(64, BitsFor(max_code) + fingerprint_bits);
  const uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
  const bool one_hash = subtype >= 3;
  std::vector<Hash> hashes(one_hash ? 1 : 3);
  MTRandom rnd(random_seed);
  nlp::OrderedMatching matching;
  if (!matching.Init(&keys, 3, hashes.data(), static_cast<int>(hashes.size()), &rnd) ||
      !matching.SolveMatching(1.25f, 4.0f, 2)) {
    return std::nullopt;
  }
  Hash fingerprint{0, 0, Hash::kLargePrime};
  fingerprint.PickRandomParameters(&rnd);
  // Subtype 4 takes the fingerprint from the key's own upper bits; the others hash the key. The
  // drawn parameters are stored in the record either way.
  auto fingerprint_of = [&](uint64_t key) { return subtype == 4 ? key >> 10 : fingerprint(key); };

  std::vector<uint64_t> cells(matching.rhs_size(), 0);
  uint32_t key_index;
  uint8_t position;
  // The cell chosen for a key is set to code xor fingerprint xor the key's other two cells. Xoring
  // all three cells and the fingerprint then gives the code back, within the mask. This holds only
  // if later keys leave those cells alone, so the order in which the matching hands out keys must
  // be kept.
  while (matching.GetNextNodeAndHashFunc(&key_index, &position)) {
    uint32_t key_cells[3];
    matching.HashApproxKeyToRHSNodes(keys[key_index], key_cells);
    uint64_t v = entries[key_index].second ^ fingerprint_of(keys[key_index]);
    for (int j = 0; j < 3; ++j) {
      if (j != position) v ^= cells[key_cells[j]];
    }
    cells[key_cells[position]] = v & mask;
  }

  TestTableRecord t;
  t.table_type = 0;
  t.subtype = subtype;
  t.false_positive_rate = fingerprint_bits;
  t.num_keys = keys.size();
  t.max_code = max_code;
  t.array.type = subtype == 1 ? 1 : 2;
  t.array.addresses = cells.size();
  t.array.width = width;
  t.array.words = PackApproxElements(width, cells);
  for (const Hash& h : hashes) t.hashes.push_back({h.a_, h.b_, h.p_});
  t.fingerprint = {fingerprint.a_, fingerprint.b_, fingerprint.p_};
  t.fingerprint_mask = mask;
  t.max_table_index_bits = 10;
  return t;
}

void WriteStructuredMap(const StructuredMapSpec& spec, ApproxStreamWriter* w) {
  nlp::StructuredParams params;
  params.set_max_key_len(spec.max_key_len);
  params.set_direction(spec.direction);
  params.set_constraint(spec.constraint);
  for (int i = 0; i < spec.max_key_len; ++i) params.add_approx_params();
  w->ContainerHeader(params.SerializeAsString());

  // Values per key length, in increasing order; a value's code is its rank.
  std::map<int, std::set<uint64_t>> values_of_length;
  std::set<uint64_t> all_values;
  for (const LmNGram& g : spec.ngrams) {
    values_of_length[static_cast<int>(g.ids.size())].insert(g.value);
    all_values.insert(g.value);
  }
  // Ranks are cached by the address of the value set, so the sets must stay in place while codes
  // is used. For the values 40, 50 and 90 the codes are 0, 1 and 2.
  std::map<const std::set<uint64_t>*, std::map<uint64_t, uint64_t>> codes;
  auto code_of = [&codes](const std::set<uint64_t>& values, uint64_t v) {
    std::map<uint64_t, uint64_t>& rank = codes[&values];
    if (rank.empty()) {
      for (uint64_t x : values) rank.emplace(x, rank.size());
    }
    return rank.at(v);
  };
  auto value_table = [w](const std::set<uint64_t>& values) {
    w->ExplicitValueTable(std::vector<int64_t>(values.begin(), values.end()));
  };

  const int num_sets = static_cast<int>(values_of_length.size());
  w->Int32(num_sets).Int32(spec.shared_value_table ? 1 : num_sets).Filler(8);
  bool first = true;
  for (const auto& [length, values] : values_of_length) {
    w->Int32(length - 1).Filler(4);
    const std::set<uint64_t>& coded = spec.shared_value_table ? all_values : values;
    // With a shared table the values of all lengths are written once, ahead of the first table
    // set, and each length's codes are ranks in that common set.
    if (!spec.shared_value_table || first) value_table(coded);
    first = false;
    std::vector<std::vector<std::pair<uint64_t, uint64_t>>> entries(spec.tables_per_set);
    for (const LmNGram& g : spec.ngrams) {
      if (static_cast<int>(g.ids.size()) != length) continue;  // one pass per length
      const uint64_t key = StructuredMapKeyHash(g.ids, spec.direction, spec.seed);
      // The mask picks the table from the key's low bits, which is why tables_per_set must be a
      // power of two: with 4 tables, a key ending in binary 10 goes to table 2.
      entries[key & (spec.tables_per_set - 1)].emplace_back(key, g.code.value_or(code_of(coded, g.value)));
    }
    std::vector<std::pair<uint32_t, TestTableRecord>> tables;
    for (int t = 0; t < spec.tables_per_set; ++t) {
      // A table that received no keys is written as an empty exact table, even when filters are
      // asked for.
      if (spec.table_type == 0 && !entries[t].empty()) {
        // Adding t gives each table of the set its own random sequence.
        std::optional<TestTableRecord> filter = BuildBloomierFilter(
            spec.bloomier_subtype, entries[t], spec.fingerprint_bits, spec.random_seed + t);
        CHECK(filter.has_value()) << "no Bloomier filter for set " << length;
        tables.emplace_back(t, *filter);
      } else {
        TestTableRecord exact;
        exact.table_type = 4;
        exact.entries = entries[t];
        tables.emplace_back(t, exact);
      }
    }
    w->TableSet(tables);
  }
  w->UInt64(spec.seed).Filler(8);
}

std::string MakeLmSegment(const LmSegmentSpec& spec, int padding_factor) {
  ApproxStreamWriter w(padding_factor);
  w.UInt64(spec.file_code).UInt64(spec.subtype_code).UInt64(spec.metadata.size());
  w.Bytes(spec.metadata).UInt32(spec.max_order).Filler(28 + spec.metadata.size());
  WriteStructuredMap(spec.map, &w);
  return w.bytes();
}

std::string QuantizedLmMetadata(int max_order) {
  ProdLMMetaData metadata;
  metadata.set_maxorder(max_order);
  metadata.set_valuetype(ProdLMMetaData::Quantized);
  metadata.set_fixed32_5(0);
  metadata.set_uint64_6(0);
  // Each order needs its own bit width and maximum, so both lists get max_order elements.
  for (int k = 0; k < max_order; ++k) {
    metadata.add_nbits(8);
    metadata.add_maxvalue(10.0f);
  }
  nlp::FingerprintVocabInfoProtocol info;
  info.set_fingerprinting_function("Thumbprint");
  metadata.set_fingerprint_vocabinfo(info.SerializeAsString());
  return metadata.SerializeAsString();
}
