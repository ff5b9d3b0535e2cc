// The phrase-based search's feature functions: the base every feature
// derives from, with the operations the search calls and their defaults;
// the base of features whose value the target phrase carries; and the
// registry through which the search creates features by alias.
//
//   // my_feature.cc, in a library linked whole (ALWAYSLINK)
//   class MyFeature : public kestrin_mt::PhraseFeatureFunction {
//    public:
//     using PhraseFeatureFunction::PhraseFeatureFunction;
//     std::string GetFFName() const override { return "MY_FEATURE"; }
//   };
//   KESTRIN_REGISTER_FEATURE_FUNCTION(MyFeature, "MY_FEATURE", 0);
//
//   // the search
//   std::unique_ptr<kestrin_mt::FeatureFunction> ff =
//       kestrin_mt::FeatureFunctionRegisterer::CreateByAlias(spec.name(), spec);
//
// Per sentence the search calls Preset, sets the value offset, asks the
// sizes, calls Reset and Proxy, then GetFFScores for every expansion, and
// Flush, Wait, Exception and Finish as it prunes and finalises. A feature
// is used by one thread at a time.
//
// Model data never stops the process: a feature that meets data it cannot
// score (a model look-up that contradicts itself) records the fault with
// Fail, answers values of the right size, and the search gives the
// sentence up with that fault.
#ifndef TOLVA_NLP_KESTRIN_MT_FEATURE_FUNCTION_H_
#define TOLVA_NLP_KESTRIN_MT_FEATURE_FUNCTION_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "absl/status/status.h"
#include "nlp/kestrin/base/registerer.h"
#include "nlp/kestrin/mt/chart.h"
#include "nlp/kestrin/mt/ff_spec.pb.h"
#include "nlp/kestrin/nlp/census.h"

namespace kestrin_mt {

// The values one feature gives one expansion: exactly GetValueSize() of
// them. Up to 64 stay inside the list.
using FFScores = absl::InlinedVector<float, 64>;

class FeatureFunction {
 public:
  // What GetCategory asks the search to pass as context.
  enum Category {
    // The chart edge the new hypothesis applies.
    kEdge = 0,
    // A pair of edges: the previous hypothesis' and the new one.
    kEdgePair = 1,
  };

  // Keeps its own copy of `spec`.
  explicit FeatureFunction(const FFSpec_FF& spec) : spec_(spec) {}
  FeatureFunction(const FeatureFunction&) = delete;
  FeatureFunction& operator=(const FeatureFunction&) = delete;
  virtual ~FeatureFunction() = default;

  // Whether construction could serve the feature's configuration; a search must not
  // use a feature that says otherwise.
  virtual absl::Status status() const { return absl::OkStatus(); }

  // The first fault of the current sentence's data, or OK. The search
  // clears it before each sentence.
  const absl::Status& fault() const { return fault_; }
  void ClearFault() { fault_ = absl::OkStatus(); }

  // Before the sentence of `chart`, ahead of any other call for it.
  virtual void Preset(const Chart* chart) {}
  // Fills the feature's GetNumStates() words of the initial hypothesis.
  virtual void Reset(const Chart* chart, uint64_t* states) {}
  // The feature's values for one expansion. `old_states` are the feature's
  // words of the previous hypothesis, `new_states` those of the new one;
  // `context` is as GetCategory says.
  virtual FFScores GetFFScores(const uint64_t* old_states, const void* context, FFSpec_Mode mode,
                               uint64_t* new_states) const = 0;
  virtual int GetValueSize() const { return 1; }
  // When a sentence is finalised: the feature's statistics.
  virtual void Finish(kestrin_nlp::Census* census) {}
  // The alias the feature is registered under.
  virtual std::string GetFFName() const = 0;
  // State words per hypothesis, and how many of them recombination compares.
  virtual int GetNumStates() const { return 0; }
  virtual int GetNumExposedStates() const { return GetNumStates(); }
  virtual int GetCategory() const = 0;
  // With true the search also calls GetFFScores with QUEUE, then Flush and
  // Wait, then BATCH.
  virtual bool HasBatchLookup() const { return false; }
  virtual void Flush(bool* done) {}
  virtual void Wait(bool* done) { WaitForLookups(done); }
  virtual void WaitForLookups(bool* done) {}
  virtual void Exception(std::vector<uint64_t*>* states, kestrin_nlp::Census* census) {}
  // Adds, with the feature's weights, an estimate of its score per chart
  // edge to `proxy` for the rest costs.
  virtual void Proxy(const std::vector<float>& weights, const Chart* chart,
                     std::map<const ChartEdge*, float>* proxy) const {}

  const FFSpec_FF& spec() const { return spec_; }
  // Where the feature's first value sits in a hypothesis' feature values;
  // the search sets it before each sentence.
  int32_t value_offset() const { return value_offset_; }
  void set_value_offset(int32_t offset) { value_offset_ = offset; }

 protected:
  // Records `status` as the sentence's fault unless one is recorded.
  void Fail(absl::Status status) const {
    if (fault_.ok()) fault_ = std::move(status);
  }

  FFSpec_FF spec_;
  int32_t value_offset_ = 0;

 private:
  // Scoring is const to the search; a fault is the feature's only news.
  mutable absl::Status fault_;
};

// A feature whose one value is stored on the target phrase: the dense
// value at the feature's value offset. It keeps no state.
class PhraseFeatureFunction : public FeatureFunction {
 public:
  using FeatureFunction::FeatureFunction;

  // `context` is the ChartEdge applied. A value offset beyond the target
  // phrase's dense values stops the process.
  FFScores GetFFScores(const uint64_t* old_states, const void* context, FFSpec_Mode mode,
                       uint64_t* new_states) const override;
  int GetNumStates() const override { return 0; }
  int GetNumExposedStates() const override { return 0; }
  int GetCategory() const override { return kEdge; }
  bool HasBatchLookup() const override { return false; }
  void WaitForLookups(bool* done) override {}
};

using FeatureFunctionRegisterer = kestrin::base::FactoryRegisterer<FeatureFunction, int, FFSpec_FF>;
using FeatureFunctionClasses = kestrin::base::ClassRegisterer<FeatureFunction, int, FFSpec_FF>;

}  // namespace kestrin_mt

// Registers `Class` (constructed from an FFSpec_FF) under its own name and
// `alias`, with `meta`, for as long as the program runs. One use per class,
// at namespace scope of the class's source file.
#define KESTRIN_REGISTER_FEATURE_FUNCTION(Class, alias, meta)                        \
  static ::kestrin::base::RegistererWrapper<::kestrin_mt::FeatureFunctionRegisterer> \
      kestrin_feature_function_registerer_##Class(                                   \
          #Class, alias, __FILE__, meta, &::kestrin_mt::FeatureFunctionClasses::Create<Class>)

#endif  // TOLVA_NLP_KESTRIN_MT_FEATURE_FUNCTION_H_
