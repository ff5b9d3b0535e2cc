/*
 * Gives post-processing components their defaults: Initialize accepts any options, Postprocess
 * fails unless a subclass overrides it, and named counters sit behind a mutex so that const calls
 * can update them from several threads.
 */
#include "nlp/postproc/postproc_component.h"

#include "absl/log/check.h"
#include "absl/strings/str_cat.h"

DEFINE_NLP_COMPONENT_REGISTRAR_GROUP(nlp::PostprocComponent, "nlp::PostprocComponent");

namespace nlp {

PostprocComponent::~PostprocComponent() = default;

absl::Status PostprocComponent::Initialize(const std::string&) { return absl::OkStatus(); }

absl::Status PostprocComponent::Postprocess(const PostprocOptions&, PreProcText*) const {
  return absl::UnimplementedError(
      absl::StrCat("You need to provide an implementation for component ", GetName()));
}

std::string PostprocComponent::GetName() const {
  // The spec arrives through SetSpec, so asking for the name before that stops the process.
  CHECK(spec_ != nullptr);
  return spec_->GetName();
}

std::string PostprocComponent::GetShortName() const {
  CHECK(spec_ != nullptr);
  return spec_->GetShortName();
}

void PostprocComponent::IncrementCounterBy(absl::string_view name, uint64_t n) const {
  absl::MutexLock lock(&counters_mutex_);
  counters_[name] += n;
}

void PostprocComponent::ClearCounters(Counters* counters) const {
  absl::MutexLock lock(&counters_mutex_);
  if (counters != nullptr) {
    // Adds instead of assigning, so the counts of several components can be gathered in one map.
    for (const auto& [name, count] : counters_) (*counters)[name] += count;
  }
  counters_.clear();
}

}  // namespace nlp
