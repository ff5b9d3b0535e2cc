#include "translating/offline/prepostprocessor/unknown_copies.h"

#include <algorithm>
#include <cstdint>

#include "absl/strings/str_cat.h"
#include "unicode/uchar.h"
#include "unicode/utf8.h"
#include "util/utf8/code_points.h"
#include "util/utf8/grapheme_clusters.h"

namespace translating {
namespace offline {
namespace prepostprocessor {
namespace {

constexpr UChar32 kNone = -1;

UChar32 FirstChar(absl::string_view text) {
  if (text.empty()) return kNone;
  int32_t at = 0;
  UChar32 c;
  U8_NEXT(text.data(), at, static_cast<int32_t>(text.size()), c);
  return c < 0 ? kNone : c;
}

UChar32 LastChar(absl::string_view text) {
  if (text.empty()) return kNone;
  int32_t at = static_cast<int32_t>(text.size());
  UChar32 c;
  U8_PREV(text.data(), 0, at, c);
  return c < 0 ? kNone : c;
}

constexpr uint32_t kWordCharMask = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;

// Letters, marks and digits: what a word is made of.
bool IsWordChar(UChar32 c) { return (vskicu::TraitsOf(c).category_mask & kWordCharMask) != 0; }

bool IsMark(UChar32 c) { return (vskicu::TraitsOf(c).category_mask & U_GC_M_MASK) != 0; }

// Invisible characters a text may hold between two words.
bool IsZeroWidth(UChar32 c) {
  return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
}

// The bytes of the zero-width characters at the front (or the back) of
// `text`.
size_t ZeroWidthPrefix(absl::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    int32_t next = static_cast<int32_t>(at);
    UChar32 c;
    U8_NEXT(text.data(), next, static_cast<int32_t>(text.size()), c);
    if (!IsZeroWidth(c)) break;
    at = static_cast<size_t>(next);
  }
  return at;
}

size_t ZeroWidthSuffix(absl::string_view text) {
  int32_t at = static_cast<int32_t>(text.size());
  while (at > 0) {
    int32_t previous = at;
    UChar32 c;
    U8_PREV(text.data(), 0, previous, c);
    if (!IsZeroWidth(c)) break;
    at = previous;
  }
  return text.size() - static_cast<size_t>(at);
}

}  // namespace

bool IsSpaceless(int32_t c) { return vskicu::IsSpaceless(c); }

bool PartsWordsAsSpace(int32_t c) {
  if (!vskicu::TraitsOf(c).white_space) return false;
  // Tabs, line breaks and the separators of lines and paragraphs.
  return !(c >= 0x09 && c <= 0x0D) && c != 0x85 && c != 0x2028 && c != 0x2029;
}

std::string DigitsSymbolsAndEmoji(absl::string_view text) {
  std::string kept;
  const std::vector<size_t> starts = utf8::GraphemeClusterBoundaries(text);
  for (size_t i = 0; i + 1 < starts.size(); ++i) {
    const absl::string_view cluster = text.substr(starts[i], starts[i + 1] - starts[i]);
    const UChar32 c = FirstChar(cluster);
    const vskicu::CodePointTraits traits = vskicu::TraitsOf(c);
    if (c < 0 || traits.white_space) continue;
    if ((traits.category_mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_CF_MASK | U_GC_CC_MASK)) != 0) {
      continue;
    }
    kept.append(cluster.data(), cluster.size());
  }
  return kept;
}

namespace {

enum class ClusterKind { kSpace, kSign, kWord, kOther };

bool IsApostrophe(absl::string_view cluster) {
  return cluster == "'" || cluster == "\xE2\x80\x99";
}

// What each grapheme cluster of `text` (between `starts`) is to the words
// around it.
std::vector<ClusterKind> ClusterKinds(absl::string_view text, const std::vector<size_t>& starts) {
  const size_t n = starts.empty() ? 0 : starts.size() - 1;
  std::vector<ClusterKind> kinds(n, ClusterKind::kOther);
  std::vector<vskicu::CodePointTraits> traits(n);
  for (size_t k = 0; k < n; ++k) {
    traits[k] = vskicu::TraitsOf(FirstChar(text.substr(starts[k], starts[k + 1] - starts[k])));
  }
  // A letter that may stand in a word of a text written with spaces.
  const auto spaced_letter = [&traits](size_t k) {
    return (traits[k].category_mask & U_GC_L_MASK) != 0 && !traits[k].spaceless;
  };
  for (size_t k = 0; k < n; ++k) {
    if (traits[k].white_space) {
      kinds[k] = ClusterKind::kSpace;
    } else if ((traits[k].category_mask & kWordCharMask) != 0 && !traits[k].spaceless) {
      kinds[k] = ClusterKind::kWord;
    } else if ((traits[k].category_mask & (U_GC_P_MASK | U_GC_S_MASK)) != 0) {
      // An apostrophe between two letters joins them into one word.
      const bool eliding = IsApostrophe(text.substr(starts[k], starts[k + 1] - starts[k])) &&
                           k > 0 && k + 1 < n && spaced_letter(k - 1) && spaced_letter(k + 1);
      kinds[k] = eliding ? ClusterKind::kWord : ClusterKind::kSign;
    }
  }
  return kinds;
}

}  // namespace

std::vector<WordSpan> WordsOf(absl::string_view text) {
  std::vector<WordSpan> words;
  const std::vector<size_t> starts = utf8::GraphemeClusterBoundaries(text);
  const std::vector<ClusterKind> kinds = ClusterKinds(text, starts);
  bool in_word = false;
  for (size_t k = 0; k < kinds.size(); ++k) {
    if (kinds[k] != ClusterKind::kWord) {
      in_word = false;
      continue;
    }
    if (!in_word) words.push_back({starts[k], starts[k]});
    in_word = true;
    // A joiner or other invisible format character joins a letter's
    // cluster but parts words ("Das\u200DHaus").
    const int32_t end = static_cast<int32_t>(starts[k + 1]);
    for (int32_t at = static_cast<int32_t>(starts[k]); at < end && in_word;) {
      const int32_t here = at;
      UChar32 c;
      U8_NEXT(text.data(), at, end, c);
      if ((vskicu::TraitsOf(c).category_mask & U_GC_CF_MASK) != 0) in_word = false;
      words.back().end = static_cast<size_t>(in_word ? at : here);
    }
    if (words.back().end == words.back().begin) words.pop_back();
  }
  return words;
}

namespace {

// Whether a word and a sign meet where `after` follows `before`: two words
// then, as if white space stood between them.
bool WordMeetsSign(absl::string_view before, absl::string_view after) {
  if (before.empty() || after.empty()) return false;
  const std::string joined = absl::StrCat(before, after);
  const std::vector<size_t> starts = utf8::GraphemeClusterBoundaries(joined);
  const auto at = std::find(starts.begin(), starts.end(), before.size());
  if (at == starts.end() || at == starts.begin() || at + 1 == starts.end()) return false;
  const std::vector<ClusterKind> kinds = ClusterKinds(joined, starts);
  const size_t k = static_cast<size_t>(at - starts.begin());
  return (kinds[k - 1] == ClusterKind::kWord && kinds[k] == ClusterKind::kSign) ||
         (kinds[k - 1] == ClusterKind::kSign && kinds[k] == ClusterKind::kWord);
}

// The copy rule over pieces with no white space inside an unknown one.
std::vector<PieceCopy> CopiesOfWordParts(absl::Span<const SourcePiece> pieces) {
  std::vector<PieceCopy> copies;
  copies.reserve(pieces.size());
  for (const SourcePiece& piece : pieces) copies.push_back({piece.text, piece.starts_word});
  const size_t n = pieces.size();
  for (size_t a = 0; a < n;) {
    if (!pieces[a].unknown) {
      ++a;
      continue;
    }
    // The run a..b: unknown pieces of one word, which a sign ends as white
    // space does.
    size_t b = a;
    while (b + 1 < n && pieces[b + 1].unknown && !pieces[b + 1].starts_word &&
           !WordMeetsSign(pieces[b].text, pieces[b + 1].text)) {
      ++b;
    }
    std::string run;
    for (size_t k = a; k <= b; ++k) run += pieces[k].text;
    const UChar32 before =
        a == 0 || pieces[a].starts_word ? kNone : LastChar(pieces[a - 1].text);
    const UChar32 after =
        b + 1 < n && !pieces[b + 1].starts_word ? FirstChar(pieces[b + 1].text) : kNone;
    const size_t lead = ZeroWidthPrefix(run);
    const size_t trail = lead == run.size() ? 0 : ZeroWidthSuffix(run);
    const absl::string_view body = absl::string_view(run).substr(lead, run.size() - lead - trail);
    const UChar32 first = FirstChar(body);
    const UChar32 last = LastChar(body);
    const bool letters_before = IsWordChar(before) && IsWordChar(first);
    const bool letters_after = IsWordChar(last) && IsWordChar(after);
    // A mark never starts a word: it belongs to the letter before it, in
    // any script.
    const bool joined_before =
        letters_before && lead == 0 &&
        (IsMark(first) || (!IsSpaceless(before) && !IsSpaceless(first)));
    const bool joined_after =
        letters_after && trail == 0 && !IsSpaceless(last) && !IsSpaceless(after);
    if (joined_before || joined_after) {
      for (size_t k = a; k <= b; ++k) copies[k].text = DigitsSymbolsAndEmoji(pieces[k].text);
    } else {
      // A word of its own; a zero-width character between it and the
      // letters beside it parted them, and the space that parts them now
      // stands for it.
      if (letters_before) {
        copies[a].starts_word = true;
        for (size_t k = a, strip = lead; k <= b && strip > 0; ++k) {
          const size_t cut = std::min(strip, copies[k].text.size());
          copies[k].text.erase(0, cut);
          strip -= cut;
        }
      }
      if (letters_after) {
        for (size_t k = b + 1, strip = trail; k-- > a && strip > 0;) {
          const size_t cut = std::min(strip, copies[k].text.size());
          copies[k].text.resize(copies[k].text.size() - cut);
          strip -= cut;
        }
      }
    }
    a = b + 1;
  }
  return copies;
}

// Where a part of an unknown piece lies in its text, and the white space
// before it there.
struct PiecePart {
  size_t begin = 0;
  size_t end = 0;
  size_t space = 0;  // bytes of white space before `begin`
};

// The parts of `text`: the runs of what is not white space, parted again
// where a word meets a sign ("n-standard" is "n", "-" and "standard"), as
// white space parts words.
std::vector<PiecePart> PartsOf(absl::string_view text) {
  std::vector<PiecePart> parts;
  const std::vector<size_t> starts = utf8::GraphemeClusterBoundaries(text);
  const std::vector<ClusterKind> kinds = ClusterKinds(text, starts);
  size_t space_from = 0;
  for (size_t k = 0; k < kinds.size(); ++k) {
    if (kinds[k] == ClusterKind::kSpace) {
      if (k == 0 || kinds[k - 1] != ClusterKind::kSpace) space_from = starts[k];
      continue;
    }
    const bool after_space = k == 0 || kinds[k - 1] == ClusterKind::kSpace;
    const bool word_meets_sign =
        !after_space && ((kinds[k - 1] == ClusterKind::kWord && kinds[k] == ClusterKind::kSign) ||
                         (kinds[k - 1] == ClusterKind::kSign && kinds[k] == ClusterKind::kWord));
    if (after_space || word_meets_sign) {
      parts.push_back({starts[k], starts[k + 1], after_space ? starts[k] - space_from : 0});
    } else {
      parts.back().end = starts[k + 1];
    }
  }
  return parts;
}

}  // namespace

std::vector<PieceCopy> CopiesOfUnknownPieces(absl::Span<const SourcePiece> pieces) {
  // The ids must stay as the model saw them, so a piece that holds several
  // words ("y wanted one" after a known "The") is parted here: the rule
  // runs over its words, and their copies join again into the piece's.
  std::vector<SourcePiece> parts;
  std::vector<std::vector<PiecePart>> words(pieces.size());
  bool after_space = false;  // white space ended the last unknown piece
  for (size_t k = 0; k < pieces.size(); ++k) {
    const SourcePiece& piece = pieces[k];
    if (!piece.unknown) {
      parts.push_back(piece);
      parts.back().starts_word = piece.starts_word || after_space;
      after_space = false;
      continue;
    }
    words[k] = PartsOf(piece.text);
    for (const PiecePart& word : words[k]) {
      parts.push_back({piece.text.substr(word.begin, word.end - word.begin),
                       word.space > 0 || (word.begin == 0 && (piece.starts_word || after_space)),
                       true});
    }
    after_space = words[k].empty() ? after_space || !piece.text.empty()
                                   : words[k].back().end < piece.text.size();
  }
  const std::vector<PieceCopy> part_copies = CopiesOfWordParts(parts);

  std::vector<PieceCopy> copies;
  copies.reserve(pieces.size());
  size_t next = 0;       // the first part of the piece at hand
  bool dropped = false;  // the last unknown word only finished or started a known one
  for (size_t k = 0; k < pieces.size(); ++k) {
    const SourcePiece& piece = pieces[k];
    PieceCopy& copy = copies.emplace_back();
    copy.starts_word = piece.starts_word;
    if (!piece.unknown) {
      copy.text = piece.text;
      dropped = false;
      ++next;
      continue;
    }
    // The words' copies in their places, with the white space between
    // them. White space after a word that only finished or started a known
    // one goes with it, and the next copy starts a word of its own.
    if (words[k].empty() && !dropped) copy.text = piece.text;
    for (const PiecePart& word : words[k]) {
      const SourcePiece& part = parts[next];
      const PieceCopy& part_copy = part_copies[next++];
      if (part_copy.text.empty()) {
        dropped = true;
        continue;
      }
      if (copy.text.empty() && dropped) {
        // A sign goes on from the letters that went ("n-standard" after
        // "no" keeps "-standard").
        copy.starts_word = part.starts_word || part_copy.starts_word;
      } else {
        copy.text.append(piece.text, word.begin - word.space, word.space);
        // A zero-width character that parted this word from a known one
        // went: the space before the copy stands for it.
        if (word.begin == 0 && part_copy.starts_word && !part.starts_word) {
          copy.starts_word = true;
        }
      }
      copy.text += part_copy.text;
      dropped = false;
    }
    if (!words[k].empty() && !dropped) {
      copy.text.append(piece.text, words[k].back().end, std::string::npos);
    }
  }
  return copies;
}

std::vector<int> MatchUnknownPieces(const std::vector<bool>& source_unknown,
                                    const std::vector<bool>& target_unknown, size_t attended,
                                    absl::FunctionRef<float(size_t, size_t)> attention) {
  const size_t sources = source_unknown.size();
  attended = std::min(attended, sources);
  std::vector<int> from(target_unknown.size(), -1);
  std::vector<bool> taken(sources, false);
  size_t next = 0;  // the unknown source pieces before it are passed
  for (size_t t = 0; t < target_unknown.size(); ++t) {
    if (!target_unknown[t]) continue;
    int best = -1;
    float best_weight = 0;
    for (size_t s = 0; s < attended; ++s) {
      const float weight = attention(t, s);
      if (weight > best_weight) {
        best = static_cast<int>(s);
        best_weight = weight;
      }
    }
    if (best >= 0) {
      next = std::max(next, static_cast<size_t>(best) + 1);
      if (!taken[best]) {
        taken[best] = true;
        from[t] = best;
      }
      continue;
    }
    while (next < sources && (!source_unknown[next] || taken[next])) ++next;
    if (next < sources) {
      taken[next] = true;
      from[t] = static_cast<int>(next++);
    }
  }
  return from;
}

}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating
