#include "translating/offline/prepostprocessor/unknown_words.h"

#include <algorithm>

#include "translating/offline/prepostprocessor/unknown_copies.h"
#include "unicode/uchar.h"
#include "unicode/utf8.h"
#include "util/utf8/grapheme_clusters.h"

namespace translating {
namespace offline {
namespace prepostprocessor {

namespace {

// An apostrophe or a digit (with what marks it): no letter of a word.
bool IsNoLetter(absl::string_view cluster) {
  if (cluster == "'" || cluster == "\xE2\x80\x99") return true;
  int32_t at = 0;
  UChar32 c;
  U8_NEXT(cluster.data(), at, static_cast<int32_t>(cluster.size()), c);
  return c >= 0 && u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
}

bool IsWhiteSpace(absl::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

}  // namespace

bool TranslatesFromKnownPieces(size_t letters, size_t known) {
  known = std::min(known, letters);
  const size_t left = letters - known;
  if (2 * known > letters) return left <= 3;
  return 2 * known == letters && left <= 2;
}

std::vector<PieceRun> UnknownWordRuns(absl::string_view text,
                                      absl::Span<const ReadPiece> reading) {
  std::vector<PieceRun> runs;
  const size_t n = reading.size();
  size_t first = 0;  // the pieces before it end before the word at hand
  for (const WordSpan& word : WordsOf(text)) {
    while (first < n && reading[first].end <= word.begin) ++first;
    size_t end = first;
    while (end < n && reading[end].begin < word.end) ++end;
    if (end == first || (end == first + 1 && !reading[first].known)) continue;
    const absl::string_view letters_text = text.substr(word.begin, word.end - word.begin);
    // Known pieces that read more than one letter of the word, clipped to it.
    std::vector<std::pair<size_t, size_t>> known;
    for (size_t k = first; k < end; ++k) {
      const size_t begin = std::max(reading[k].begin, word.begin) - word.begin;
      const size_t stop = std::min(reading[k].end, word.end) - word.begin;
      if (reading[k].known && begin < stop && !SpellsALetter(letters_text, begin, stop)) {
        known.emplace_back(begin, stop);
      }
    }
    const std::vector<size_t> starts = utf8::GraphemeClusterBoundaries(letters_text);
    size_t letters = 0;
    size_t known_letters = 0;
    size_t piece = 0;
    for (size_t c = 0; c + 1 < starts.size(); ++c) {
      const absl::string_view cluster = letters_text.substr(starts[c], starts[c + 1] - starts[c]);
      // An apostrophe inside a word is no letter of it, and digits are
      // copied as written whatever reads them.
      if (IsNoLetter(cluster)) continue;
      ++letters;
      while (piece < known.size() && known[piece].second <= starts[c]) ++piece;
      if (piece < known.size() && known[piece].first <= starts[c] &&
          starts[c + 1] <= known[piece].second) {
        ++known_letters;
      }
    }
    if (TranslatesFromKnownPieces(letters, known_letters)) continue;
    // A piece of nothing but the space before the word goes with it.
    const size_t after = runs.empty() ? 0 : runs.back().end;
    while (first > after && IsWhiteSpace(text.substr(
                                reading[first - 1].begin,
                                reading[first - 1].end - reading[first - 1].begin))) {
      --first;
    }
    if (!runs.empty() && runs.back().end > first) {
      runs.back().end = std::max(runs.back().end, end);
    } else {
      runs.push_back({first, end});
    }
  }
  return runs;
}

}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating
