/*
 * Implements a test model whose answers are set entirely by its options. Initialize parses them
 * into order_, identity_ and copies_, and Reorder then only reads these.
 */
#include "nlp/preproc/word_reordering/word_reordering_testing.h"

#include "absl/strings/numbers.h"
#include "absl/strings/str_split.h"
#include "nlp/components/component_utilities.h"

namespace nlp {

std::atomic<int> FixedOrderReordering::initializations{0};

absl::Status FixedOrderReordering::Initialize(absl::string_view options) {
  // Counted before parsing, so failed initialisations show up too; the sharing tests rely on this.
  ++initializations;
  absl::StatusOr<ComponentOptionList> parsed = ComponentUtilities::ParseOptions(options, ':');
  if (!parsed.ok()) return parsed.status();
  for (const auto& [key, value] : *parsed) {
    if (key == "fail") return absl::InvalidArgumentError("fail");
    if (key == "orders" && !absl::SimpleAtoi(value, &copies_)) {
      return absl::InvalidArgumentError("orders");
    }
    if (key != "order") continue;
    // Any order option switches the identity off. Indices are appended, so "2,0,1" gives {2, 0, 1}
    // and a second order option would extend that list.
    identity_ = false;
    for (absl::string_view index : absl::StrSplit(value, ',')) {
      int i = 0;
      if (!absl::SimpleAtoi(index, &i)) return absl::InvalidArgumentError("order");
      order_.push_back(i);
    }
  }
  return absl::OkStatus();
}

std::string FixedOrderReordering::Reorder(int nbest, AnnotatableSegment* segment,
                                          std::vector<std::vector<int>>* orders,
                                          std::vector<double>* scores) const {
  std::vector<int> order = order_;
  if (identity_) {
    // The identity depends on the segment's length, so it is built per call: three tokens give {0,
    // 1, 2}.
    for (int i = 0; i < segment->tokens_size(); ++i) order.push_back(i);
  }
  // nbest plays no part: copies_ alone sets the count, and scores gets the same length to keep one
  // score per order.
  orders->assign(copies_, order);
  scores->assign(copies_, 0.0);
  std::string text;
  for (int i : order) {
    // Indices outside the segment are left out of the text but stay in orders: {0, 5} over "a",
    // "b" gives the text "a".
    if (i < 0 || i >= segment->tokens_size()) continue;
    if (!text.empty()) text += ' ';
    text += segment->tokens(i).raw();
  }
  return text;
}

// The tests' spec strings use this class name as the type, so renaming the class means changing
// them too.
REGISTER_NLP_COMPONENT(WordReordering, FixedOrderReordering);

}  // namespace nlp
