/*
 * Writes the word id table, then a data section in which n, the number of unigram codes, sets the
 * length of the offset and backoff tables. Bigrams are sorted in a copy, so the spec stays
 * unchanged, and then split into an array of words and an array of codes in the same order.
 */
#include "testing/input_method_models/bigram_model_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/storage.h"
#include "testing/input_method_models/array_bigram_model_writer.h"

namespace tolva_testing {
namespace {

using i18n_input::engine::hmm::WordIDTable;

// Calls name T explicitly, which fixes the field's width; the bytes follow the host's order.
template <typename T>
void AppendBigramField(T value, std::string* out) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out->append(bytes, sizeof(T));
}

}  // namespace

void BigramModelSpec::SetUnigram(uint32_t word, uint8_t code, uint8_t backoff) {
  // Tables only grow, and skipped ids get code 0: setting word 3 first makes 4 entries. Each table
  // is checked separately because a caller may have filled them to different lengths.
  if (unigrams.size() <= word) unigrams.resize(word + 1, 0);
  if (backoffs.size() <= word) backoffs.resize(word + 1, 0);
  unigrams[word] = code;
  backoffs[word] = backoff;
}

std::string BigramWordIdTableBytes(const BigramModelSpec& spec) {
  WordIDTable table(spec.with_class_ids);
  std::vector<std::pair<std::string, uint32_t>> spelled;
  for (uint32_t id = 0; id < spec.words.size(); ++id) {
    // A skipped word still uses up its id: {"a", "", "b"} stores a as 0 and b as 2.
    if (!spec.words[id].empty()) spelled.emplace_back(spec.words[id], id);
  }
  // Spellings first: the table refuses words whose id is already special.
  if (!spelled.empty() && !table.SetWordsWithID(spelled)) {
    LOG(FATAL) << "The bigram model's words cannot be stored.";
  }
  // With no words and no explicit maximum, the subtraction wraps to 0xFFFFFFFF, the same value as
  // kUnset.
  table.SetSpecialWordID(WordIDTable::MAX_TERM_ID,
                         spec.max_term_id.value_or(static_cast<uint32_t>(spec.words.size()) - 1));
  table.SetSpecialWordID(WordIDTable::SENTENCE_START_ID, spec.sentence_start_id);
  table.SetSpecialWordID(WordIDTable::SENTENCE_END_ID, spec.sentence_end_id);
  table.SetSpecialWordID(WordIDTable::UNK_ID, spec.unk_id);
  table.SetSpecialWordID(WordIDTable::NONE_ID, spec.none_id);
  table.SetSpecialWordID(WordIDTable::UNK_NOT_IN_TESTVOC_ID, spec.unk_not_in_testvoc_id);
  table.SetSpecialWordID(WordIDTable::FIRST_CLASS_ID, spec.first_class_id);
  table.SetSpecialWordID(WordIDTable::LAST_CLASS_ID, spec.last_class_id);
  return ArrayBigramWordIdTableBytes(table);
}

std::string BigramDataSection(const BigramModelSpec& spec) {
  const uint32_t n = static_cast<uint32_t>(spec.unigrams.size());
  std::vector<BigramModelEntry> entries = spec.bigrams;
  // The offsets below need each first word's bigrams in one run. Sorting also puts equal pairs
  // side by side, so comparing neighbours finds every duplicate.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return std::make_pair(a.previous, a.word) < std::make_pair(b.previous, b.word);
  });
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].previous >= n) LOG(FATAL) << "Bigram of word " << entries[i].previous << " >= n";
    if (i > 0 && entries[i].previous == entries[i - 1].previous &&
        entries[i].word == entries[i - 1].word) {
      LOG(FATAL) << "Bigram (" << entries[i].previous << ", " << entries[i].word << ") twice";
    }
  }
  std::string out;
  AppendBigramField<uint32_t>(n, &out);
  size_t next = 0;
  // Each offset is the end of a word's run, which begins at the previous offset, or at 0 for word
  // 0. With n = 3 and the pairs (0,1), (0,2), (2,1), the offsets are 2, 2, 3, so word 1 has an
  // empty run.
  for (uint32_t w = 0; w < n; ++w) {
    while (next < entries.size() && entries[next].previous == w) ++next;
    AppendBigramField<uint32_t>(static_cast<uint32_t>(next), &out);
  }
  out.push_back(static_cast<char>(spec.default_unigram));
  out.push_back(static_cast<char>(spec.default_backoff));
  out.append(spec.unigrams.begin(), spec.unigrams.end());
  std::vector<uint8_t> backoffs = spec.backoffs;
  // This also cuts a longer backoff table down to n.
  backoffs.resize(n, 0);
  out.append(backoffs.begin(), backoffs.end());
  for (const BigramModelEntry& e : entries) AppendBigramField<uint16_t>(e.word, &out);
  for (const BigramModelEntry& e : entries) out.push_back(static_cast<char>(e.code));
  // Padding counts from the start of this section: n = 1 without bigrams gives 12 bytes, then 4
  // zeros, then the 8 of the magic.
  out.append((8 - out.size() % 8) % 8, '\0');
  // The explicit length keeps the two zero bytes, which would otherwise end the string early.
  out.append("margib\0\0", 8);
  return out;
}

std::string MakeBigramModel(const BigramModelSpec& spec) {
  return BigramWordIdTableBytes(spec) + BigramDataSection(spec);
}

}  // namespace tolva_testing
