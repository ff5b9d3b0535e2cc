// BinarySegmenter: cuts UTF-8 text into words by deciding at every
// character whether a new word starts there. The decision comes from an
// embedding network over character and character-bigram features, under
// fixed rules: the first character starts a word, break characters (spaces,
// TAB, LF, ...) are dropped and make the next character start one.
//
//   SegmenterForTranslate segmenter;        // the built-in model
//   std::vector<Token*> words;              // owned by the caller
//   segmenter.Tokenize("漢漢 漢", &words);  // words with byte offsets
//
// A segmenter is built on the name of a registered model provider
// (model_provider.h); it stays invalid (and Tokenize gives no words) when
// the provider or its model cannot serve. Tokenize is const and keeps its
// state local: several threads may share one segmenter.
#ifndef NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_BINARY_SEGMENTER_H_
#define NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_BINARY_SEGMENTER_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/pomar/components/common/mobile/embedding_network.h"
#include "nlp/pomar/components/common/mobile/sentence.pb.h"
#include "nlp/pomar/components/common/mobile/sentence_features.h"
#include "nlp/pomar/components/common/mobile/task_context.h"
#include "nlp/pomar/components/common/mobile/workspace.h"

namespace nlp_pomar {
namespace mobile {

class SegmenterInterface {
 public:
  virtual ~SegmenterInterface() = default;
  virtual bool is_valid() const = 0;
  // Deletes the tokens already in `tokens` (not null), then appends one
  // new token per word in text order, owned by the caller: the word, its
  // first and its last (inclusive) byte offset.
  virtual void Tokenize(absl::string_view text, std::vector<Token*>* tokens) const = 0;
};

class BinarySegmenterImpl {
 public:
  explicit BinarySegmenterImpl(const std::string& model_provider_name);
  BinarySegmenterImpl(const BinarySegmenterImpl&) = delete;
  BinarySegmenterImpl& operator=(const BinarySegmenterImpl&) = delete;

  bool is_valid() const { return valid_; }
  void Tokenize(absl::string_view text, std::vector<Token*>* tokens) const;

  // Sets up the features and reads the model language.
  bool Setup(TaskContext* context);
  // The character sentence of `text`; false (and no tokens) when it is not
  // valid UTF-8.
  static bool CreateOneCharacterTokens(absl::string_view text, Sentence* sentence);
  // 1 when a new word starts at `index`, 0 when it continues; the lower
  // label on a tie and when the network gives no scores.
  int PredictLabel(const Sentence& sentence, int index, const WorkspaceSet& workspaces) const;

  i18n::languages::Language language() const { return language_; }

 private:
  bool valid_ = false;
  EmbeddingFeatureExtractor<SentenceExtractor, Sentence, int> feature_extractor_{"bin_segmenter"};
  WorkspaceRegistry workspace_registry_;
  std::unique_ptr<EmbeddingNetwork> network_;
  i18n::languages::Language language_ = i18n::languages::UNKNOWN_LANGUAGE;
};

class BinarySegmenter : public SegmenterInterface {
 public:
  explicit BinarySegmenter(const std::string& model_provider_name);
  ~BinarySegmenter() override;

  bool is_valid() const override { return impl_->is_valid(); }
  void Tokenize(absl::string_view text, std::vector<Token*>* tokens) const override {
    impl_->Tokenize(text, tokens);
  }

 private:
  std::unique_ptr<BinarySegmenterImpl> impl_;
};

// A binary segmenter on the built-in model.
class SegmenterForTranslate : public BinarySegmenter {
 public:
  SegmenterForTranslate();
};

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_BINARY_SEGMENTER_H_
