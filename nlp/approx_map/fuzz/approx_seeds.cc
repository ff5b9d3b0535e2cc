// Seed inputs of approx_array_fuzzer, approx_container_fuzzer,
// approx_map_fuzzer, approx_table_fuzzer, value_table_fuzzer.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "nlp/approx_map/approx_params.pb.h"
#include "nlp/approx_map/fuzz/approx_fuzz_stream.h"
#include "testing/translator_data/approx_stream_writer.h"
#include "testing/fuzz/seed_support.h"
#include "util/hash/string_hash.h"

namespace {

using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(ApproxSeeds) {
  const std::string folder = "nlp/approx_map";
  // Puts the mode byte that ApproxFuzzStream consumes in front of the record. The pf passed here
  // must be the one the writer was built with, and one of kPaddingFactors: 4 gives byte 2, but an
  // unlisted factor gives byte 0, which reads the record back with padding 1.
  auto seed = [&folder](const std::string& target, const std::string& name, int pf,
                        const std::string& bytes) {
    Seed(folder, target, name, std::string(1, ApproxFuzzStream::Mode(pf, true)) + bytes);
  };
  nlp::ApproxParams params;
  params.set_implementation(nlp::ApproxParams::TestTable);
  for (int pf : {1, 8}) {
    ApproxStreamWriter w(pf);
    w.ContainerHeader(params.SerializeAsString());
    seed("approx_container_fuzzer", absl::StrCat("params_pf", pf), pf, w.bytes());
  }
  {
    nlp::StructuredParams structured;
    structured.set_max_key_len(2);
    *structured.add_approx_params() = params;
    *structured.add_approx_params() = params;
    ApproxStreamWriter w(4);
    w.ContainerHeader(structured.SerializeAsString());
    seed("approx_container_fuzzer", "structured", 4, w.bytes());
    ApproxStreamWriter bad(1);
    // The header code is passed explicitly here, while the other seeds take the writer's default.
    bad.ContainerHeader("\x08\x01", "APPROX01");
    seed("approx_container_fuzzer", "bad_code", 1, bad.bytes());
  }

  for (int type : {1, 2, 3}) {
    TestApproxArray array;
    array.type = type;
    array.width = type == 3 ? 1 : 13;
    std::vector<uint64_t> values;
    // The mask keeps each value within the element width: at width 13, i = 9 gives 8793 & 8191 =
    // 602. At width 1 the values alternate 0 and 1, since 977 is odd.
    for (uint64_t i = 0; i < 40; ++i) values.push_back((i * 977) & ((1u << array.width) - 1));
    array.addresses = values.size();
    array.words = PackApproxElements(array.width, values);
    for (int pf : {1, 8, 3}) {
      ApproxStreamWriter w(pf);
      w.Array(array);
      seed("approx_array_fuzzer", absl::StrCat("type", type, "_pf", pf), pf, w.bytes());
    }
  }
  {
    ApproxStreamWriter w(1);
    w.ExplicitValueTable({-7, 100, int64_t{1} << 40});
    seed("value_table_fuzzer", "explicit", 1, w.bytes());
    ApproxStreamWriter w8(8);
    w8.ImplicitValueTable(5, -2);
    seed("value_table_fuzzer", "implicit", 8, w8.bytes());
  }

  TestTableRecord test_table;
  test_table.table_type = 4;
  test_table.entries = {{10, 1}, {20, 2}};
  TestTableRecord bloomier;
  bloomier.table_type = 0;
  bloomier.subtype = 1;
  bloomier.false_positive_rate = 8;
  bloomier.max_code = 9;
  bloomier.array.type = 1;
  bloomier.array.addresses = 16;
  bloomier.array.width = 8;
  std::vector<uint64_t> cells(16, 0);
  // Only the three cells that the hashes below can reach are nonzero.
  cells[1] = 0x11;
  cells[5] = 0x22;
  cells[9] = 0x44;
  bloomier.array.words = PackApproxElements(8, cells);
  // A multiplier of 0 makes each hash constant: (0 * x + 5) mod 16 is 5 for any x. Every key
  // therefore reads cells 1, 5 and 9, whatever keys the fuzzer draws.
  bloomier.hashes = {{0, 1, 16}, {0, 5, 16}, {0, 9, 16}};
  // Multiplier 1 and offset 0 leave a key unchanged, except that the all-ones key becomes 0; the
  // mask then keeps the low byte.
  bloomier.fingerprint = {1, 0, ~uint64_t{0}};
  bloomier.fingerprint_mask = 0xFF;
  TestTableRecord unary;
  unary.table_type = 2;
  unary.false_positive_rate = 2;
  unary.misassignment_rate = 1;
  unary.max_code = 4;
  unary.array.type = 3;
  unary.array.addresses = 64;
  unary.array.width = 1;
  unary.array.words = {0xFFull};
  // The multiplier is again 0, so every key probes bits 0 to 5, and all of them are set in 0xFF.
  for (uint64_t j = 0; j < 6; ++j) unary.hashes.push_back({0, j, 64});
  for (const auto& [name, table] : std::vector<std::pair<std::string, TestTableRecord>>{
           {"test_table", test_table}, {"bloomier", bloomier}, {"unary", unary}}) {
    ApproxStreamWriter w(1);
    w.Table(table);
    seed("approx_table_fuzzer", name, 1, w.bytes());
  }
  // Keeps the cells, hashes and fingerprint of the first table, so the two seeds differ only in
  // subtype, array type and padding.
  TestTableRecord fast = bloomier;
  fast.subtype = 2;
  fast.array.type = 2;
  {
    ApproxStreamWriter w(8);
    w.Table(fast);
    seed("approx_table_fuzzer", "fast_bloomier", 8, w.bytes());
    ApproxStreamWriter set(8);
    // The indexes are written out of order but cover 0 and 1, so the set has no hole.
    set.TableSet({{1, test_table}, {0, unary}});
    seed("approx_table_fuzzer", "set", 8, set.bytes());
  }

  // Whole maps: words to values through two test tables.
  constexpr uint64_t kSeed = 0x5EED5EED12345678;
  for (int pf : {1, 4}) {
    // The records follow one another in a fixed order: header, value table, table set, then the
    // hash seed with its filler. A change of order here would put a record where the reader
    // expects another.
    ApproxStreamWriter w(pf);
    w.ContainerHeader(params.SerializeAsString());
    w.ExplicitValueTable({-7, 100, int64_t{1} << 40});
    TestTableRecord tables[2];
    for (TestTableRecord& t : tables) t.table_type = 4;
    uint64_t code = 0;
    for (const std::string word : {"the", "cat", "sat", "", "Haus"}) {
      const uint64_t fp = TOLVAx_Hash64StringWithSeed(word.data(), word.size(), kSeed);
      // The low bit of the fingerprint picks the table, matching a set of two tables with mask 1.
      // The codes cycle through the three values above, so the five words get 0, 1, 2, 0, 1.
      tables[fp & 1].entries.push_back({fp, code++ % 3});
    }
    w.TableSet({{0, tables[0]}, {1, tables[1]}});
    w.UInt64(kSeed).Filler(8);
    // Seed is called directly because this target uses another folder, so the mode byte is added
    // by hand.
    Seed("nlp/approx_map/public", "approx_map_fuzzer", absl::StrCat("words_pf", pf),
         std::string(1, ApproxFuzzStream::Mode(pf, true)) + w.bytes());
  }
}
