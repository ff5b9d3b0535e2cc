/*
 * Drops a word's final doubled consonant when the next word begins with the same consonant. The
 * pair table is parsed from its text form on first use, then each word but the last is checked
 * against it and the words are joined again.
 */
#include "nlp/preproc/normalization/tamil_normalization.h"

#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"

namespace nlp {

const absl::string_view kTamilDropJoinSuffixes =
    "\u0B95\u0BCD:\u0B95,\u0B9A\u0BCD:\u0B9A,\u0BA4\u0BCD:\u0BA4,\u0BAA\u0BCD:\u0BAA";

namespace {

using TamilDropJoinPair = std::pair<absl::string_view, absl::string_view>;

const std::vector<TamilDropJoinPair>& TamilDropJoinPairs() {
  // Built once, on the first call, and never freed, so it stays usable during program exit. The
  // views point into the table's string literal, which lives as long as the program.
  static const std::vector<TamilDropJoinPair>* const kPairs = [] {
    auto* pairs = new std::vector<TamilDropJoinPair>();
    for (absl::string_view item : absl::StrSplit(kTamilDropJoinSuffixes, ',')) {
      const std::vector<absl::string_view> parts = absl::StrSplit(item, ':');
      // The table is compiled in; a malformed item is a programming error.
      if (parts.size() != 2) {
        LOG(DFATAL) << "Check failed: 2 == pairs.size() for '" << item << "'";
        continue;
      }
      pairs->emplace_back(parts[0], parts[1]);
    }
    return pairs;
  }();
  return *kPairs;
}

}  // namespace

bool TamilPreProcessor::ApplyTamilNormalization(const std::string& input, std::string* output) {
  // Clearing comes before the input is read, so an output that aliased the input would wipe it.
  output->clear();
  std::vector<std::string> words = absl::StrSplit(input, ' ', absl::SkipEmpty());
  // Written as i + 1 < size because size() - 1 would wrap around when there are no words.
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    std::string& word = words[i];
    for (const auto& [ending, next_start] : TamilDropJoinPairs()) {
      if (!absl::EndsWith(word, ending)) continue;
      // An empty start would accept any next word.
      if (!next_start.empty() && !absl::StartsWith(words[i + 1], next_start)) continue;
      word.resize(word.size() - ending.size());
      VLOG(2) << "Stripping ending: " << ending;
      VLOG(2) << "Final string: " << word;
      // A word loses one ending at most.
      break;
    }
  }
  *output = absl::StrJoin(words, " ");
  return true;
}

}  // namespace nlp
