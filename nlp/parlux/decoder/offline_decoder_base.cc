/*
 * Turns user text into the words a decoder reads, and decoder output back into text for the user.
 * Preprocess and PreprocessWords enter the pipeline through PreprocessSegments; the second also
 * follows the tokens' byte offsets back to the source, and SpelledAlike decides whether the source
 * spelling may stand for a word. UndoWPMSegmentWithAlign merges pieces into words and folds the
 * piece alignment with them, and Postprocess rewrites the target tokens in place. A failed step is
 * logged where it is found and handed on as a status.
 */
#include "nlp/parlux/decoder/offline_decoder_base.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "i18n/languages/language_utils.h"
#include "nlp/parlux/decode_out.h"
#include "nlp/postproc/legacy/post_processor_selector.h"
#include "nlp/preproc/pipeline/extended_preproc_options.h"
#include "nlp/preproc/pipeline/extended_preprocessor.h"
#include "nlp/preproc/text/preproc_text.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "nlp/preproc/segments/segment.pb.h"
#include "nlp/word_piece/word_piece_preprocessor.h"
#include "unicode/uchar.h"
#include "unicode/utf8.h"
#include "util/status/status_macros.h"
#include "util/utf8/unicode/textutils.h"
#include "util/utf8/unicode/unicodetext.h"

namespace {

// Logs `status` as the failure of `step` and returns it. Status messages of
// the components name no user text; the text itself stays out.
absl::Status LogOfflineDecoderFailure(absl::string_view step, absl::Status status) {
  LOG(ERROR) << step << " failed: " << status;
  return status;
}

// The segments of `text` after `todo`, or the failure, logged.
absl::StatusOr<std::vector<nlp::Segment>> PreprocessSegments(
    const nlp::ExtendedPreprocessor* preprocessor, i18n::languages::Language language,
    absl::string_view todo, absl::string_view text) {
  if (preprocessor == nullptr) {
    return LogOfflineDecoderFailure("Preprocessing",
                                    absl::FailedPreconditionError("No extended preprocessor"));
  }
  const nlp::ExtendedPreprocOptions preproc_options(language);
  std::vector<nlp::Segment> segments;
  absl::Status status = preprocessor->PreprocessUsingText(preproc_options, todo, text, &segments);
  if (!status.ok()) {
    return LogOfflineDecoderFailure(
        absl::StrCat("Preprocessing with \"", todo, "\" for ", ::LanguageName(language)),
        std::move(status));
  }
  return segments;
}

}  // namespace

void OfflineDecoderBase::InitDecoder() {
  // The returned pointer is dropped: Postprocess asks for the same singleton itself, so skipping
  // this call changes when the selector is built, not what comes out.
  nlp::legacy_postproc::PostProcessorSelector::GetSingletonPostProcessorSelector();
}

absl::StatusOr<std::string> OfflineDecoderBase::Preprocess(
    const nlp::ExtendedPreprocessor* preprocessor, i18n::languages::Language language,
    absl::string_view todo, absl::string_view text) {
  VLOG(1) << "PREPROC_TODO: " << todo;
  ASSIGN_OR_RETURN(const std::vector<nlp::Segment> segments,
                   PreprocessSegments(preprocessor, language, todo, text));
  std::string surface = nlp::PreprocUtilities::GetSurfaceText(segments);
  VLOG(1) << "PREPROC_TEXT: " << surface;
  return surface;
}

namespace {

std::string Lowered(absl::string_view text) {
  UnicodeText unicode;
  unicode.PointToUTF8(text.data(), static_cast<int>(text.size()));
  const UnicodeText lower = UnicodeToLower(unicode);
  return std::string(lower.utf8_data(), lower.utf8_length());
}

// A run of SpelledAlike: where it ends and whether it holds marks.
struct Run {
  size_t end = 0;
  bool marks = false;
};

// Cuts `text` into runs that alternate between marks and other characters: "...house" gives {3,
// true}, {8, false}, where `end` is exclusive and a run starts where the one before it ends. Empty
// text gives no runs.
std::vector<Run> Runs(absl::string_view text) {
  std::vector<Run> runs;
  const int32_t size = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  for (int32_t i = 0; i < size;) {
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    // U8_NEXT gives a negative `c` for ill-formed bytes; category 0 matches no mask, so they count
    // as non-marks.
    const uint32_t category = c < 0 ? 0 : U_GET_GC_MASK(c);
    const bool mark = (category & (U_GC_P_MASK | U_GC_S_MASK)) != 0 ||
                      (!runs.empty() && runs.back().marks && (category & U_GC_M_MASK) != 0);
    if (runs.empty() || runs.back().marks != mark) runs.push_back({0, mark});
    runs.back().end = static_cast<size_t>(i);
  }
  return runs;
}

// Unicode's space separators (U+00A0, U+202F, U+3000 ...) other than the
// space itself.
bool IsOtherSpace(UChar32 c) { return c != ' ' && c >= 0 && (U_GET_GC_MASK(c) & U_GC_ZS_MASK) != 0; }

// `text` with each IsOtherSpace written as as many spaces as it has bytes,
// so that the pipeline reads it as a space and its offsets stay offsets
// into `text`.
std::string WithOtherSpacesAsSpaces(absl::string_view text) {
  std::string spaced(text);
  const int32_t size = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  for (int32_t i = 0; i < size;) {
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    if (IsOtherSpace(c)) spaced.replace(at, i - at, i - at, ' ');
  }
  return spaced;
}

}  // namespace

// Pairs the runs of both texts by position. An empty result means unlike; two empty texts are
// alike and give {(0, 0)}, so callers may test with empty().
std::vector<std::pair<size_t, size_t>> OfflineDecoderBase::SpelledAlike(
    absl::string_view surface, absl::string_view written) {
  const std::vector<Run> surface_runs = Runs(surface);
  const std::vector<Run> written_runs = Runs(written);
  if (surface_runs.size() != written_runs.size()) return {};
  std::vector<std::pair<size_t, size_t>> at = {{0, 0}};
  for (size_t k = 0; k < surface_runs.size(); ++k) {
    const Run& s = surface_runs[k];
    const Run& w = written_runs[k];
    // Kinds alternate in both lists, so this can differ only at the first pair, as for "a."
    // against ".a".
    if (s.marks != w.marks) return {};
    const absl::string_view s_text = surface.substr(at.back().first, s.end - at.back().first);
    const absl::string_view w_text = written.substr(at.back().second, w.end - at.back().second);
    if (!s.marks && s_text != w_text && Lowered(s_text) != Lowered(w_text)) return {};
    at.emplace_back(s.end, w.end);
  }
  return at;
}

bool OfflineDecoderBase::IsMark(absl::string_view word) {
  const int32_t size = static_cast<int32_t>(std::min<size_t>(word.size(), INT32_MAX));
  for (int32_t i = 0; i < size;) {
    UChar32 c;
    U8_NEXT(word.data(), i, size, c);
    // Ill-formed bytes and combining marks make the answer false; here a combining mark has no run
    // to join, unlike in Runs.
    if (c < 0 || (U_GET_GC_MASK(c) & (U_GC_P_MASK | U_GC_S_MASK)) == 0) return false;
  }
  return size > 0;
}

// Builds the words twice: `words` from the surface text, and `written` from the tokens, with
// source spelling and separators. The second is returned only if its surfaces match the first one
// by one.
absl::StatusOr<std::vector<OfflineDecoderBase::Word>> OfflineDecoderBase::PreprocessWords(
    const nlp::ExtendedPreprocessor* preprocessor, i18n::languages::Language language,
    absl::string_view todo, absl::string_view text) {
  // `spaced` has the byte length of `text`, so one offset is good for both: `spaced` to compare
  // with, `text` to quote from.
  const std::string spaced = WithOtherSpacesAsSpaces(text);
  ASSIGN_OR_RETURN(const std::vector<nlp::Segment> segments,
                   PreprocessSegments(preprocessor, language, todo, spaced));
  std::vector<Word> words;
  for (absl::string_view piece : absl::StrSplit(nlp::PreprocUtilities::GetSurfaceText(segments),
                                                absl::ByAnyChar(" \t"), absl::SkipEmpty())) {
    words.push_back({std::string(piece), std::string(piece), " "});
  }
  std::vector<Word> written;
  written.reserve(words.size());
  std::vector<std::string> tokens_as_written;  // per word, its token's text as written
  // Where the segment's text starts in `text`, while the segments' texts
  // follow each other there as they are; then white space between tokens
  // is read from `text`.
  size_t base = 0;
  // Once false it stays false, since `base` means nothing after a segment that was not found in
  // place.
  bool tiled = true;
  size_t text_end = std::string::npos;  // where the last placed token ends in `text`
  for (const nlp::Segment& segment : segments) {
    // Tokens hold offsets into their segment's text as the user wrote it.
    const std::string input = nlp::PreprocUtilities::GetRawText(segment);
    // `base` is tested first because std::string::compare throws when its position lies beyond the
    // end.
    tiled = tiled && base <= spaced.size() && spaced.compare(base, input.size(), input) == 0;
    // Reset per segment, as offsets start anew in each; -1 equals no placed `begin`.
    int32_t previous_end = -1;
    for (const nlp::Token& token : segment.token()) {
      const auto [begin, end] = nlp::PreprocUtilities::GetByteOffsets(token);
      // Offsets that are negative, empty or past the segment's text are not used; the words of
      // such a token fall back to their surfaces.
      const bool placed = begin >= 0 && begin < end && static_cast<size_t>(end) <= input.size();
      const std::string as_written = placed ? input.substr(begin, end - begin) : std::string();
      const std::vector<absl::string_view> parts =
          absl::StrSplit(token.surface(), absl::ByAnyChar(" \t"), absl::SkipEmpty());
      std::string separator = " ";
      // In "(house)" the token "house" begins at 1, where "(" ends, so nothing stands between
      // them.
      if (placed && begin == previous_end) {
        separator.clear();
      } else if (placed && tiled && text_end <= base + begin) {
        // Reached only with a real `text_end`: npos is larger than the sum, so the first token and
        // one after an unplaced token keep the plain " ".
        const absl::string_view gap = text.substr(text_end, base + begin - text_end);
        const absl::string_view read = absl::string_view(spaced).substr(text_end, gap.size());
        if (gap != read && read.find_first_not_of(' ') == absl::string_view::npos) {
          separator = std::string(gap);
        }
      }
      for (size_t k = 0; k < parts.size(); ++k) {
        Word& word = written.emplace_back();
        word.surface = std::string(parts[k]);
        // A token of several words gives no way to tell which bytes belong to which, so each takes
        // its surface.
        word.written = parts.size() == 1 && placed && !SpelledAlike(parts[k], as_written).empty()
                           ? as_written
                           : word.surface;
        word.separator = k == 0 ? separator : " ";
        tokens_as_written.push_back(as_written);
      }
      previous_end = placed ? end : -1;
      text_end = placed && tiled ? base + end : std::string::npos;
    }
    base += input.size();
  }
  // Words written together are written as they were only where they
  // spell their surfaces alike together: a number's marks go as its digits
  // do ("\u0663\u066B\u0661" reads "3 . 1").
  for (size_t first = 0; first < written.size();) {
    size_t last = first + 1;
    while (last < written.size() && written[last].separator.empty()) ++last;
    std::string surfaces;
    std::string as_written;
    for (size_t k = first; k < last; ++k) {
      surfaces += written[k].surface;
      as_written += tokens_as_written[k];
    }
    if (SpelledAlike(surfaces, as_written).empty()) {
      for (size_t k = first; k < last; ++k) written[k].written = written[k].surface;
    }
    first = last;
  }
  // Tokens that a step reordered or whose surfaces the text does not hold
  // as they are say nothing of the words.
  const bool lined_up =
      written.size() == words.size() &&
      std::equal(words.begin(), words.end(), written.begin(),
                 [](const Word& a, const Word& b) { return a.surface == b.surface; });
  // The sizes are compared before std::equal runs, as it is given no end for `written`.
  return lined_up ? written : words;
}

std::string OfflineDecoderBase::UndoWPMSegment(absl::string_view text) {
  return nlp::WordPiecePreprocessor::UndoSegmentation(text);
}

std::string OfflineDecoderBase::UndoWPMSegment(absl::Span<const std::string> pieces) {
  return nlp::WordPiecePreprocessor::UndoSegmentation(pieces);
}

absl::Status OfflineDecoderBase::UndoWPMSegmentWithAlign(
    absl::Span<const std::string> source_before,
    const parlux::DecodeOut& target_before, std::vector<std::string>* source_after,
    parlux::DecodeOut* target_after) {
  CHECK(source_after != nullptr);
  CHECK(target_after != nullptr);
  std::vector<int32_t> source_span;
  nlp::WordPiecePreprocessor::UndoSegmentation(source_before, source_after, &source_span);
  std::vector<int32_t> target_span;
  nlp::WordPiecePreprocessor::UndoSegmentation(target_before.tokens, &target_after->tokens,
                                               &target_span);
  // Cleared before the checks, so an error leaves the merged words and tokens in place but no
  // stale alignment. `target_before` must not be `*target_after`: its contents would be
  // overwritten before they are read.
  target_after->align_prob.clear();

  // The alignment comes from the decoder run over package models: a shape
  // that does not fit the pieces is reported, never read past.
  const size_t num_source_pieces = source_before.size();
  const size_t num_target_pieces = target_before.tokens.size();
  if (source_span.size() != source_after->size() ||
      target_span.size() != target_after->tokens.size()) {
    return LogOfflineDecoderFailure("WordPiece merge",
                                    absl::InternalError("Word starts do not match the words"));
  }
  // Extra rows are allowed and ignored, such as one for an end marker; too few would be read past
  // below.
  if (num_source_pieces > target_before.align_prob.size()) {
    return LogOfflineDecoderFailure(
        "WordPiece merge",
        absl::InvalidArgumentError(absl::StrCat(
            "Alignment has ", target_before.align_prob.size(), " rows for ", num_source_pieces,
            " source pieces")));
  }
  for (size_t row = 0; row < num_source_pieces; ++row) {
    if (target_before.align_prob[row].size() < num_target_pieces) {
      return LogOfflineDecoderFailure(
          "WordPiece merge",
          absl::InvalidArgumentError(absl::StrCat(
              "Alignment row ", row, " has ", target_before.align_prob[row].size(),
              " columns for ", num_target_pieces, " target pieces")));
    }
  }

  std::vector<std::vector<float>> merged(source_after->size(),
                                         std::vector<float>(target_after->tokens.size(), 0.0f));
  for (size_t i = 0; i < source_span.size(); ++i) {
    const size_t row_start = source_span[i];
    const size_t row_end = i + 1 < source_span.size() ? source_span[i + 1] : num_source_pieces;
    for (size_t j = 0; j < target_span.size(); ++j) {
      const size_t col_start = target_span[j];
      const size_t col_end = j + 1 < target_span.size() ? target_span[j + 1] : num_target_pieces;
      // The width is a divisor below, and an unsigned one: equal starts would divide by zero,
      // descending ones would wrap around.
      if (col_end <= col_start) {
        return LogOfflineDecoderFailure("WordPiece merge",
                                        absl::InternalError("Target word without pieces"));
      }
      float sum = 0.0f;
      for (size_t row = row_start; row < row_end; ++row) {
        for (size_t col = col_start; col < col_end; ++col) {
          sum += target_before.align_prob[row][col];
        }
      }
      // Summed over source pieces, averaged over target pieces: 3 rows by 2 columns adding up to
      // 7.875 give 3.9375.
      merged[i][j] = sum / static_cast<float>(col_end - col_start);
    }
  }
  target_after->align_prob = std::move(merged);
  return absl::OkStatus();
}

absl::StatusOr<std::string> OfflineDecoderBase::Postprocess(i18n::languages::Language trg_lang,
                                                            absl::string_view source_text,
                                                            absl::string_view target_text,
                                                            MarkSpaces mark_spaces,
                                                            bool continues_sentence) {
  // Returned before PreProcText takes the text, so white space and ill-formed bytes survive.
  if (trg_lang == i18n::languages::UNKNOWN_LANGUAGE) return std::string(target_text);
  PreProcText pptext;
  pptext.Set(target_text);
  // Per unit, which tokens are marks before post-processing rewrites them.
  std::vector<std::vector<bool>> marks;
  if (mark_spaces == MarkSpaces::kTranslation) {
    for (int u = 0; u < pptext.NUnits(); ++u) {
      TextUnit* unit = pptext.GetUnit(u);
      std::vector<bool>& unit_marks = marks.emplace_back();
      for (int i = 0; i < unit->NTokens(); ++i) unit_marks.push_back(IsMark(unit->GetToken(i)->text));
    }
  }
  const auto* selector =
      nlp::legacy_postproc::PostProcessorSelector::GetSingletonPostProcessorSelector();
  absl::Status status =
      selector->PostProcess(trg_lang, source_text, /*is_partial_sentence=*/continues_sentence,
                            /*is_title_or_headline=*/false, &pptext);
  if (!status.ok()) {
    return LogOfflineDecoderFailure(
        absl::StrCat("Postprocessing for ", ::LanguageName(trg_lang)), std::move(status));
  }
  // The tokens are the same (PostProcess checks their count).
  for (size_t u = 0; u < marks.size(); ++u) {
    TextUnit* unit = pptext.GetUnit(static_cast<int>(u));
    for (int i = 1; i < unit->NTokens(); ++i) {
      // The pair is left to the language's rules unless one side is a mark; starting at 1 keeps to
      // gaps inside the unit.
      if (!marks[u][i] && !marks[u][i - 1]) continue;
      // Either flag can close the gap, so both are set: "100 % is" keeps the spaces on both sides
      // of "%".
      unit->GetToken(i)->space_before = true;
      unit->GetToken(i - 1)->no_space_after = false;
    }
  }
  return pptext.GetRawString(" ", "\n");
}
