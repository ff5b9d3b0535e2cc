/*
 * Implements the shared item loop and the simple base functions built on it.
 * MultiItemFunction::Apply calls the virtual ApplyOnItem for each item and gathers the results
 * through AppendItems; StringModifyFunction narrows that further to a virtual Modify on the text.
 */
#include "nlp/quend/pipeline/function.h"

#include <string>
#include <utility>

#include "absl/strings/str_cat.h"
#include "util/status/status_macros.h"

namespace nlp_quend {
namespace pipeline {

void AppendItems(IOMessage* from, IOMessage* to) {
  to->mutable_items()->Reserve(to->items_size() + from->items_size());
  for (IOMessage::Item& item : *from->mutable_items()) {
    *to->add_items() = std::move(item);
  }
  // Drops the moved-from items, which would otherwise remain as hollow entries.
  from->clear_items();
}

absl::StatusOr<IOMessage> MultiItemFunction::Apply(const IOMessage& input) const {
  IOMessage output;
  const int limit = init_params_.top_k();
  for (const IOMessage::Item& item : input.items()) {
    ASSIGN_OR_RETURN(IOMessage result, ApplyOnItem(item));
    AppendItems(&result, &output);
    // With a limit of 0 or less this holds after the first item, even if it yielded nothing.
    if (output.items_size() >= limit) break;
  }
  return output;
}

absl::StatusOr<IOMessage> DefaultPerItemFunction::ApplyOnItem(const IOMessage::Item& item) const {
  IOMessage output;
  output.add_items()->set_str(absl::StrCat(item.str(), ".", name_));
  return output;
}

absl::StatusOr<IOMessage> StringModifyFunction::ApplyOnItem(const IOMessage::Item& item) const {
  ASSIGN_OR_RETURN(std::string text, Modify(item.str()));
  IOMessage output;
  IOMessage::Item* modified = output.add_items();
  modified->set_str(std::move(text));
  modified->set_score(item.score());
  return output;
}

absl::Status ConstBoolFunction::Load() {
  // GetValue is virtual and so cannot be asked in the base constructor. Each Load adds an item, so
  // a second call would make the answer two items long.
  output_.add_items()->set_bool_value(GetValue());
  return absl::OkStatus();
}

absl::StatusOr<IOMessage> ConstBoolFunction::Apply(const IOMessage& /*input*/) const {
  return output_;
}

}  // namespace pipeline
}  // namespace nlp_quend
