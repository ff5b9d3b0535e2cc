// The base of every pre-processing component: the three phase operations a
// preprocessing run calls (split, tokenize, annotate), the mode that says
// in which phase a component runs, its names from its spec, and counters.
//
//   class PreprocShout : public nlp::PreprocComponent {
//    public:
//     absl::Status Initialize(absl::string_view options) override {
//       return SetMode("tokenize");
//     }
//     absl::Status Tokenize(const nlp::ExtendedPreprocOptions& options,
//                           const std::vector<nlp::TokenizableSegment*>& segments) const override;
//   };
//   REGISTER_NLP_COMPONENT(PreprocComponent, PreprocShout);   // in its .cc
//
// Components are made by nlp::PreprocComponentFactory from a spec text
// ("PreprocShout/shout:x=1"): it hands the component its spec, then calls
// Initialize with the spec's options. After that a component is read-only
// except for its counters, which it guards itself, so phase operations may
// run on several threads at once.
#ifndef TOLVA_NLP_PREPROC_PIPELINE_PREPROC_COMPONENT_H_
#define TOLVA_NLP_PREPROC_PIPELINE_PREPROC_COMPONENT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/types/span.h"
#include "nlp/common/nlp_component_registrar.h"
#include "nlp/components/component_factory_class.h"
#include "nlp/components/component_spec.h"
#include "nlp/preproc/pipeline/extended_preproc_options.h"
#include "nlp/preproc/segments/preproc_segment.h"
#include "nlp/preproc/segments/segment.pb.h"

namespace nlp {

// The phase a component runs in; phases run in this order.
enum PreprocComponentProcessMode {
  PREPROC_SPLIT = 0,
  PREPROC_TOKENIZE = 1,
  PREPROC_ANNOTATE = 2,
  // Whatever phase the run is in at the component's turn.
  PREPROC_ARBITRARY = 3,
};

// "PREPROC_SPLIT" and so on; "" (with an error log) for another value.
std::string PreprocComponentProcessModeName(PreprocComponentProcessMode mode);

class PreprocComponent : public RegistrableNLPComponent {
 public:
  // Counter name to count; keys are the short name, "-" and the counter.
  using Counters = absl::flat_hash_map<std::string, uint64_t>;
  // Used by components that consult a component client.
  using ServedPairs = absl::flat_hash_map<std::string, std::vector<std::string>>;

  PreprocComponent() = default;
  PreprocComponent(const PreprocComponent&) = delete;
  PreprocComponent& operator=(const PreprocComponent&) = delete;
  ~PreprocComponent() override;

  // Reads the options text of the component's spec; sets the mode.
  virtual absl::Status Initialize(absl::string_view options);
  // The phase operations. The base versions fail with an Internal status:
  // the component was configured into a phase it does not implement.
  virtual absl::Status Split(const ExtendedPreprocOptions& options,
                             SplittableSegment* segment) const;
  virtual absl::Status Tokenize(const ExtendedPreprocOptions& options,
                                const std::vector<TokenizableSegment*>& segments) const;
  virtual absl::Status Annotate(const ExtendedPreprocOptions& options,
                                const std::vector<AnnotatableSegment*>& segments) const;
  // Does nothing.
  virtual void Lookup(const ExtendedPreprocOptions& options, const std::vector<Segment>& segments,
                      ServedPairs* pairs) const;
  // Logs an error: only components that use a client implement it.
  virtual void CacheServedPairs(const ServedPairs& pairs) const;

  PreprocComponentProcessMode GetMode() const { return mode_; }
  void SetMode(const PreprocComponentProcessMode& mode) { mode_ = mode; }
  // "PREPROC_SPLIT" or "split" and so on for the four modes, in any letter
  // case. Any other name is InvalidArgument "Unknown mode '<name>'" and the
  // mode stays; Initialize must then fail with it.
  absl::Status SetMode(absl::string_view name);
  std::string GetModeName() const { return PreprocComponentProcessModeName(mode_); }
  // Arbitrary, or one of `modes`.
  bool IsInModes(absl::Span<const PreprocComponentProcessMode> modes) const;

  // The spec's type name, short name and reserved "client_name"; the
  // component must have its spec.
  std::string GetName() const;
  std::string GetShortName() const;
  std::string GetClientName() const;

  void IncrementCounter(absl::string_view name) const { IncrementCounterBy(name, 1); }
  void IncrementCounterBy(absl::string_view name, uint64_t n) const;
  // Adds every counter to `out` (when given), then empties them.
  void ClearCounters(Counters* out) const;

  // Given by the factory before Initialize.
  void SetSpec(std::unique_ptr<ComponentWorkerSpec> spec) { spec_ = std::move(spec); }
  // Null until the factory sets it.
  const ComponentWorkerSpec* spec() const { return spec_.get(); }

 private:
  // The type name for messages that must not fail on a missing spec.
  std::string NameForMessages() const;

  PreprocComponentProcessMode mode_ = PREPROC_TOKENIZE;
  std::unique_ptr<ComponentWorkerSpec> spec_;
  mutable absl::Mutex counters_mutex_;
  mutable Counters counters_ ABSL_GUARDED_BY(counters_mutex_);
};

class PreprocComponentFactory;

// The group's process-wide factories are PreprocComponentFactory objects.
template <>
struct ComponentFactoryClass<PreprocComponent> {
  using type = PreprocComponentFactory;
};

}  // namespace nlp

DECLARE_NLP_COMPONENT_REGISTRAR_GROUP(nlp::PreprocComponent);

#endif  // TOLVA_NLP_PREPROC_PIPELINE_PREPROC_COMPONENT_H_
