// The legacy post-processors as components of group "nlp::PostprocComponent":
// one class per post-processor, registered at start-up under its name.
// Options: "language=<name>" (a language name, any letter case).
//
//   PostprocComponentFactory::GetSingletonFactory()->CreateComponent(
//       "ThaiPostprocessor/th:language=THAI");
#ifndef TOLVA_NLP_POSTPROC_LEGACY_POSTPROCESSOR_COMPONENTS_H_
#define TOLVA_NLP_POSTPROC_LEGACY_POSTPROCESSOR_COMPONENTS_H_

#include <memory>
#include <string>

#include "nlp/postproc/legacy/base_postprocessor.h"
#include "nlp/postproc/postproc_component.h"

namespace nlp {

// The family's shared code; `PP` is the post-processor class built.
class LegacyPostprocComponent : public PostprocComponent {
 public:
  absl::Status Initialize(const std::string& options) override;
  absl::Status Postprocess(const PostprocOptions& options, PreProcText* text) const override;

 protected:
  virtual std::unique_ptr<legacy_postproc::BasePostProcessor> MakePostProcessor() const = 0;

 private:
  std::unique_ptr<legacy_postproc::BasePostProcessor> postprocessor_;
};

#define TOLVA_DECLARE_LEGACY_POSTPROC_COMPONENT(Class)                                   \
  class Class : public LegacyPostprocComponent {                                         \
   protected:                                                                             \
    std::unique_ptr<legacy_postproc::BasePostProcessor> MakePostProcessor() const override; \
  }

TOLVA_DECLARE_LEGACY_POSTPROC_COMPONENT(ArabicPostprocessor);
TOLVA_DECLARE_LEGACY_POSTPROC_COMPONENT(ChinesePostprocessor);
TOLVA_DECLARE_LEGACY_POSTPROC_COMPONENT(DandaPostprocessor);
TOLVA_DECLARE_LEGACY_POSTPROC_COMPONENT(JapanesePostprocessor);
TOLVA_DECLARE_LEGACY_POSTPROC_COMPONENT(KazakhPostprocessor);
TOLVA_DECLARE_LEGACY_POSTPROC_COMPONENT(KoreanPostprocessor);
TOLVA_DECLARE_LEGACY_POSTPROC_COMPONENT(LatinPostprocessor);
TOLVA_DECLARE_LEGACY_POSTPROC_COMPONENT(PolynesianPostprocessor);
TOLVA_DECLARE_LEGACY_POSTPROC_COMPONENT(ThaiPostprocessor);

#undef TOLVA_DECLARE_LEGACY_POSTPROC_COMPONENT

}  // namespace nlp

#endif  // TOLVA_NLP_POSTPROC_LEGACY_POSTPROCESSOR_COMPONENTS_H_
