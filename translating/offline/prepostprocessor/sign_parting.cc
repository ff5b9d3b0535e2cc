#include "translating/offline/prepostprocessor/sign_parting.h"

#include <algorithm>
#include <cstdint>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "unicode/uchar.h"
#include "unicode/utf8.h"
#include "translating/offline/prepostprocessor/unknown_copies.h"
#include "util/utf8/grapheme_clusters.h"

namespace translating {
namespace offline {
namespace prepostprocessor {
namespace {

// The general-category mask of the first code point of `text`; 0 for none.
uint32_t FirstCategory(absl::string_view text) {
  if (text.empty()) return 0;
  int32_t at = 0;
  UChar32 c;
  U8_NEXT(text.data(), at, static_cast<int32_t>(text.size()), c);
  return c < 0 ? 0 : U_GET_GC_MASK(c);
}

constexpr uint32_t kSignMask = U_GC_P_MASK | U_GC_S_MASK;
constexpr uint32_t kWordMask = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;

// How many bytes of `word`, which starts at `at` in the text `pieces`
// (in order) read, the piece that covers `at` reads as known; 0 when it is
// unknown, starts before `at` or only spells a letter. `*next` is where the
// search starts and is left at that piece, so that rising offsets walk the
// pieces once.
size_t KnownBytesFrom(absl::Span<const ReadPiece> pieces, size_t at, absl::string_view word,
                      size_t* next) {
  const size_t limit = word.size();
  while (*next < pieces.size() &&
         (pieces[*next].end <= at || pieces[*next].end <= pieces[*next].begin)) {
    ++*next;
  }
  if (*next == pieces.size()) return 0;
  const ReadPiece& piece = pieces[*next];
  if (piece.begin != at || !piece.known) return 0;
  const size_t known = std::min(piece.end, at + limit) - at;
  return SpellsALetter(word, 0, known) ? 0 : known;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether `run`, text between white space, is a web or mail address, whose
// words are names, never translated.
bool IsAddress(absl::string_view run) {
  if (absl::StrContains(run, "://") || absl::StartsWithIgnoreCase(run, "www.")) return true;
  const size_t mail = run.find('@');
  return mail != absl::string_view::npos && mail > 0 &&
         absl::ascii_isalnum(static_cast<unsigned char>(run[mail - 1])) &&
         run.find('.', mail) != absl::string_view::npos;
}

}  // namespace

bool SpellsALetter(absl::string_view word, size_t begin, size_t end) {
  if (begin >= end || end > word.size() || end - begin == word.size()) return false;
  const absl::string_view piece = word.substr(begin, end - begin);
  int32_t at = 0;
  UChar32 c;
  U8_NEXT(piece.data(), at, static_cast<int32_t>(piece.size()), c);
  // One character of a script written without spaces may be a word.
  return !IsSpaceless(c) && utf8::GraphemeClusterBoundaries(piece).size() == 2;
}

std::vector<size_t> SignPartings(absl::string_view text, absl::Span<const ReadPiece> joined,
                                 TextReader read) {
  std::vector<size_t> cuts;
  // Most texts hold no sign at all.
  if (std::none_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x80 || (b > ' ' && b < 0x7F && !absl::ascii_isalnum(b));
      })) {
    return cuts;
  }
  const std::vector<size_t> starts = utf8::GraphemeClusterBoundaries(text);
  const auto category = [&](size_t k) {
    return FirstCategory(text.substr(starts[k], starts[k + 1] - starts[k]));
  };
  // An apostrophe between two letters joins them into one word ("don't",
  // "c'est", "aujourd'hui"), and so does a dot between letters or digits,
  // as in a name or an address ("Node.js", "libc.so.6").
  const auto eliding = [&](size_t k) {
    if (k == 0 || k + 2 >= starts.size()) return false;
    const absl::string_view cluster = text.substr(starts[k], starts[k + 1] - starts[k]);
    uint32_t joins = 0;  // what the clusters on both sides must start with
    if (cluster == "'" || cluster == "\xE2\x80\x99") joins = U_GC_L_MASK;
    if (cluster == ".") joins = U_GC_L_MASK | U_GC_N_MASK;
    return (category(k - 1) & joins) != 0 && (category(k + 1) & joins) != 0;
  };

  size_t next = 0;       // the piece of `joined` the last word looked at
  size_t run_end = 0;    // the end of the run between white space last looked at
  bool address = false;  // whether that run is an address
  for (size_t k = 1; k + 1 < starts.size(); ++k) {
    // A sign, then the word it is written against; or a word, then its sign.
    size_t first = k;
    size_t last = k;
    if ((category(k - 1) & kSignMask) != 0 && (category(k) & U_GC_L_MASK) != 0) {
      if (eliding(k - 1)) continue;
      while (last + 1 < starts.size() - 1 && (category(last + 1) & kWordMask) != 0) ++last;
    } else if ((category(k - 1) & kWordMask) != 0 && (category(k) & kSignMask) != 0) {
      if (eliding(k)) continue;
      first = last = k - 1;
      while (first > 0 && (category(first - 1) & kWordMask) != 0) --first;
      if ((category(first) & U_GC_L_MASK) == 0) continue;
    } else {
      continue;
    }
    const size_t begin = starts[first];
    const size_t length = starts[last + 1] - begin;
    if (length > kMaxPartedWordBytes) continue;
    if (starts[k] >= run_end) {
      size_t run_begin = starts[k];
      while (run_begin > 0 && !IsSpace(text[run_begin - 1])) --run_begin;
      run_end = starts[k];
      while (run_end < text.size() && !IsSpace(text[run_end])) ++run_end;
      address = IsAddress(text.substr(run_begin, run_end - run_begin));
    }
    if (address) continue;
    const absl::string_view word = text.substr(begin, length);
    const size_t as_written = KnownBytesFrom(joined, begin, word, &next);
    if (as_written >= length) continue;
    size_t piece = 0;
    if (KnownBytesFrom(read(word), 0, word, &piece) > as_written) {
      cuts.push_back(starts[k]);
    }
  }
  return cuts;
}

std::vector<std::optional<std::string>> SeparatorsOfAnswer(
    absl::Span<const SourceSeparator> separators, absl::Span<const int> source_of) {
  std::vector<std::optional<std::string>> between(source_of.size());
  for (size_t j = 1; j < source_of.size(); ++j) {
    const int source = source_of[j];
    if (source <= 0 || source_of[j - 1] != source - 1) continue;
    const auto found = std::lower_bound(
        separators.begin(), separators.end(), source,
        [](const SourceSeparator& separator, int item) { return separator.item < item; });
    if (found != separators.end() && found->item == source) between[j] = found->text;
  }
  return between;
}

}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating
