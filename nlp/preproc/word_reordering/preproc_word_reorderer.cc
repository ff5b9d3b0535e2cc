/*
 * Turns the token order chosen by a model into one annotation per ordered token. Initialize reads
 * the options, obtains the model from the shared factory or from one of its own, and keeps a bare
 * pointer to it. Annotate asks the model for an order for each segment that is not blank, checks
 * it and writes the inverse. The first bad order ends the call with an error, and segments handled
 * before it keep their annotations.
 */
#include "nlp/preproc/word_reordering/preproc_word_reorderer.h"

#include <string>

#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "nlp/components/component_utilities.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "util/status/status_builder.h"

namespace nlp {

PreprocWordReorderer::PreprocWordReorderer() { SetMode(PREPROC_ANNOTATE); }

PreprocWordReorderer::~PreprocWordReorderer() = default;

absl::Status PreprocWordReorderer::Initialize(absl::string_view options) {
  SetMode(PREPROC_ANNOTATE);
  // Cleared before the factory that may own the model goes away, so the pointer does not dangle.
  // If a later step fails, it stays null and Annotate answers FailedPrecondition.
  reorderer_ = nullptr;
  factory_.reset();

  absl::StatusOr<ComponentOptionList> parsed = ComponentUtilities::ParseOptions(options, ':');
  if (!parsed.ok()) return util::InvalidArgumentErrorBuilder() << parsed.status().message();
  std::string spec;
  bool use_singleton_factory = true;
  for (const auto& [key, value] : *parsed) {
    if (key == "spec") {
      spec = value;
    } else if (key == "use_singleton_factory") {
      if (!absl::SimpleAtob(value, &use_singleton_factory)) {
        return util::InvalidArgumentErrorBuilder()
               << "Could not parse use_singleton_factory value '" << value << "'";
      }
    } else if (key == "nbest") {
      continue;
    } else {
      return util::InvalidArgumentErrorBuilder() << "Unknown option \"" << key << "\"";
    }
  }

  WordReorderingFactory* factory = nullptr;
  if (use_singleton_factory) {
    VLOG(1) << "Using singleton WordReorderingFactory";
    factory = WordReorderingFactory::GetSingletonFactory();
  } else {
    VLOG(1) << "Using owned WordReorderingFactory";
    factory_ = std::make_unique<WordReorderingFactory>();
    factory = factory_.get();
  }
  // A missing spec is not checked earlier: it arrives here as an empty string, and the factory's
  // refusal is reported. The returned model belongs to the factory, which is why an owned one is
  // kept in factory_.
  absl::StatusOr<WordReordering*> model = factory->CreateComponent(spec);
  if (!model.ok()) {
    return util::InvalidArgumentErrorBuilder() << "No reordering model for the spec: "
                                               << model.status().message();
  }
  reorderer_ = *model;
  return absl::OkStatus();
}

absl::Status PreprocWordReorderer::Annotate(
    const ExtendedPreprocOptions& options,
    const std::vector<AnnotatableSegment*>& segments) const {
  if (reorderer_ == nullptr) {
    return util::FailedPreconditionErrorBuilder() << "The word reorderer has no model";
  }
  for (AnnotatableSegment* segment : segments) {
    const std::string text = PreprocUtilities::GetTokenizedText(*segment);
    // Blank segments are passed over before the model is asked, so they get no annotations and
    // cannot fail.
    if (absl::StripAsciiWhitespace(text).empty()) continue;
    std::vector<std::vector<int>> orders;
    std::vector<double> scores;
    reorderer_->Reorder(1, segment, &orders, &scores);
    if (orders.empty()) {
      return util::InternalErrorBuilder() << "The reordering model gave no order";
    }
    const std::vector<int>& order = orders[0];
    const int n = static_cast<int>(order.size());
    // An order shorter than the segment is accepted: with {1, 0} for three tokens, the third gets
    // no annotation.
    if (n > segment->tokens_size()) {
      return util::InternalErrorBuilder() << "The reordering model ordered " << n
                                          << " tokens of " << segment->tokens_size();
    }
    // Entry t: the output position of source token t.
    std::vector<int> positions(n, -1);
    for (int i = 0; i < n; ++i) {
      // The range is tested first because the entry then serves as an index. With n entries, all
      // within 0 to n-1 and none repeated, the order is a permutation. {0, 0, 1} fails at its
      // second 0, {0, 1, 3} at the 3.
      if (order[i] < 0 || order[i] >= n || positions[order[i]] != -1) {
        return util::InternalErrorBuilder() << "The reordering model gave no permutation";
      }
      // Inverts the order: {2, 0, 1} puts token 2 first, so the positions become {1, 2, 0}.
      positions[order[i]] = i;
    }
    // A separate loop, so that a segment with a bad order is left without partial annotations.
    for (int j = 0; j < n; ++j) {
      segment->AddTokenAnnotation(j, TokenAnnotation::REORDERING)
          ->add_label()
          ->set_value(positions[j]);
    }
  }
  return absl::OkStatus();
}

REGISTER_NLP_COMPONENT(PreprocComponent, PreprocWordReorderer);

}  // namespace nlp
