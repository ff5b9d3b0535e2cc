/*
 * Turns a plain list of tokens into the segment a derived model's Reorder expects, and hands back
 * its one order and text.
 */
#include "nlp/preproc/word_reordering/word_reordering.h"

#include "nlp/preproc/segments/segment.pb.h"
#include "util/status/status_builder.h"

DEFINE_NLP_COMPONENT_REGISTRAR_GROUP(nlp::WordReordering, "WordReordering");

namespace nlp {

WordReordering::~WordReordering() = default;

absl::Status WordReordering::Initialize(absl::string_view options) { return absl::OkStatus(); }

std::string WordReordering::GetShortName() const {
  return spec_ == nullptr ? "" : spec_->GetShortName();
}

absl::StatusOr<std::string> WordReordering::ReorderTokens(absl::Span<const std::string> tokens,
                                                          std::vector<int>* order) const {
  Segment segment;
  // Both wrappers share this one segment: the text set through the first is what the model reads
  // through the second.
  TokenizableSegment tokenizable(&segment);
  const std::vector<absl::string_view> texts(tokens.begin(), tokens.end());
  tokenizable.SetText(texts, "");
  AnnotatableSegment annotatable(&segment);
  std::vector<std::vector<int>> orders;
  std::vector<double> scores;
  std::string text = Reorder(1, &annotatable, &orders, &scores);
  // This must come before orders[0], which an empty result would not have; on failure the caller's
  // order keeps its old contents.
  if (orders.size() != 1) {
    return util::InternalErrorBuilder()
           << "The reordering model gave " << orders.size() << " orders for one segment";
  }
  if (order != nullptr) *order = orders[0];
  return text;
}

}  // namespace nlp
