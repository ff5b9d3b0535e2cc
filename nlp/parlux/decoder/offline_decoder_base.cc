#include "nlp/parlux/decoder/offline_decoder_base.h"

#include <algorithm>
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

}  // namespace

absl::StatusOr<std::vector<OfflineDecoderBase::Word>> OfflineDecoderBase::PreprocessWords(
    const nlp::ExtendedPreprocessor* preprocessor, i18n::languages::Language language,
    absl::string_view todo, absl::string_view text) {
  ASSIGN_OR_RETURN(const std::vector<nlp::Segment> segments,
                   PreprocessSegments(preprocessor, language, todo, text));
  std::vector<Word> words;
  for (absl::string_view piece : absl::StrSplit(nlp::PreprocUtilities::GetSurfaceText(segments),
                                                absl::ByAnyChar(" \t"), absl::SkipEmpty())) {
    words.push_back({std::string(piece), std::string(piece), false});
  }
  std::vector<Word> written;
  written.reserve(words.size());
  for (const nlp::Segment& segment : segments) {
    // Tokens hold offsets into their segment's text as the user wrote it.
    const std::string input = nlp::PreprocUtilities::GetRawText(segment);
    int32_t previous_end = -1;
    for (const nlp::Token& token : segment.token()) {
      const auto [begin, end] = nlp::PreprocUtilities::GetByteOffsets(token);
      const bool placed = begin >= 0 && begin < end && static_cast<size_t>(end) <= input.size();
      const std::string as_written = placed ? input.substr(begin, end - begin) : std::string();
      const std::vector<absl::string_view> parts =
          absl::StrSplit(token.surface(), absl::ByAnyChar(" \t"), absl::SkipEmpty());
      for (size_t k = 0; k < parts.size(); ++k) {
        Word& word = written.emplace_back();
        word.surface = std::string(parts[k]);
        word.written = parts.size() == 1 && placed && Lowered(as_written) == Lowered(parts[k])
                           ? as_written
                           : word.surface;
        word.joined = k == 0 && placed && begin == previous_end;
      }
      previous_end = placed ? end : -1;
    }
  }
  // Tokens that a step reordered or whose surfaces the text does not hold
  // as they are say nothing of the words.
  const bool lined_up =
      written.size() == words.size() &&
      std::equal(words.begin(), words.end(), written.begin(),
                 [](const Word& a, const Word& b) { return a.surface == b.surface; });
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
      merged[i][j] = sum / static_cast<float>(col_end - col_start);
    }
  }
  target_after->align_prob = std::move(merged);
  return absl::OkStatus();
}

absl::StatusOr<std::string> OfflineDecoderBase::Postprocess(i18n::languages::Language trg_lang,
                                                            absl::string_view source_text,
                                                            absl::string_view target_text,
                                                            bool continues_sentence) {
  if (trg_lang == i18n::languages::UNKNOWN_LANGUAGE) return std::string(target_text);
  PreProcText pptext;
  const auto* selector =
      nlp::legacy_postproc::PostProcessorSelector::GetSingletonPostProcessorSelector();
  absl::Status status = selector->PostProcessString(trg_lang, target_text, source_text,
                                                    /*is_partial_sentence=*/continues_sentence,
                                                    /*is_title_or_headline=*/false, &pptext);
  if (!status.ok()) {
    return LogOfflineDecoderFailure(
        absl::StrCat("Postprocessing for ", ::LanguageName(trg_lang)), std::move(status));
  }
  return pptext.GetRawString(" ", "\n");
}
