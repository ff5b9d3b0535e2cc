/*
 * Turns option strings into a loaded SentencePiece model and applies it to segments, either
 * splitting tokens into pieces or rewriting their surfaces. Initialize parses the options, finds
 * or loads a processor and hands it to UseModel, which stores it only after the sampling options
 * pass. Tokenize and Annotate share one alignment helper that encodes the joined tokens once and
 * deals the pieces back out to them. A null processor_ is the sign of pass-through: both calls
 * then return through ModellessCall and leave the segments as they are.
 */
#include "nlp/preproc/tokenization/preproc_sentencepiece_model.h"

#include <utility>

#include "absl/log/log.h"
#include "absl/status/statusor.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "nlp/components/component_utilities.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/preproc/segments/preproc_segment.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "sentencepiece.pb.h"
#include "sentencepiece_model.pb.h"
#include "sentencepiece_processor.h"
#include "strings/encoding/encodings.h"
#include "strings/encoding/log_excerpt.h"
#include "util/status/status_builder.h"

namespace nlp {
namespace {

using PieceLists = std::vector<std::vector<std::string>>;

// A placeholder of the configuration that was never filled in.
bool IsUnsatisfiedVariable(absl::string_view path) {
  // Only the start is tested: "${DIR}/m.model" counts as unfilled, "/data/${NAME}" does not.
  return path.size() >= 2 && absl::StartsWith(path, "${");
}

// The pieces of every token, from one encoding of the tokens joined by
// single spaces. A piece belongs to the token in which it ends; one that
// spans the space between two tokens goes to the later one. `*spt` holds
// the encoding, with byte offsets in the joined text.
absl::StatusOr<PieceLists> GenerateAlignedSPM(
    const std::vector<std::string>& tokens, const sentencepiece::SentencePieceProcessor& processor,
    float alpha, int32_t nbest_size, sentencepiece::SentencePieceText* spt) {
  const std::string text = absl::StrJoin(tokens, " ");
  std::vector<size_t> ends;
  ends.reserve(tokens.size());
  size_t end = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    // ends[i] is the offset just past token i in the joined text, counting the space before it.
    // Tokens "ab" and "cd" give "ab cd" and ends {2, 5}.
    end += tokens[i].size() + (i > 0 ? 1 : 0);
    ends.push_back(end);
  }

  // Alpha 0 with an n-best size of 1 is the neutral setting from SamplingFor and takes the
  // deterministic encoding.
  if (alpha != 0 || nbest_size != 1) {
    const absl::Status sampled = processor.SampleEncode(text, nbest_size, alpha, spt);
    if (!sampled.ok()) {
      // The user's text stays out of the status.
      VLOG(1) << "Could not encode text '" << text << "'";
      return util::StatusBuilder(sampled)
             << "Could not encode text with sampling params l=" << nbest_size << " alpha=" << alpha;
    }
  } else {
    const absl::Status encoded = processor.Encode(text, spt);
    if (!encoded.ok()) {
      VLOG(1) << "Could not encode text '" << text << "'";
      return util::StatusBuilder(encoded) << "Could not encode text";
    }
  }

  // One list per token, even where no piece ends in it; the callers index the result by token and
  // treat an empty list as a token that vanished.
  PieceLists lists(tokens.size());
  size_t current = 0;
  for (const sentencepiece::SentencePieceText::SentencePiece& piece : spt->pieces()) {
    // With ends {2, 5}, a piece ending at 2 stays with token 0, and one covering bytes 2 to 4
    // moves on to token 1. `current` never goes back, so this relies on pieces arriving in text
    // order.
    if (current < ends.size() && ends[current] < piece.end()) {
      size_t next = current + 1;
      while (next < ends.size() && ends[next] < piece.end()) ++next;
      // A piece ending beyond the last token is credited to the last token.
      current = next < ends.size() ? next : ends.size() - 1;
    }
    // Reached only when there are no tokens at all and the encoder still returned a piece.
    if (current >= tokens.size()) {
      return util::InternalErrorBuilder() << "current_token is out of range of segment.size()";
    }
    // This is the normalized piece, in which SentencePiece writes a space as U+2581, so it can
    // differ from the input bytes it covers.
    lists[current].push_back(piece.piece());
  }
  return lists;
}

// A serialized model's text may be megabytes long: messages show its start.
std::string ValueForMessages(absl::string_view value) {
  constexpr size_t kShown = 64;
  // 64 characters are shown whole; 65 become the first 64 followed by "... (65 characters)".
  if (value.size() <= kShown) return std::string(value);
  return absl::StrCat(value.substr(0, kShown), "... (", value.size(), " characters)");
}

}  // namespace

// The mode holds just until Initialize, which switches the default to annotate.
PreprocSentencePieceModel::PreprocSentencePieceModel() { SetMode(PREPROC_TOKENIZE); }

PreprocSentencePieceModel::~PreprocSentencePieceModel() = default;

// Relies on the two model_is_ flags being set along with model_; what falls through to the end is
// a path or an empty string.
std::string PreprocSentencePieceModel::ModelForMessages() const {
  // A serialized model is binary and may be megabytes long.
  if (model_is_shared_) return absl::StrCat("<shared model ", model_, ">");
  if (!model_is_path_ && !model_.empty()) {
    return absl::StrCat("<serialized model of ", model_.size(), " bytes>");
  }
  return model_;
}

// Wrong options fail in any case, whereas a missing or unloadable path or serialized model fails
// only with `strict`. Without it the result is OK with processor_ left null, so callers who need a
// model must ask has_model().
absl::Status PreprocSentencePieceModel::Initialize(absl::string_view options) {
  // Everything goes back to its default first, so a second call inherits nothing from the one
  // before, and an early return leaves no old model in place.
  processor_.reset();
  bpe_dropout_ = 0;
  regularization_alpha_ = 0;
  regularization_l_ = 1;
  strict_ = false;
  is_bpe_ = false;
  model_.clear();
  model_is_path_ = false;
  model_is_shared_ = false;
  SetMode(PREPROC_ANNOTATE);

  ComponentOptionList parsed;
  const absl::Status parsed_status = ComponentUtilities::ParseOptionsString(options, &parsed);
  if (!parsed_status.ok()) return util::InvalidArgumentErrorBuilder() << parsed_status.message();

  // These record that the option was given, even with an empty value, so "model=" together with
  // "serialized_model=" is still a conflict. An empty shared_model, in contrast, counts as not
  // given.
  bool has_path = false;
  bool has_serialized = false;
  std::string path;
  std::string serialized;
  std::string shared;
  for (const auto& [key, value] : parsed) {
    if (key == "model") {
      has_path = true;
      path = value;
    } else if (key == "shared_model") {
      shared = value;
    } else if (key == "serialized_model") {
      has_serialized = true;
      // Undecodable Base32 is an error even without `strict`, unlike decoded bytes that then fail
      // to load.
      if (!TOLVAx_strings::Base32Unescape(value, &serialized)) {
        return util::InvalidArgumentErrorBuilder()
               << "Could not decode serialized_model from base32: " << ValueForMessages(value);
      }
    } else if (key == "mode") {
      const absl::Status mode_set = SetMode(value);
      if (!mode_set.ok()) return mode_set;
      // SetMode decides which names are modes at all; this narrows them to the two that have a
      // method here.
      if (!IsInModes({PREPROC_TOKENIZE, PREPROC_ANNOTATE})) {
        return util::InvalidArgumentErrorBuilder() << "Unsupported mode: " << value;
      }
    } else if (key == "bpe_dropout") {
      // Only the syntax is checked here. The range is checked in UseModel, so a value of 2 passes
      // unnoticed when no model gets loaded.
      if (!absl::SimpleAtof(value, &bpe_dropout_)) {
        return util::InvalidArgumentErrorBuilder()
               << "Could not parse float value '" << value << "'";
      }
    } else if (key == "regularization_alpha") {
      if (!absl::SimpleAtof(value, &regularization_alpha_)) {
        return util::InvalidArgumentErrorBuilder()
               << "Could not parse float value '" << value << "'";
      }
    } else if (key == "regularization_l") {
      if (!absl::SimpleAtoi(value, &regularization_l_)) {
        return util::InvalidArgumentErrorBuilder() << "Could not parse int value '" << value << "'";
      }
    } else if (key == "strict") {
      // The flag is used after the loop, so its place among the options does not matter.
      if (!absl::SimpleAtob(value, &strict_)) {
        return util::InvalidArgumentErrorBuilder() << "Could not parse boolean '" << value << "'";
      }
    } else {
      return util::InvalidArgumentErrorBuilder() << "Unknown option '" << key << "'";
    }
  }

  if (has_path && has_serialized) {
    return util::InvalidArgumentErrorBuilder()
           << "Model path and serialized model need to be defined exclusively.";
  }
  if ((has_path || has_serialized) && !shared.empty()) {
    return util::InvalidArgumentErrorBuilder()
           << "A shared model and a model path or serialized model need to be defined "
              "exclusively.";
  }
  std::shared_ptr<const sentencepiece::SentencePieceProcessor> processor;
  if (!shared.empty()) {
    // A model its writer loaded for every component built from its spec.
    processor =
        nlp_pomar::mobile::FindLiveSharedModelByText<sentencepiece::SentencePieceProcessor>(shared);
    // A handle that finds nothing fails regardless of `strict`; there is no pass-through fallback
    // for shared models.
    if (processor == nullptr) {
      return util::InvalidArgumentErrorBuilder()
             << "No loaded SentencePiece model is shared as " << TOLVAx_strings::LogExcerpt(shared);
    }
    // Moved only now, because the lookup and the error message above still read it.
    model_ = std::move(shared);
    model_is_shared_ = true;
    return UseModel(std::move(processor));
  }
  // Has to be set before loading, since ModelForMessages uses it to decide whether model_ may be
  // printed.
  model_is_path_ = has_path;
  model_ = has_path ? std::move(path) : std::move(serialized);

  // Covers both no model option at all and one with an empty value.
  if (model_.empty()) {
    if (strict_) {
      return util::InvalidArgumentErrorBuilder()
             << "This component requires a loadable sentence piecemodel.";
    }
    LOG(INFO) << "No piecemodel has been specified. Making this a pass-through component.";
    return absl::OkStatus();
  }
  // Only paths are tested, as the bytes of a serialized model are not a configuration string.
  if (model_is_path_ && IsUnsatisfiedVariable(model_)) {
    if (strict_) {
      return util::InvalidArgumentErrorBuilder()
             << "This component requires a loadable SPM but SPM file has an unsatisfied "
                "variable: '"
             << model_ << "'. ";
    }
    LOG(WARNING) << "Unsatisfied variable in SPM file: '" << model_
                 << "'. This component has no SPM. Making this a pass-through component.";
    return absl::OkStatus();
  }

  // Loaded into a local, so a failed load never shows up in processor_.
  auto loaded_processor = std::make_unique<sentencepiece::SentencePieceProcessor>();
  const absl::Status loaded = model_is_path_ ? loaded_processor->Load(model_)
                                             : loaded_processor->LoadFromSerializedProto(model_);
  if (!loaded.ok()) {
    const std::string message =
        absl::StrCat("Could not load `", ModelForMessages(), "', status: ", loaded.message());
    if (strict_) return util::InvalidArgumentErrorBuilder() << message;
    LOG(ERROR) << message;
    // model_ keeps its value, so a later strict call can still name the model that did not load.
    return absl::OkStatus();
  }
  return UseModel(std::move(loaded_processor));
}

absl::Status PreprocSentencePieceModel::UseModel(
    std::shared_ptr<const sentencepiece::SentencePieceProcessor> processor) {
  const sentencepiece::TrainerSpec::ModelType model_type =
      processor->model_proto().trainer_spec().model_type();
  // SamplingFor reads this flag later to decide whether the dropout rate applies.
  is_bpe_ = model_type == sentencepiece::TrainerSpec::BPE;

  // Negating the in-range test also rejects NaN, which compares false with both bounds and which
  // SimpleAtof can parse.
  if (!(bpe_dropout_ >= 0 && bpe_dropout_ <= 1)) {
    return util::InvalidArgumentErrorBuilder() << "BPE Dropout rate must be in range [0, 1].";
  }
  // The rate keeps its value but has no effect, because SamplingFor looks at it only for BPE
  // models.
  if (bpe_dropout_ > 0 && !is_bpe_) {
    LOG(WARNING) << "BPE Dropout rate was specified for a non-BPE model. This parameter is being "
                    "ignored.";
  }
  // A regularization_l of -1 passes and 0 does not.
  if (!(regularization_alpha_ >= 0 && regularization_alpha_ <= 1) || regularization_l_ == 0) {
    return util::InvalidArgumentErrorBuilder()
           << "regularization_alpha must be in range [0, 1]. regularization_l must be >= 1, or "
              "negative to indicate infinity.";
  }
  if ((regularization_alpha_ > 0 || regularization_l_ != 1) &&
      model_type != sentencepiece::TrainerSpec::UNIGRAM) {
    LOG(WARNING) << "Regularization was configured for a non-unigram model which does not "
                    "support regularization. These parameters are being ignored.";
    // Back to the neutral pair, so a BPE model with regularization_alpha 0.1 and no dropout is
    // encoded deterministically.
    regularization_alpha_ = 0;
    regularization_l_ = 1;
  }
  // The last step on purpose: after any failed check above, has_model() stays false.
  processor_ = std::move(processor);
  return absl::OkStatus();
}

absl::Status PreprocSentencePieceModel::ModellessCall(const ExtendedPreprocOptions& options) const {
  // This is the strict mode of the single call, separate from strict_, which acts during
  // Initialize. A component set up as pass-through can therefore still fail here.
  if (!options.strict_mode) return absl::OkStatus();
  return util::InvalidArgumentErrorBuilder()
         << "This component operates in strict mode but has no model. Check the model file '"
         << ModelForMessages() << "'";
}

PreprocSentencePieceModel::SamplingParameters PreprocSentencePieceModel::SamplingFor(
    const ExtendedPreprocOptions& options) const {
  SamplingParameters sampling;
  // The untouched defaults, alpha 0 and size 1, lead GenerateAlignedSPM to the plain encoding.
  if (options.inference_mode || options.apply_operation) return sampling;
  sampling.alpha = regularization_alpha_;
  sampling.nbest_size = regularization_l_;
  // BPE dropout: each merge is skipped with the dropout rate, which the
  // BPE sampling takes as its alpha.
  if (is_bpe_ && bpe_dropout_ > 0) sampling.alpha = bpe_dropout_;
  return sampling;
}

// Segments are edited in place one after another. An error stops the loop and leaves the segments
// handled so far changed.
absl::Status PreprocSentencePieceModel::Tokenize(
    const ExtendedPreprocOptions& options, const std::vector<TokenizableSegment*>& segments) const {
  if (processor_ == nullptr) return ModellessCall(options);
  const SamplingParameters sampling = SamplingFor(options);
  for (TokenizableSegment* segment : segments) {
    std::vector<std::string> tokens;
    tokens.reserve(segment->tokens_size());
    for (int i = 0; i < segment->tokens_size(); ++i) tokens.emplace_back(segment->raw(i));
    sentencepiece::SentencePieceText spt;
    absl::StatusOr<PieceLists> pieces =
        GenerateAlignedSPM(tokens, *processor_, sampling.alpha, sampling.nbest_size, &spt);
    if (!pieces.ok()) return pieces.status();

    // Backwards, because a split or deletion shifts the tokens behind it. With two pieces for
    // token 0 and one for token 1, going forwards would find token 0's second piece at index 1.
    for (int i = segment->tokens_size() - 1; i >= 0; --i) {
      if ((*pieces)[i].empty()) {
        segment->DeleteSubrange(i, 1);
      } else {
        segment->SplitToken(i, (*pieces)[i]);
      }
    }
    // The annotation loop uses one index for both tokens and pieces, which holds only if the edits
    // produced exactly one token per piece.
    if (segment->tokens_size() != spt.pieces_size()) {
      return util::InternalErrorBuilder()
             << "Number of tokens and pieces do not match after tokenization.";
    }
    for (int j = 0; j < spt.pieces_size(); ++j) {
      TokenAnnotation* bytes = segment->AddTokenAnnotation(j, TokenAnnotation::BEGIN_AND_END_BYTES);
      // Readers find begin and end by position, so the list must hold just these two values in
      // this order.
      bytes->clear_label();
      bytes->add_label()->set_value(static_cast<int32_t>(spt.pieces(j).begin()));
      bytes->add_label()->set_value(static_cast<int32_t>(spt.pieces(j).end()));
    }
  }
  return absl::OkStatus();
}

// Edits surfaces and never adds or drops a token, which keeps the run indices valid throughout. On
// an error, runs already processed keep their new surfaces.
absl::Status PreprocSentencePieceModel::Annotate(
    const ExtendedPreprocOptions& options, const std::vector<AnnotatableSegment*>& segments) const {
  if (processor_ == nullptr) return ModellessCall(options);
  const SamplingParameters sampling = SamplingFor(options);
  for (AnnotatableSegment* segment : segments) {
    VLOG(1) << PreprocUtilities::GetSurfaceText(*segment);
    // Runs [begin, end) of tokens that are not meta tokens.
    std::vector<std::pair<int, int>> runs;
    // There is no increment in the header because both branches advance i. Tokens a, meta, b, c
    // give the runs [0, 1) and [2, 4).
    for (int i = 0; i < segment->tokens_size();) {
      if (PreprocUtilities::IsMetaToken(segment->tokens(i))) {
        ++i;
        continue;
      }
      const int begin = i;
      while (i < segment->tokens_size() && !PreprocUtilities::IsMetaToken(segment->tokens(i))) ++i;
      runs.emplace_back(begin, i);
    }
    if (VLOG_IS_ON(1)) {
      std::string boundaries;
      for (const auto& [begin, end] : runs)
        absl::StrAppend(&boundaries, " [", begin, ", ", end, ")");
      VLOG(1) << "boundaries: " << boundaries;
    }

    // Each run is encoded separately, so no piece can span a meta token.
    for (const auto& [begin, end] : runs) {
      std::vector<std::string> surfaces;
      surfaces.reserve(end - begin);
      for (int i = begin; i < end; ++i) surfaces.push_back(segment->surface(i));
      sentencepiece::SentencePieceText spt;
      absl::StatusOr<PieceLists> pieces =
          GenerateAlignedSPM(surfaces, *processor_, sampling.alpha, sampling.nbest_size, &spt);
      if (!pieces.ok()) return pieces.status();
      for (int i = begin; i < end; ++i) {
        // The lists count from the start of the run, not of the segment.
        const std::vector<std::string>& token_pieces = (*pieces)[i - begin];
        // Without pieces the surface is removed instead of being set to an empty string.
        if (token_pieces.empty()) {
          segment->RemoveTokenSurface(i);
        } else {
          segment->ReplaceTokenSurface(i, absl::StrJoin(token_pieces, " "));
        }
      }
    }
    VLOG(1) << PreprocUtilities::GetSurfaceText(*segment);
    VLOG(1) << segment->segment()->ShortDebugString();
  }
  return absl::OkStatus();
}

REGISTER_NLP_COMPONENT(PreprocComponent, PreprocSentencePieceModel);

}  // namespace nlp
