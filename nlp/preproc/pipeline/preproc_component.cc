/*
 * Implements the defaults that a pre-processing component inherits and the state it carries: a
 * mode, a spec and a map of counters. The mode is set first, normally from Initialize through
 * SetMode by name, and the phase operations then compare it with their own phase before they
 * answer. In this base each phase operation ends in an Internal status, so a component overrides
 * the one for the phase it serves. Names come from the spec, and the spec's short name also
 * prefixes the counter keys, which keeps the counts of different components apart once they are
 * gathered in one map. Counters change inside const methods, under a mutex.
 */
#include "nlp/preproc/pipeline/preproc_component.h"

#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "util/status/status_builder.h"

DEFINE_NLP_COMPONENT_REGISTRAR_GROUP(nlp::PreprocComponent, "nlp::PreprocComponent");

namespace nlp {

std::string PreprocComponentProcessModeName(PreprocComponentProcessMode mode) {
  switch (mode) {
    case PREPROC_SPLIT:
      return "PREPROC_SPLIT";
    case PREPROC_TOKENIZE:
      return "PREPROC_TOKENIZE";
    case PREPROC_ANNOTATE:
      return "PREPROC_ANNOTATE";
    case PREPROC_ARBITRARY:
      return "PREPROC_ARBITRARY";
  }
  // A number cast into the enum from outside its four values, such as 7, matches no case and
  // arrives here; the caller gets an empty name and the number goes to the log.
  LOG(ERROR) << "Unknown mode: '" << static_cast<int>(mode) << "'";
  return "";
}

PreprocComponent::~PreprocComponent() = default;

// Accepts whatever options it is given without reading them, so a component that doesn't override
// this stays in the PREPROC_TOKENIZE mode it was constructed with.
absl::Status PreprocComponent::Initialize(absl::string_view options) { return absl::OkStatus(); }

absl::Status PreprocComponent::Split(const ExtendedPreprocOptions& options,
                                     SplittableSegment* segment) const {
  // The mode is checked first so that the message tells two mistakes apart: being called in the
  // wrong phase, and running in the right phase without an override. An override replaces this
  // check too, so it must make its own if it needs one.
  if (mode_ != PREPROC_SPLIT) {
    return util::InternalErrorBuilder()
           << "Split method should only be used in PREROC_SPLIT mode but got " << GetModeName();
  }
  // NameForMessages is used instead of GetName because GetName ends the process when no spec is
  // set, while this path has to return a status.
  return util::InternalErrorBuilder()
         << "You need to provide an implementation for component " << NameForMessages();
}

absl::Status PreprocComponent::Tokenize(const ExtendedPreprocOptions& options,
                                        const std::vector<TokenizableSegment*>& segments) const {
  if (mode_ != PREPROC_TOKENIZE) {
    return util::InternalErrorBuilder()
           << "Tokenize method should only be used in PREROC_TOKENIZE mode but got "
           << GetModeName();
  }
  return util::InternalErrorBuilder()
         << "You need to provide an implementation for component " << NameForMessages();
}

absl::Status PreprocComponent::Annotate(const ExtendedPreprocOptions& options,
                                        const std::vector<AnnotatableSegment*>& segments) const {
  if (mode_ != PREPROC_ANNOTATE) {
    return util::InternalErrorBuilder()
           << "Annotate method should only be used in PREPROC_ANNOTATE mode but got "
           << GetModeName();
  }
  return util::InternalErrorBuilder()
         << "You need to provide an implementation for component " << NameForMessages();
}

void PreprocComponent::Lookup(const ExtendedPreprocOptions& options,
                              const std::vector<Segment>& segments, ServedPairs* pairs) const {}

void PreprocComponent::CacheServedPairs(const ServedPairs& pairs) const {
  LOG(ERROR) << "Should be implemented if a client was used";
}

absl::Status PreprocComponent::SetMode(absl::string_view name) {
  // Only the comparison uses the lowered copy; the error below quotes the name as the caller wrote
  // it.
  const std::string lower = absl::AsciiStrToLower(name);
  if (lower == "preproc_split" || lower == "split") {
    mode_ = PREPROC_SPLIT;
  } else if (lower == "preproc_tokenize" || lower == "tokenize") {
    mode_ = PREPROC_TOKENIZE;
  } else if (lower == "preproc_annotate" || lower == "annotate") {
    mode_ = PREPROC_ANNOTATE;
  } else if (lower == "preproc_arbitrary" || lower == "arbitrary") {
    mode_ = PREPROC_ARBITRARY;
  } else {
    return util::InvalidArgumentErrorBuilder() << "Unknown mode '" << name << "'";
  }
  return absl::OkStatus();
}

bool PreprocComponent::IsInModes(absl::Span<const PreprocComponentProcessMode> modes) const {
  // An arbitrary component matches even an empty list of modes.
  if (mode_ == PREPROC_ARBITRARY) return true;
  for (const PreprocComponentProcessMode mode : modes) {
    if (mode == mode_) return true;
  }
  return false;
}

std::string PreprocComponent::GetName() const {
  CHECK(spec_ != nullptr);
  return spec_->GetName();
}

std::string PreprocComponent::GetShortName() const {
  CHECK(spec_ != nullptr);
  return spec_->GetShortName();
}

std::string PreprocComponent::GetClientName() const {
  CHECK(spec_ != nullptr);
  return spec_->GetReservedValue(ComponentBaseSpec::kClientName);
}

std::string PreprocComponent::NameForMessages() const {
  return spec_ == nullptr ? std::string("(without spec)") : spec_->GetName();
}

void PreprocComponent::IncrementCounterBy(absl::string_view name, uint64_t n) const {
  // A component made without the factory has no short name to key by.
  const std::string key =
      absl::StrCat(spec_ == nullptr ? std::string() : spec_->GetShortName(), "-", name);
  // The key is built before the lock is taken, so threads that count at the same time wait only
  // for the map update. A key seen for the first time starts from zero.
  absl::MutexLock lock(&counters_mutex_);
  counters_[key] += n;
}

void PreprocComponent::ClearCounters(Counters* out) const {
  absl::MutexLock lock(&counters_mutex_);
  // Adding, not assigning, lets one map collect from several components: 5 already under "lc-x"
  // plus 2 counted here gives 7. Copying and emptying happen under one lock, so an increment from
  // another thread lands either in this result or in the next one, never in neither.
  if (out != nullptr) {
    for (const auto& [key, count] : counters_) (*out)[key] += count;
  }
  counters_.clear();
}

}  // namespace nlp
