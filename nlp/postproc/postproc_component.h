// The base of every post-processing component (group
// "nlp::PostprocComponent") and the options of one post-processing call.
// A component is made by PostprocComponentFactory from a spec such as
// "LatinPostprocessor/en:language=ENGLISH"; Initialize sets its language.
//
//   nlp::PostprocComponent* pp = factory->GetComponent(i18n::languages::ENGLISH);
//   pp->Postprocess(nlp::PostprocOptions(i18n::languages::ENGLISH), &text);
#ifndef TOLVA_NLP_POSTPROC_POSTPROC_COMPONENT_H_
#define TOLVA_NLP_POSTPROC_POSTPROC_COMPONENT_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/container/node_hash_map.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "i18n/languages/language.pb.h"
#include "nlp/common/nlp_component_registrar.h"
#include "nlp/components/component_factory_class.h"
#include "nlp/components/component_spec.h"
#include "nlp/preproc/text/preproc_text.h"

namespace nlp {

struct PostprocOptions {
  PostprocOptions() = default;
  explicit PostprocOptions(i18n::languages::Language language) : language(language) {}
  PostprocOptions(i18n::languages::Language language, absl::string_view source_sentence,
                  bool is_partial_sentence, bool is_title_or_headline)
      : language(language),
        source_sentence(source_sentence),
        is_partial_sentence(is_partial_sentence),
        is_title_or_headline(is_title_or_headline) {}

  i18n::languages::Language language = i18n::languages::UNKNOWN_LANGUAGE;
  std::string source_sentence;
  bool is_partial_sentence = false;
  bool is_title_or_headline = false;
};

class PostprocComponent : public RegistrableNLPComponent {
 public:
  using Counters = absl::node_hash_map<std::string, uint64_t>;

  PostprocComponent() = default;
  PostprocComponent(const PostprocComponent&) = delete;
  PostprocComponent& operator=(const PostprocComponent&) = delete;
  ~PostprocComponent() override;

  // The base accepts anything.
  virtual absl::Status Initialize(const std::string& options);
  // The base is Unimplemented.
  virtual absl::Status Postprocess(const PostprocOptions& options, PreProcText* text) const;
  i18n::languages::Language Language() const { return language_; }

  // The spec's name and short name; the component must have its spec.
  std::string GetName() const;
  std::string GetShortName() const;

  void IncrementCounter(absl::string_view name) const { IncrementCounterBy(name, 1); }
  void IncrementCounterBy(absl::string_view name, uint64_t n) const;
  // Adds every counter to `counters` (when given), then empties them.
  void ClearCounters(Counters* counters) const;

  // Given by the factory before Initialize.
  void SetSpec(std::unique_ptr<ComponentWorkerSpec> spec) { spec_ = std::move(spec); }

 protected:
  i18n::languages::Language language_ = i18n::languages::UNKNOWN_LANGUAGE;

 private:
  std::unique_ptr<ComponentWorkerSpec> spec_;
  mutable absl::Mutex counters_mutex_;
  mutable Counters counters_ ABSL_GUARDED_BY(counters_mutex_);
};

class PostprocComponentFactory;
template <>
struct ComponentFactoryClass<PostprocComponent> {
  using type = PostprocComponentFactory;
};

}  // namespace nlp

DECLARE_NLP_COMPONENT_REGISTRAR_GROUP(nlp::PostprocComponent);

#endif  // TOLVA_NLP_POSTPROC_POSTPROC_COMPONENT_H_
