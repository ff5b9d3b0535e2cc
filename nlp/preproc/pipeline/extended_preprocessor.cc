#include "nlp/preproc/pipeline/extended_preprocessor.h"

#include <set>
#include <utility>

#include "absl/base/log_severity.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "nlp/components/component_utilities.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_segment.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "re2/re2.h"
#include "util/status/status_builder.h"

namespace nlp {
namespace {

// A spec for messages: data blocks (whole models) are shown by their place.
std::string EppSpecForMessages(absl::string_view spec) {
  // When the options cannot be parsed, only the component's name is shown, so no raw block ends up
  // in a message.
  absl::StatusOr<std::string> escaped = ComponentUtilities::BinEscapedSpec(spec);
  if (escaped.ok()) return *std::move(escaped);
  return ComponentUtilities::GetComponentName(spec, ':') + ":<malformed options>";
}

std::vector<absl::string_view> TodoItems(absl::string_view todo) {
  return absl::StrSplit(todo, ':', absl::SkipEmpty());
}

// Segments made from the pieces of the split phase, once per run, and
// whether each was cut from the one before it inside a word.
void FlushPendingPieces(const ExtendedPreprocOptions& options,
                        std::vector<SplittableSegment>* pending, std::vector<Segment>* segments,
                        std::vector<bool>* continues_word) {
  // Nothing is pending when no split component ran or the pieces were already turned into
  // segments. The segments and flags then stay as they are, so calling this before every later
  // component is harmless.
  if (pending->empty()) return;
  std::vector<Segment> rebuilt;
  continues_word->clear();
  for (const SplittableSegment& splittable : *pending) {
    for (auto it = splittable.begin(); it != splittable.end(); ++it) {
      // Segments are made anew from text alone, so tokens and annotations that the caller's
      // segments had before the split are not carried over. Each new segment gets exactly one
      // flag: two segments, the first cut into three pieces, give four segments and four flags.
      rebuilt.push_back(
          PreprocUtilities::ConvertTextToSegment(splittable.GetText(it), options.input_is_tokenized,
                                                 options.sanitize_input, options.token_delimiters));
      continues_word->push_back(splittable.ContinuesWord(it));
    }
  }
  *segments = std::move(rebuilt);
  pending->clear();
}

// Sets the token's surface to its rearranged surface. Most tokens carry no
// surface edit and are no meta or context token: theirs is their raw text.
void RearrangeSurface(Token* token) {
  for (const TokenAnnotation& annotation : token->annotation()) {
    switch (annotation.type()) {
      case TokenAnnotation::SURFACE_INSERTION_LEFT:
      case TokenAnnotation::SURFACE_INSERTION_RIGHT:
      case TokenAnnotation::SURFACE_ANNOTATION:
      case TokenAnnotation::SURFACE_REPLACEMENT:
      case TokenAnnotation::META_TOKEN:
      case TokenAnnotation::CONTEXT_TOKEN:
        // One such annotation is enough to decide, since the helper is given the whole token.
        token->set_surface(PreprocUtilities::GetRearrangedSurface(*token));
        return;
      default:
        break;
    }
  }
  // This replaces any surface a component set directly without leaving one of the annotations
  // above.
  token->set_surface(token->raw());
}

}  // namespace

ExtendedPreprocessor::ExtendedPreprocessor(absl::string_view preproc_spec, absl::string_view spec2,
                                           absl::string_view spec3, absl::string_view spec4,
                                           bool use_shared_factory, bool flag)
    : ExtendedPreprocessor(
          ExtendedPreprocSpec{std::string(preproc_spec), std::string(spec2), std::string(spec3),
                              std::string(spec4), std::weak_ptr<PreprocComponentFactory>(), flag},
          use_shared_factory) {}

ExtendedPreprocessor::ExtendedPreprocessor(const ExtendedPreprocSpec& epp_spec,
                                           bool use_shared_factory) {
  // A live prepopulated factory takes precedence and use_shared_factory is then ignored. Its
  // components exist already, so a spec list beside it is a caller's mistake and aborts. An empty
  // or expired pointer falls through to building from the spec.
  if (std::shared_ptr<PreprocComponentFactory> prepopulated = epp_spec.factory.lock()) {
    CHECK(epp_spec.preproc_spec.empty())
        << "Expected empty preproc_spec when using a prepopulated factory, but got: '"
        << EppSpecForMessages(epp_spec.preproc_spec) << "'";
    factory_ = std::move(prepopulated);
    return;
  }
  factory_ = use_shared_factory ? PreprocComponentFactory::GetSharedFactory()
                                : std::make_shared<PreprocComponentFactory>();

  absl::StatusOr<std::set<std::string>> specs =
      ComponentUtilities::GetComponentSpecs(epp_spec.preproc_spec);
  if (!specs.ok()) {
    // A constructor cannot return a status, so the error is stored for the preprocessing calls to
    // return.
    status_ = util::FailedPreconditionErrorBuilder().SetLogging(absl::LogSeverity::kError)
              << "Malformed preproc spec list: " << specs.status().message();
    return;
  }
  // A set, so components are created in the order of their spec texts.
  for (const std::string& spec : *specs) {
    absl::StatusOr<PreprocComponent*> component = factory_->CreateComponentWithStatus(spec);
    if (!component.ok()) {
      status_ = util::FailedPreconditionErrorBuilder().SetLogging(absl::LogSeverity::kError)
                << "Failed to create preproc component based on spec: " << EppSpecForMessages(spec)
                << ": " << component.status().message();
      // Stops at the first failure; components created before it remain in the factory.
      return;
    }
  }
}

absl::Status ExtendedPreprocessor::PreprocessUsingText(const ExtendedPreprocOptions& options,
                                                       absl::string_view todo,
                                                       absl::string_view text,
                                                       std::vector<Segment>* segments,
                                                       std::vector<bool>* continues_word) const {
  CHECK(segments != nullptr) << "segments != nullptr";
  if (!status_.ok()) return status_;
  // Empty segment delimiters mean the text is never cut, which is how split_into_segments=false is
  // carried out.
  PreprocUtilities::ConvertTextToSegments(
      text, segments, options.input_is_tokenized, options.sanitize_input, options.token_delimiters,
      options.split_into_segments ? absl::string_view(options.segment_delimiters)
                                  : absl::string_view());
  return Run(options, todo, segments, continues_word);
}

absl::Status ExtendedPreprocessor::PreprocessUsingSegments(const ExtendedPreprocOptions& options,
                                                           absl::string_view todo,
                                                           std::vector<Segment>* segments) const {
  CHECK(segments != nullptr) << "segments != nullptr";
  if (!status_.ok()) return status_;
  return Run(options, todo, segments, nullptr);
}

// An error returns at once and undoes nothing: the segments keep what earlier components did to
// them, and the final surface pass is skipped.
absl::Status ExtendedPreprocessor::Run(const ExtendedPreprocOptions& options,
                                       absl::string_view todo, std::vector<Segment>* segments,
                                       std::vector<bool>* continues_word) const {
  VLOG(1) << "Use in-memory service";
  const std::vector<absl::string_view> items = TodoItems(todo);

  ExtendedPreprocOptions run_options = options;
  std::string& preproc_todo = run_options.options[ExtendedPreprocOptions::kPreprocTodo];
  if (preproc_todo.empty()) preproc_todo = std::string(todo);
  run_options.component_factory = factory_;

  std::vector<SplittableSegment> pending;
  std::vector<bool> cut_inside_word;
  PreprocComponentProcessMode phase = PREPROC_SPLIT;
  for (size_t i = 0; i < items.size(); ++i) {
    const PreprocComponent* component = factory_->GetComponent(items[i]);
    // Names are looked up as the run goes along, so earlier items have already run when an unknown
    // one is met.
    if (component == nullptr) {
      return util::AbortedErrorBuilder() << "Could not find preproc operator '" << items[i]
                                         << "'. List of available operators: "
                                         << absl::StrJoin(factory_->GetShortNames(), ", ");
    }
    const PreprocComponentProcessMode mode = component->GetMode();
    if (mode != PREPROC_ARBITRARY) {
      // The comparison needs the mode values to rise in the order split, tokenize, annotate. A
      // split component after a tokenize one fails here, because the text pieces it works on are
      // already segments.
      if (i > 0 && mode < phase) {
        return util::FailedPreconditionErrorBuilder().SetLogging(absl::LogSeverity::kError)
               << "Wrong order of components in: " << todo << " for component "
               << component->GetName();
      }
      phase = mode;
    }
    // An arbitrary component borrows the phase but does not advance it.
    const PreprocComponentProcessMode effective = mode == PREPROC_ARBITRARY ? phase : mode;

    switch (effective) {
      case PREPROC_SPLIT: {
        // Filled by the first split component only; the following ones cut the pieces it left
        // further.
        if (pending.empty()) {
          pending.reserve(segments->size());
          for (const Segment& segment : *segments) {
            pending.emplace_back(PreprocUtilities::GetRawText(segment));
          }
        }
        for (SplittableSegment& splittable : pending) {
          const absl::Status split = component->Split(run_options, &splittable);
          if (!split.ok()) return util::StatusBuilder(split);
        }
        break;
      }
      case PREPROC_TOKENIZE: {
        // The pieces must become segments before the views are made, or the component would see
        // the text as it was before the split.
        FlushPendingPieces(options, &pending, segments, &cut_inside_word);
        std::vector<TokenizableSegment> views;
        // The reserve is needed for correctness: `pointers` holds addresses of elements of
        // `views`, and a reallocation while adding would leave them dangling.
        views.reserve(segments->size());
        std::vector<TokenizableSegment*> pointers;
        pointers.reserve(segments->size());
        for (Segment& segment : *segments) {
          views.emplace_back(&segment);
          pointers.push_back(&views.back());
        }
        const absl::Status tokenized = component->Tokenize(run_options, pointers);
        if (!tokenized.ok()) return util::StatusBuilder(tokenized);
        break;
      }
      case PREPROC_ANNOTATE: {
        FlushPendingPieces(options, &pending, segments, &cut_inside_word);
        std::vector<AnnotatableSegment> views;
        // Reserved for the same reason as in the tokenize case, since the addresses of the views
        // are handed out.
        views.reserve(segments->size());
        std::vector<AnnotatableSegment*> pointers;
        pointers.reserve(segments->size());
        for (Segment& segment : *segments) {
          views.emplace_back(&segment);
          pointers.push_back(&views.back());
        }
        const absl::Status annotated = component->Annotate(run_options, pointers);
        if (!annotated.ok()) return util::StatusBuilder(annotated);
        break;
      }
      // Arbitrary mode does not arrive here, as it was replaced by the phase above.
      default:
        return util::InvalidArgumentErrorBuilder()
               << "Unknown processing mode: " << PreprocComponentProcessModeName(effective);
    }
  }

  FlushPendingPieces(options, &pending, segments, &cut_inside_word);
  for (Segment& segment : *segments) {
    for (Token& token : *segment.mutable_token()) RearrangeSurface(&token);
  }
  if (continues_word != nullptr) {
    // Without a split every segment starts where its text does.
    cut_inside_word.resize(segments->size(), false);
    *continues_word = std::move(cut_inside_word);
  }
  return absl::OkStatus();
}

// Unlike a run, which fails on an unknown name, this logs the name and leaves it out. Arbitrary
// components are compared by their own mode, not by the phase they would run in.
std::string ExtendedPreprocessor::GetReducedTodoString(absl::string_view todo,
                                                       PreprocComponentProcessMode mode) const {
  std::vector<absl::string_view> kept;
  for (const absl::string_view item : TodoItems(todo)) {
    const PreprocComponent* component = factory_->GetComponent(item);
    if (component == nullptr) {
      LOG(ERROR) << "Ignoring undefined extended preprocessor operation '" << item << "'";
      continue;
    }
    if (component->GetMode() != mode) kept.push_back(item);
  }
  return absl::StrJoin(kept, ":");
}

// Works on names alone and needs no factory, so unknown items are kept. An operation containing
// ".*" is a regular expression and any other is an exact name: "lc:tok:tag_a:tag_b" reduced by
// "lc:tag_.*" gives "tok".
std::string ExtendedPreprocessor::GetReducedTodoString(absl::string_view todo,
                                                       absl::string_view operations) {
  std::set<absl::string_view> names;
  // Held by pointer because RE2 objects can be neither copied nor moved.
  std::vector<std::unique_ptr<RE2>> patterns;
  for (const absl::string_view operation : TodoItems(operations)) {
    if (absl::StrContains(operation, ".*")) {
      VLOG(1) << "Found operation: '" << operation << "'";
      patterns.push_back(
          std::make_unique<RE2>(re2::StringPiece(operation.data(), operation.size())));
    } else {
      names.insert(operation);
    }
  }
  std::vector<absl::string_view> kept;
  for (const absl::string_view item : TodoItems(todo)) {
    if (names.contains(item)) continue;
    bool matched = false;
    for (const auto& pattern : patterns) {
      // The pattern must cover the whole item, so "tag_.*" does not remove "my_tag_a". An invalid
      // pattern matches nothing.
      if (RE2::FullMatch(re2::StringPiece(item.data(), item.size()), *pattern)) {
        matched = true;
        break;
      }
    }
    if (!matched) kept.push_back(item);
  }
  return absl::StrJoin(kept, ":");
}

// Const although it clears, because the counters are reached through the factory. Preprocessors
// using the same factory therefore take counts from the same place.
void ExtendedPreprocessor::ExtractAndClearCounters(PreprocComponent::Counters* out) const {
  factory_->ExtractAndClearCounters(out);
}

}  // namespace nlp
