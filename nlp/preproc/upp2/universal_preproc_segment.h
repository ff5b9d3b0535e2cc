// Word segmentation for scripts written without spaces. In model mode a
// token whose first script-bearing character is Han (kana and bopomofo
// included), Hangul or Thai goes to the slim segmenter, one process-wide
// model for all of them; with "use_char_segmenter=true" a Thai, Lao,
// Tibetan, Myanmar, Hangul, Khmer or Han token is cut into characters, runs
// of ASCII digits kept together. Every piece is fixed; a segmentation whose
// pieces do not cover the token's bytes exactly is dropped.
//
//   UniversalPreprocComponentFactory factory;
//   ASSIGN_OR_RETURN(UniversalPreprocComponent* chars, factory.CreateComponentWithStatus(
//       "UniversalPreprocSegment/chars:use_char_segmenter=true"));
//   chars->Tokenize(language, tokens, it, &new_tokens);  // "2019漢" -> 2019, 漢
#ifndef TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROC_SEGMENT_H_
#define TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROC_SEGMENT_H_

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/preproc/upp2/universal_preproc_component.h"
#include "util/registration/registerer.h"

namespace nlp_pomar {
namespace mobile {
class SegmenterInterface;
}  // namespace mobile
}  // namespace nlp_pomar

namespace nlp {
namespace universal_preprocessor {

// A word segmenter: the words of a text, in order.
class SegmenterInterface {
 public:
  virtual ~SegmenterInterface() = default;
  virtual void Segment(const std::string& text, std::vector<std::string>* segments) const = 0;
};

// The binary character segmenter on the built-in model. One instance per
// process (Singleton<POMARSlimSegmenter>); Segment may run on several
// threads at once.
class POMARSlimSegmenter : public SegmenterInterface {
 public:
  POMARSlimSegmenter();
  ~POMARSlimSegmenter() override;
  // No words for text the segmenter rejects (ill-formed UTF-8, a NUL byte).
  void Segment(const std::string& text, std::vector<std::string>* segments) const override;

 private:
  std::unique_ptr<nlp_pomar::mobile::SegmenterInterface> segmenter_;
};

// Creators of the slim segmenter under "CHINESE_POMAR_SLIM",
// "JAPANESE_POMAR_SLIM", "KOREAN_POMAR_SLIM" and "THAI_POMAR_SLIM"; each hands
// out the shared singleton, which the caller must not delete.
using SegmenterInterfaceRegisterer = util_registration::Registerer<SegmenterInterface*()>;

class UniversalPreprocSegment : public UniversalPreprocComponent {
 public:
  // Option "use_char_segmenter" (a boolean); other keys are warned about
  // and ignored. A value that is not a boolean is InvalidArgument.
  absl::Status Initialize(absl::string_view options) override;
  void Tokenize(i18n::languages::Language language, const std::list<Token>& tokens,
                const std::list<Token>::const_iterator& current,
                std::vector<Token>* new_tokens) const override;

  // Appends the slim segmenter's words of `text`; nothing when it finds none.
  static void ProcessWithPomarSegmenter(const std::string& text, std::vector<Token>* new_tokens);

 private:
  bool use_char_segmenter_ = false;
};

}  // namespace universal_preprocessor
}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROC_SEGMENT_H_
