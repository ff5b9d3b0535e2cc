// A part-of-speech tagger from an in-memory model (its task spec, tag map
// and network in one image) tagging a sentence. Input: a field of words,
// then the image. A model that cannot serve gives an invalid tagger; a valid
// one tags any sentence with tags of its map, or fails.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "nlp/pomar/components/common/mobile/in_memory_model.h"
#include "nlp/pomar/components/common/mobile/sentence.pb.h"
#include "nlp/pomar/components/postags/mobile/simple_pos_tagger.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(pos_tagger_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::string words = in.Field();
  const absl::string_view rest = in.Rest();
  // Aligned as a mapped file is.
  std::vector<uint64_t> image_words((rest.size() + 7) / 8);
  if (!rest.empty()) std::memcpy(image_words.data(), rest.data(), rest.size());
  const absl::string_view image(reinterpret_cast<const char*>(image_words.data()), rest.size());

  nlp_pomar::mobile::ScopedInMemoryModel model("pos-fuzz", image);
  nlp_pomar::mobile::SimplePOSTagger tagger(&model);
  if (!tagger.IsValid()) return 0;
  nlp_pomar::mobile::Sentence sentence;
  for (absl::string_view word : absl::StrSplit(words, ' ')) {
    if (sentence.token_size() == 32) break;
    nlp_pomar::mobile::Token* token = sentence.add_token();
    token->set_word(std::string(word));
    token->set_first_byte(0);
    token->set_last_byte(static_cast<int32_t>(word.size()) - 1);
  }
  (void)tagger.Analyze(&sentence);
  return 0;
}
