/*
 * Makes a sort-reordering model from a component's option string and passes segments to it.
 * Initialize picks out the recognised options, hands them to SortReordering::Create and keeps the
 * result; Reorder turns a segment into its token vector and lets the model fill the caller's
 * outputs.
 */
#include "nlp/preproc/word_reordering/mobile_sort_reordering.h"

#include <utility>

#include "absl/log/log.h"
#include "nlp/components/component_utilities.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "util/status/status_builder.h"

namespace nlp {

MobileSortReordering::MobileSortReordering() = default;

MobileSortReordering::~MobileSortReordering() = default;

absl::Status MobileSortReordering::Initialize(absl::string_view options) {
  // Dropping the old model first means that a failed second Initialize leaves the object
  // uninitialised, not serving the earlier model.
  sort_reordering_.reset();
  ComponentOptionList parsed;
  const absl::Status parsed_status = ComponentUtilities::ParseOptionsString(options, &parsed);
  if (!parsed_status.ok()) return util::InvalidArgumentErrorBuilder() << parsed_status.message();
  // If the parsed list repeats a key, the later value wins.
  std::string address, size;
  for (const auto& [key, value] : parsed) {
    if (key == "model_data_address") {
      address = value;
    } else if (key == "model_data_size") {
      size = value;
    } else if (key == "model_file") {
      // An empty model_file is tolerated and ignored; only a value is refused.
      if (!value.empty()) {
        return util::InvalidArgumentErrorBuilder() << "model_file option not supported on mobile";
      }
    } else {
      return util::InvalidArgumentErrorBuilder() << "Unknown option '" << key << "'";
    }
  }
  std::vector<std::pair<std::string, std::string>> model_options;
  // Empty values are left out, so Create sees them as absent and reports what is missing in its
  // own words.
  if (!address.empty()) model_options.emplace_back("model_data_address", address);
  if (!size.empty()) model_options.emplace_back("model_data_size", size);
  absl::StatusOr<std::unique_ptr<nlp_pomar::mobile::SortReordering>> created =
      nlp_pomar::mobile::SortReordering::Create(model_options);
  if (!created.ok()) return created.status();
  sort_reordering_ = *std::move(created);
  if (!sort_reordering_->valid()) {
    LOG(ERROR) << "invalid SortReordering object: maybe corrupted model bytes";
  }
  return absl::OkStatus();
}

std::string MobileSortReordering::Reorder(int nbest, AnnotatableSegment* segment,
                                          std::vector<std::vector<int>>* orders,
                                          std::vector<double>* scores) const {
  if (sort_reordering_ == nullptr) {
    // Never initialised: no order at all, which callers refuse.
    orders->clear();
    scores->clear();
    return "";
  }
  return sort_reordering_->Reorder(nbest, PreprocUtilities::GetTokenVector(*segment), orders,
                                   scores);
}

REGISTER_NLP_COMPONENT(WordReordering, MobileSortReordering);

}  // namespace nlp
