// Keys per second through KoreanSMTokenDictionary's breadth-first iterator
// (Add, then PrepareEntries and every entry's token value) on 1,000 typed
// words of 2 to 6 syllables, each syllable typed as its compatibility
// letters, beside the syllable state alone fed the same keys (one state
// copy per key, as the iterator keeps them).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_data_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/korean_sm_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_token_data.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "testing/input_method_dictionaries/korean_sm_token_dictionary_writer.h"
#include "testing/inputs/random_words.h"

namespace {

namespace hmm = ::i18n_input::engine::hmm;
using KoreanSMInput = hmm::TokenDictionaryBFSIterator::TokenDictBFSIteratorInput;

// Per word, its keys.
const std::vector<std::vector<std::string>>& KoreanSMTypedWords() {
  // The list is built once, on first use, and the pointer is never deleted, so both benchmarks and
  // the key count work on the same words.
  static const auto* words = [] {
    // The fixed seed gives every run the same words, so that timings can be compared.
    std::mt19937 rng(2142);
    auto* out = new std::vector<std::vector<std::string>>;
    for (int i = 0; i < 1000; ++i) {
      std::string letters;
      for (char c : tolva_testing::RandomWord(&rng, 2, 6)) {
        // Nineteen leads are picked from the letter's distance to 'a': 's' gives 18, and 't' wraps
        // round to 0.
        const int lead = (c - 'a') % 19;
        const int vowel = static_cast<int>(rng() % 21);
        const int tail = static_cast<int>(rng() % 28);
        // A precomposed syllable lies at lead * 588 + vowel * 28 + tail, where 588 is 21 vowels
        // times 28 tails and tail 0 means none. Lead 18, vowel 0 and tail 4 give 10588, which is
        // U+D55C.
        hmm::KoreanDataUtils::GetHangulToken(
            hmm::KoreanDataUtils::kHangulMinUnicodeValue + lead * 588 + vowel * 28 + tail,
            /*compat=*/true, &letters);
      }
      std::vector<std::string> keys;
      i18n_input::engine::string_utils::SplitToUTF8Chars(letters, &keys);
      out->push_back(std::move(keys));
    }
    return out;
  }();
  return *words;
}

// One benchmark iteration types the whole list, so this sum times the iterations is the number of
// keys processed.
int64_t KoreanSMKeyCount() {
  int64_t keys = 0;
  for (const auto& word : KoreanSMTypedWords()) keys += static_cast<int64_t>(word.size());
  return keys;
}

// Each key is an edge between neighbouring vertices, from `position` to `position + 1`; the fields
// not set here keep their defaults.
KoreanSMInput KoreanSMKey(int position, const std::string& text) {
  KoreanSMInput input;
  input.from = static_cast<uint32_t>(position);
  input.to = position + 1;
  input.text = text;
  return input;
}

void BM_KoreanSMTokenDictionaryIterator(benchmark::State& state) {
  const std::unique_ptr<hmm::KoreanSMTokenDictionary> dict =
      tolva_testing::BuildKoreanSMTokenDictionary(0, 26,
                                                  hmm::proto::KoreanSMTokenDictionaryMetaData::GENERAL);
  hmm::scoped_destroyable_ptr<hmm::TokenDictionaryBFSIterator> it(dict->GetBFSIterator());
  hmm::TokenValue value;
  for (auto _ : state) {
    for (const std::vector<std::string>& word : KoreanSMTypedWords()) {
      // One iterator serves all words. Going back to vertex 0 drops the states of the previous
      // word, whose vertices would otherwise be in the way of this one's.
      it->ResetFrom(0);
      for (size_t k = 0; k < word.size(); ++k) {
        it->Add(KoreanSMKey(static_cast<int>(k), word[k]));
        // Key k ends at vertex k + 1, so that is the vertex whose entries are read before the next
        // key is added.
        for (it->PrepareEntries(static_cast<int>(k) + 1); !it->Done(); it->Next()) {
          it->GetTokenValue(&value);
          benchmark::DoNotOptimize(value);
        }
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * KoreanSMKeyCount());
}
BENCHMARK(BM_KoreanSMTokenDictionaryIterator);

void BM_KoreanTokenDataAlone(benchmark::State& state) {
  const std::unique_ptr<hmm::KoreanSMTokenDictionary> dict =
      tolva_testing::BuildKoreanSMTokenDictionary(0, 26,
                                                  hmm::proto::KoreanSMTokenDictionaryMetaData::GENERAL);
  const auto& c = dict->combiners();
  // The combiner pointers lead into the dictionary's own vector, so `dict` is held for the whole
  // run.
  const hmm::KoreanTokenData empty(&c[0], &c[1], &c[2], 0,
                                   hmm::proto::KoreanSMTokenDictionaryMetaData::GENERAL);
  std::vector<hmm::KoreanTokenData> states;
  for (auto _ : state) {
    for (const std::vector<std::string>& word : KoreanSMTypedWords()) {
      // Element 0 is the empty state and element k + 1 the state after key k.
      states.assign(1, empty);
      for (size_t k = 0; k < word.size(); ++k) {
        // The new state starts as a copy of the last one, which stays unchanged. Pushing an
        // element of the same vector is valid even when the vector has to grow.
        states.push_back(states.back());
        states.back().PushInput(KoreanSMKey(static_cast<int>(k), word[k]));
        benchmark::DoNotOptimize(states.back().GetTokenID(0));
        benchmark::DoNotOptimize(states.back().GetEncodedString(0));
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * KoreanSMKeyCount());
}
BENCHMARK(BM_KoreanTokenDataAlone);

}  // namespace
