#include "translating/offline/prepostprocessor/sign_parting.h"

#include <algorithm>
#include <cstdint>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "unicode/uchar.h"
#include "unicode/utf8.h"
#include "translating/offline/prepostprocessor/unknown_copies.h"
#include "util/utf8/code_points.h"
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
  return vskicu::TraitsOf(c).category_mask;
}

constexpr uint32_t kSignMask = U_GC_P_MASK | U_GC_S_MASK;
constexpr uint32_t kWordMask = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The piece of `pieces` (in order) that covers `at`; null for none. `*next`
// is where the search starts and is left at that piece, so that rising
// offsets walk the pieces once.
const ReadPiece* PieceAt(absl::Span<const ReadPiece> pieces, size_t at, size_t* next) {
  while (*next < pieces.size() &&
         (pieces[*next].end <= at || pieces[*next].end <= pieces[*next].begin)) {
    ++*next;
  }
  if (*next == pieces.size() || pieces[*next].begin > at) return nullptr;
  return &pieces[*next];
}

// How many bytes of `word`, which starts at `at`, `piece` reads as known;
// 0 when it is unknown, only spells a letter or starts before `at`, but for
// the `spaces` bytes of white space before it, which a piece that starts a
// word holds.
size_t KnownBytes(const ReadPiece* piece, size_t at, size_t spaces, absl::string_view word) {
  if (piece == nullptr || !piece->known || piece->begin + spaces < at) return 0;
  const size_t known = std::min(piece->end, at + word.size()) - at;
  return SpellsALetter(word, 0, known) ? 0 : known;
}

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

// No grapheme cluster is a sign without such a code point to start it.
bool HoldsSign(absl::string_view text) {
  const int32_t size = static_cast<int32_t>(text.size());
  for (int32_t at = 0; at < size;) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
      if (absl::ascii_ispunct(b)) return true;
      ++at;
      continue;
    }
    UChar32 c;
    U8_NEXT(text.data(), at, size, c);
    if ((vskicu::TraitsOf(c).category_mask & kSignMask) != 0) return true;
  }
  return false;
}

std::vector<size_t> SignPartings(absl::string_view text, absl::Span<const ReadPiece> joined,
                                 WordsReader read, size_t longest_piece) {
  const size_t read_bytes = std::min(longest_piece, kMaxPartedWordBytes);
  std::vector<size_t> cuts;
  // Most texts hold no sign at all.
  if (!HoldsSign(text)) return cuts;
  const std::vector<size_t> starts = utf8::GraphemeClusterBoundaries(text);
  std::vector<uint32_t> categories(starts.size() - 1);
  for (size_t k = 0; k + 1 < starts.size(); ++k) {
    categories[k] = FirstCategory(text.substr(starts[k], starts[k + 1] - starts[k]));
  }
  const auto category = [&categories](size_t k) { return categories[k]; };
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
  // A word the joined reading does not read whole, and where it parts.
  struct Candidate {
    size_t cut = 0;
    absl::string_view word;  // the whole word
    absl::string_view read;  // what is read on its own: the word, or its start
  };
  std::vector<Candidate> candidates;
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
    // The part of the word that is read on its own.
    if (starts[first + 1] - begin > kMaxPartedWordBytes) continue;
    size_t read_end = last + 1;
    while (read_end > first + 1 && starts[read_end] - begin > read_bytes) --read_end;
    if (starts[k] >= run_end) {
      size_t run_begin = starts[k];
      while (run_begin > 0 && !IsSpace(text[run_begin - 1])) --run_begin;
      run_end = starts[k];
      while (run_end < text.size() && !IsSpace(text[run_end])) ++run_end;
      address = IsAddress(text.substr(run_begin, run_end - run_begin));
    }
    if (address) continue;
    size_t spaces = 0;
    while (spaces < begin && IsSpace(text[begin - spaces - 1])) ++spaces;
    const size_t as_written =
        KnownBytes(PieceAt(joined, begin, &next), begin, spaces, text.substr(begin, length));
    if (as_written > 0) continue;
    candidates.push_back(
        {starts[k], text.substr(begin, length), text.substr(begin, starts[read_end] - begin)});
  }
  if (candidates.empty()) return cuts;

  // A word between two signs is read once.
  std::vector<absl::string_view> words;
  std::vector<size_t> word_of;  // per candidate, its word in `words`
  words.reserve(candidates.size());
  word_of.reserve(candidates.size());
  for (const Candidate& candidate : candidates) {
    if (words.empty() || words.back().data() != candidate.read.data() ||
        words.back().size() != candidate.read.size()) {
      words.push_back(candidate.read);
    }
    word_of.push_back(words.size() - 1);
  }
  const std::vector<std::vector<ReadPiece>> apart = read(words);
  if (apart.size() != words.size()) return cuts;
  for (size_t i = 0; i < candidates.size(); ++i) {
    size_t first = 0;
    if (KnownBytes(PieceAt(apart[word_of[i]], 0, &first), 0, 0, candidates[i].word) > 0) {
      cuts.push_back(candidates[i].cut);
    }
  }
  return cuts;
}

std::vector<size_t> SignPartings(absl::string_view text, absl::Span<const ReadPiece> joined,
                                 TextReader read) {
  return SignPartings(text, joined, [&read](absl::Span<const absl::string_view> words) {
    std::vector<std::vector<ReadPiece>> readings;
    readings.reserve(words.size());
    for (const absl::string_view word : words) readings.push_back(read(word));
    return readings;
  });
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
