/*
 * Runs child functions in sequence, as alternatives, by condition or over the parts of an item.
 * Pipe and cascade work on the whole message; switch and for-each handle one item at a time and
 * leave the loop and its top_k limit to MultiItemFunction::Apply. Child results are moved where
 * possible, and the first failing status ends the call.
 */
#include "nlp/quend/pipeline/composite_function.h"

#include <utility>

#include "absl/status/status.h"
#include "absl/strings/str_format.h"
#include "util/status/status_macros.h"

namespace nlp_quend {
namespace pipeline {
namespace {

IOMessage SingleItemMessage(const IOMessage::Item& item) {
  IOMessage message;
  *message.add_items() = item;
  return message;
}

}  // namespace

absl::StatusOr<IOMessage> PipeFunction::Apply(const IOMessage& input) const {
  IOMessage current = input;
  for (const std::shared_ptr<Function>& function : functions_) {
    ASSIGN_OR_RETURN(current, function->Apply(current));
  }
  return current;
}

absl::StatusOr<IOMessage> CascadeFunction::Apply(const IOMessage& input) const {
  IOMessage output;
  for (const std::shared_ptr<Function>& function : functions_) {
    ASSIGN_OR_RETURN(IOMessage result, function->Apply(input));
    AppendItems(&result, &output);
    if (output.items_size() > 0) break;
  }
  return output;
}

absl::StatusOr<IOMessage> SwitchFunction::ApplyOnItem(const IOMessage::Item& item) const {
  IOMessage single = SingleItemMessage(item);
  // Tested before any child runs, since the indexing below has no bounds check of its own.
  if (functions_.size() != 2 && functions_.size() != 3) return single;
  ASSIGN_OR_RETURN(const IOMessage condition, functions_[0]->Apply(single));
  if (condition.items().empty()) return single;
  // Only the first item of the condition's answer decides; further ones are ignored.
  if (condition.items(0).bool_value()) return functions_[1]->Apply(single);
  if (functions_.size() == 3) return functions_[2]->Apply(single);
  return single;
}

absl::StatusOr<IOMessage> ForEachFunction::ApplyOnItem(const IOMessage::Item& item) const {
  // The child count comes from a graph file.
  if (functions_.size() != 3) {
    return absl::InvalidArgumentError(absl::StrFormat(
        "FOREACH needs 3 functions (splitter, mapper, joiner), got %d.", functions_.size()));
  }
  ASSIGN_OR_RETURN(const IOMessage parts, functions_[0]->Apply(SingleItemMessage(item)));
  IOMessage joined;
  for (const IOMessage::Item& part : parts.items()) {
    ASSIGN_OR_RETURN(IOMessage mapped, functions_[1]->Apply(SingleItemMessage(part)));
    // Swapping moves the mapped items without a copy. A part that maps to nothing still adds an
    // empty item, so positions match the parts.
    joined.add_items()->mutable_sub_items()->Swap(mapped.mutable_items());
  }
  return functions_[2]->Apply(joined);
}

}  // namespace pipeline
}  // namespace nlp_quend
