// ExtendedPreprocessor: a chain of pre-processing components built once
// from a component-spec list, run over a text by a todo of short names.
//
//   nlp::ExtendedPreprocessor epp(
//       "PreprocLowercaser/lc:activate_languages=,PreprocAddPeriod/add_period30:mode=annotate",
//       "", "", "", /*use_shared_factory=*/false, false);
//   RETURN_IF_ERROR(epp.status());
//   std::vector<nlp::Segment> segments;
//   RETURN_IF_ERROR(epp.PreprocessUsingText(options, "lc:add_period30", text, &segments));
//
// A run turns the text into segments (cut at the options' segment
// delimiters, tokens at the token delimiters) and runs the todo's
// components in split, tokenize, annotate order: split components first,
// then tokenizers, then annotators; arbitrary components run in the phase
// in force at their place. Every component of a run gets a copy of the
// options holding the todo under "preproc_todo" (unless the caller set one)
// and a weak reference to this preprocessor's factory, over which a
// component may build a nested preprocessor.
//
// Spec lists come from packages: a spec whose component cannot be created
// makes the preprocessor unusable, and status() and every run return that
// failure. Runs are const and may overlap on several threads.
#ifndef TOLVA_NLP_PREPROC_PIPELINE_EXTENDED_PREPROCESSOR_H_
#define TOLVA_NLP_PREPROC_PIPELINE_EXTENDED_PREPROCESSOR_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"
#include "nlp/preproc/pipeline/extended_preproc_options.h"
#include "nlp/preproc/pipeline/preproc_component.h"
#include "nlp/preproc/segments/segment.pb.h"

namespace nlp {

class PreprocComponentFactory;

struct ExtendedPreprocSpec {
  // The comma-separated component specs.
  std::string preproc_spec;
  // Carried along for callers that pass them; nothing reads them.
  std::string spec2;
  std::string spec3;
  std::string spec4;
  // A factory whose components to use instead of creating any; then
  // `preproc_spec` must be empty.
  std::weak_ptr<PreprocComponentFactory> factory;
  // Carried along; nothing reads it.
  bool flag = false;
};

class ExtendedPreprocessor {
 public:
  // Builds from `preproc_spec` without a prepopulated factory.
  ExtendedPreprocessor(absl::string_view preproc_spec, absl::string_view spec2,
                       absl::string_view spec3, absl::string_view spec4, bool use_shared_factory,
                       bool flag);
  // Components come from `spec.factory` when it still exists (a non-empty
  // spec list with it is a programming error and fatal), otherwise they are
  // created from `spec.preproc_spec` in the process-wide shared factory
  // (`use_shared_factory`) or a factory of this preprocessor's own.
  ExtendedPreprocessor(const ExtendedPreprocSpec& spec, bool use_shared_factory);

  ExtendedPreprocessor(const ExtendedPreprocessor&) = delete;
  ExtendedPreprocessor& operator=(const ExtendedPreprocessor&) = delete;

  // OK, or why a component could not be created; then every run fails
  // with it.
  const absl::Status& status() const { return status_; }

  // Replaces `*segments` by the segments made from `text`, then runs
  // `todo` over them. With `continues_word`, it gets one flag per segment:
  // whether a split component cut it from the segment before inside a word
  // (SplittableSegment::ContinuesWord).
  absl::Status PreprocessUsingText(const ExtendedPreprocOptions& options, absl::string_view todo,
                                   absl::string_view text, std::vector<Segment>* segments,
                                   std::vector<bool>* continues_word = nullptr) const;
  // Runs `todo` (short names joined by ':') over the caller's segments. A
  // failure leaves the segments as far as the run got.
  absl::Status PreprocessUsingSegments(const ExtendedPreprocOptions& options,
                                       absl::string_view todo,
                                       std::vector<Segment>* segments) const;

  // The todo without the items whose component runs in `mode` (arbitrary
  // components stay unless `mode` is arbitrary); items naming no component
  // are dropped with an error log.
  std::string GetReducedTodoString(absl::string_view todo, PreprocComponentProcessMode mode) const;
  // The todo without the items named by `operations` (':'-separated; an
  // item containing ".*" is an RE2 pattern that must match a whole item).
  static std::string GetReducedTodoString(absl::string_view todo, absl::string_view operations);

  // Timing statistics are not collected: these do nothing.
  void UpdateTimes(absl::string_view component, absl::Duration duration) const {}
  void ExtractAndResetTimeStatistics(std::map<std::string, absl::Duration>* out) const {}
  // Adds every component's counters to `*out` and clears them.
  void ExtractAndClearCounters(PreprocComponent::Counters* out) const;

  // The factory that holds the components.
  const std::shared_ptr<PreprocComponentFactory>& factory() const { return factory_; }

 private:
  absl::Status Run(const ExtendedPreprocOptions& options, absl::string_view todo,
                   std::vector<Segment>* segments, std::vector<bool>* continues_word) const;

  std::shared_ptr<PreprocComponentFactory> factory_;
  absl::Status status_;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_PIPELINE_EXTENDED_PREPROCESSOR_H_
