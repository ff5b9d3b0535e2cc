/*
 * Builds a language model from text n-grams and opens it from memory that the object owns. The
 * constructor fills ids_ first, because Id() needs it to turn words into numbers, then serializes
 * the segment, copies it into memory_ and has the loader read it there. Score() and HandleBytes()
 * use lm_ and block_, and block_ stays null after a refused load.
 */
#include "testing/translator_data/live_test_lm.h"

#include <cmath>
#include <cstring>

#include "absl/log/check.h"
#include "absl/strings/str_split.h"
#include "nlp/prodlm/prodlm_metadata.pb.h"
#include "testing/translator_data/lm_segment_writer.h"

LiveTestLm::LiveTestLm(int max_order,
                       const std::vector<std::pair<std::string, uint64_t>>& ngrams,
                       const std::map<std::string, uint64_t>& damaged) {
  LmSegmentSpec spec;
  spec.metadata = QuantizedLmMetadata(max_order);
  ProdLMMetaData metadata;
  CHECK(metadata.ParseFromString(spec.metadata));
  CHECK(ids_.Initialize(metadata.fingerprint_vocabinfo()));
  spec.max_order = static_cast<uint32_t>(max_order);
  spec.map.max_key_len = max_order;
  spec.map.direction = 1;
  for (const auto& [text, value] : ngrams) {
    LmNGram ngram;
    for (absl::string_view word : absl::StrSplit(text, ' ')) ngram.ids.push_back(Id(std::string(word)));
    ngram.value = value;
    const auto code = damaged.find(text);
    if (code != damaged.end()) ngram.code = code->second;
    spec.map.ngrams.push_back(std::move(ngram));
  }
  const std::string bytes = MakeLmSegment(spec, 8);
  // 8-aligned, as a package keeps it.
  memory_.assign(bytes.size() / 8 + 2, 0);
  // The buffer is counted in 64-bit words with room to spare: a 17-byte segment gets 17 / 8 + 2 =
  // 4 words, so 15 zero bytes follow it.
  std::memcpy(memory_.data(), bytes.data(), bytes.size());
  bool loaded = false;
  uint64_t used = 0;
  lm_ = std::make_unique<OfflineLMApproxMap>(memory_.data(), bytes.size(), 8, &loaded, &used);
  CHECK(loaded || !damaged.empty());
  loaded_ = loaded;
  if (!loaded) return;
  block_ = std::make_unique<nlp_pomar::mobile::LiveModelBlock>(lm_.get(), sizeof(*lm_));
}

uint32_t LiveTestLm::Id(const std::string& word) const {
  // The sentence marks have the fixed ids 0 and 1 and bypass the fingerprint map.
  if (word == "<s>") return 0;
  if (word == "</s>") return 1;
  return ids_.WordToId(word);
}

float LiveTestLm::Score(const std::vector<std::string>& words) const {
  std::vector<uint32_t> ids;
  for (const std::string& word : words) ids.push_back(Id(word));
  float score = 0;
  if (!lm_->Lookup(ids.data(), static_cast<int>(ids.size()), &score)) return std::nanf("");
  return score;
}

std::string LiveTestLm::HandleBytes() const {
  const void* handle = block_->handle();
  return std::string(reinterpret_cast<const char*>(&handle), sizeof(handle));
}
