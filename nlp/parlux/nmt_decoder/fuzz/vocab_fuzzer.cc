// The plain-text vocabularies of the neural models. A vocabulary that loads
// holds the words counted before it was built, maps each of its words back
// to an id of the same word, and every id, in range or not, to a word or
// nothing without harm.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "nlp/parlux/nmt_decoder/vocab.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(vocab_fuzzer) {
  tolva_fuzz::QuietLogs();
  absl::StatusOr<std::unique_ptr<kestrin_nmt::Vocab>> vocab =
      kestrin_nmt::Vocab::Create(data, size);
  if (!vocab.ok()) return 0;
  const kestrin_nmt::Vocab& v = **vocab;
  const absl::string_view text(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(kestrin_nmt::Vocab::CountWords(text) == v.size())
      << "the words counted before a vocabulary is built are the words it holds";
  FUZZ_CHECK(v.unk_id() >= 0 && v.unk_id() < v.size());
  FUZZ_CHECK(v.bos_id() >= 0 && v.bos_id() < v.size());
  FUZZ_CHECK(v.eos_id() >= 0 && v.eos_id() < v.size());
  for (int32_t id = 0; id < v.size() && id < 256; ++id) {
    const std::string word = v.IdToWord(id);
    const std::vector<int32_t> ids = v.WordsToIds({word});
    FUZZ_CHECK(ids.size() == 1 && ids[0] >= 0 && ids[0] < v.size());
    FUZZ_CHECK(v.IdToWord(ids[0]) == word) << "word " << id << " maps to another word";
    (void)v.Prior(id);
    if (!word.empty()) (void)kestrin_nmt::Vocab::ConvertToUnk(word);  // its precondition
  }
  for (int32_t id : {-1, v.size(), v.size() + 1}) {
    (void)v.IdToWord(id);
    (void)v.Prior(id);
  }
  const std::vector<int32_t> unknown = v.WordsToIds({"", "\xE2\x96\x81", "h\xC3\xA9llo"});
  for (int32_t id : unknown) FUZZ_CHECK(id >= 0 && id < v.size());
  return 0;
}
