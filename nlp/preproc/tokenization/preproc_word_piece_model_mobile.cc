/*
 * Cuts the space-separated words of tokens into WordPiece pieces, either splitting the tokens or
 * rewriting their surfaces. Initialize comes first: it settles the mode and leaves wpm_ holding a
 * decoded model, a model shared by its loader, or null. Tokenize and Annotate do nothing while
 * wpm_ is null and otherwise take each token's pieces from GetPieces. Neither looks at the mode,
 * so calling the one that fits GetMode() is up to the caller.
 */
#include "nlp/preproc/tokenization/preproc_word_piece_model_mobile.h"

#include <utility>

#include "absl/strings/ascii.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "nlp/components/component_utilities.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/word_piece/word_piece_preprocessor.h"
#include "strings/encoding/encodings.h"
#include "strings/encoding/log_excerpt.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace nlp {

PreprocWordPieceModelMobile::PreprocWordPieceModelMobile() { SetMode(PREPROC_ANNOTATE); }

PreprocWordPieceModelMobile::~PreprocWordPieceModelMobile() = default;

absl::Status PreprocWordPieceModelMobile::Initialize(absl::string_view options) {
  // Mode and model return to their defaults before parsing, so a repeated call inherits nothing
  // and an error return below leaves wpm_ null.
  SetMode(PREPROC_ANNOTATE);
  wpm_.reset();

  absl::StatusOr<ComponentOptionList> parsed = ComponentUtilities::ParseOptions(options, ':');
  if (!parsed.ok()) return util::InvalidArgumentErrorBuilder() << parsed.status().message();
  std::string model_pb_str;
  std::string shared;
  for (const auto& [key, value] : *parsed) {
    if (key == "shared_model") {
      shared = value;
    } else if (key == "model_pb_base32_str") {
      // The model may be megabytes: the message leaves its text out.
      if (!TOLVAx_strings::Base32Unescape(value, &model_pb_str)) {
        return util::InvalidArgumentErrorBuilder()
               << "Base32Unescape(value, &model_pb_str) failed: model_pb_base32_str of "
               << value.size() << " characters is not Base32";
      }
    } else if (key == "mode") {
      const std::string mode = absl::AsciiStrToUpper(value);
      if (mode == "TOKENIZE") {
        SetMode(PREPROC_TOKENIZE);
      } else if (mode == "ANNOTATE") {
        SetMode(PREPROC_ANNOTATE);
      } else {
        return util::InvalidArgumentErrorBuilder() << "Unsupported mode: " << value;
      }
    } else {
      return util::InvalidArgumentErrorBuilder() << "Unknown option: " << key << "=" << value;
    }
  }
  // Decided after the loop, so the two model options conflict in whichever order they were given.
  // The conflict is judged before the handle is looked up.
  if (!shared.empty()) {
    if (!model_pb_str.empty()) {
      return util::InvalidArgumentErrorBuilder()
             << "model_pb_base32_str and shared_model need to be defined exclusively";
    }
    // A model its writer loaded for every component built from its spec.
    std::shared_ptr<const WordPiecePreprocessor> model =
        nlp_pomar::mobile::FindLiveSharedModelByText<WordPiecePreprocessor>(shared);
    if (model == nullptr) {
      return util::InvalidArgumentErrorBuilder()
             << "No loaded WordPiece model is shared as " << TOLVAx_strings::LogExcerpt(shared);
    }
    wpm_ = std::move(model);
    return absl::OkStatus();
  }
  if (model_pb_str.empty()) return absl::OkStatus();

  // Loaded into a local first: wpm_ is assigned only after the load succeeded, so has_model()
  // cannot report a model that failed to load.
  auto wpm = std::make_unique<WordPiecePreprocessor>();
  if (!wpm->LoadFromPbStr(model_pb_str)) {
    return util::InvalidArgumentErrorBuilder()
           << "wpm_->LoadFromPbStr(model_pb_str) failed: no WordPiece model in "
           << model_pb_str.size() << " bytes";
  }
  wpm_ = std::move(wpm);
  return absl::OkStatus();
}

// Dereferences wpm_ unchecked, so callers test it first. After an error `pieces` may still hold
// the pieces of earlier words and must not be used.
absl::Status PreprocWordPieceModelMobile::GetPieces(const std::string& text,
                                                    std::vector<std::string>* pieces) const {
  pieces->clear();
  for (absl::string_view word : absl::StrSplit(text, ' ', absl::SkipEmpty())) {
    // Encode adds to the pieces of earlier words, so an unchanged size means this word gave none.
    // That counts as a failure, since the word would otherwise vanish from the result.
    const size_t before = pieces->size();
    if (!wpm_->Encode(std::string(word), pieces) || pieces->size() == before) {
      // The word is the user's text: only its length goes into the status.
      return util::InvalidArgumentErrorBuilder()
             << "The WordPiece model cannot encode a word of " << word.size() << " bytes";
    }
  }
  wpm_->JoinUnkChars(pieces);
  return absl::OkStatus();
}

absl::Status PreprocWordPieceModelMobile::Tokenize(
    const ExtendedPreprocOptions& options, const std::vector<TokenizableSegment*>& segments) const {
  if (wpm_ == nullptr) return absl::OkStatus();
  // The slots are reused from segment to segment; GetPieces clears each before filling it, so no
  // pieces of an earlier segment remain.
  std::vector<std::vector<std::string>> parts;
  for (TokenizableSegment* segment : segments) {
    // All pieces first, so that a word the model cannot encode leaves the
    // segment as it was.
    parts.resize(segment->tokens_size());
    for (int i = 0; i < segment->tokens_size(); ++i) {
      RETURN_IF_ERROR(GetPieces(std::string(segment->raw(i)), &parts[i]));
    }
    // Backwards, so that the indices of the tokens still to split stay.
    for (int i = segment->tokens_size() - 1; i >= 0; --i) {
      // With three pieces for token 0 and two for token 1, splitting token 1 first leaves token 0
      // in place; the other order would have moved token 1 to index 3.
      if (!parts[i].empty()) segment->SplitToken(i, parts[i]);
    }
  }
  return absl::OkStatus();
}

absl::Status PreprocWordPieceModelMobile::Annotate(
    const ExtendedPreprocOptions& options, const std::vector<AnnotatableSegment*>& segments) const {
  if (wpm_ == nullptr) return absl::OkStatus();
  std::vector<std::string> pieces;
  for (AnnotatableSegment* segment : segments) {
    for (int i = 0; i < segment->tokens_size(); ++i) {
      RETURN_IF_ERROR(GetPieces(segment->tokens(i).raw(), &pieces));
      // Joining no pieces would blank the surface of a token without words.
      if (pieces.empty()) continue;
      segment->ReplaceTokenSurface(i, absl::StrJoin(pieces, " "));
    }
  }
  return absl::OkStatus();
}

REGISTER_NLP_COMPONENT(PreprocComponent, PreprocWordPieceModelMobile);

}  // namespace nlp
