// Character feature functions of the segmenter. Over a sentence and a focus
// ("sentence+index feature function" registry):
//
//   "char"         the id of the token's word in the provider's character
//                  map; n break character, n+1 unknown, n+2 outside
//   "char-bigram"  the id of the token's and the next token's text in the
//                  bigram map; m unknown, m+1 outside (the last token too)
//   "hashed-char"  Hash32 (seed 0xBEEF) of the word modulo d - 1; d - 1
//                  outside (d: parameter char_id_dimension, default 1000)
//
// and over a parser state and a focus ("parser+index feature function"):
// "char" and "char-bigram" on the state's sentence, with the root (-1) as
// one more value.
//
//   bin_segmenter_features = "offset(-1).char-bigram char-bigram; offset.char"
//
// n and m are the map sizes of the model provider that the task context
// names (ModelProvider::GetTaskContextParameterName()); a context that names
// none makes Init fail. Values are computed once per sentence into a
// workspace.
#ifndef NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_CHAR_FEATURES_H_
#define NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_CHAR_FEATURES_H_

#include <cstdint>
#include <string>

#include "nlp/pomar/components/common/mobile/sentence_features.h"
#include "nlp/pomar/components/dependencies/mobile/parser_features.h"
#include "nlp/pomar/components/segmentation/mobile/model_provider.h"

namespace nlp_pomar {
namespace mobile {

// A value per token, filled into a workspace in Preprocess (shared by
// every function of the same workspace name) and read by Compute.
class CharWorkspaceFeature : public SentenceFeature {
 public:
  void RequestWorkspaces(WorkspaceRegistry* registry) override;
  void Preprocess(WorkspaceSet* workspaces, const Sentence* sentence) const override;
  FeatureValue Compute(const WorkspaceSet& workspaces, const Sentence& sentence,
                       int focus) const override;

  // Positions from 0 to ValidRange() - 1 have values of their own.
  virtual int ValidRange(const Sentence& sentence) const = 0;
  virtual FeatureValue OutsideValue() const = 0;
  virtual FeatureValue DomainSize() const = 0;

 protected:
  virtual std::string WorkspaceName() const = 0;
  // Fills values for positions 0 to ValidRange() - 1.
  virtual void ComputeValues(const Sentence& sentence, VectorIntWorkspace* values) const = 0;

 private:
  int workspace_ = -1;
};

class CharFeatureFunction : public CharWorkspaceFeature {
 public:
  static bool RegisterClass();
  bool Init(TaskContext* context) override;
  int ValidRange(const Sentence& sentence) const override { return sentence.token_size(); }
  FeatureValue OutsideValue() const override { return num_chars_ + 2; }
  FeatureValue DomainSize() const override { return num_chars_ + 3; }

 protected:
  std::string WorkspaceName() const override { return "char"; }
  void ComputeValues(const Sentence& sentence, VectorIntWorkspace* values) const override;

 private:
  const segmenter::CJKTCharacterMap* map_ = nullptr;
  int32_t num_chars_ = 0;
};

class CharBigramFeatureFunction : public CharWorkspaceFeature {
 public:
  static bool RegisterClass();
  bool Init(TaskContext* context) override;
  int ValidRange(const Sentence& sentence) const override { return sentence.token_size() - 1; }
  FeatureValue OutsideValue() const override { return num_bigrams_ + 1; }
  FeatureValue DomainSize() const override { return num_bigrams_ + 2; }

 protected:
  std::string WorkspaceName() const override { return "char-bigram"; }
  void ComputeValues(const Sentence& sentence, VectorIntWorkspace* values) const override;

 private:
  const segmenter::CJKTCharBigramMap* map_ = nullptr;
  int32_t num_bigrams_ = 0;
};

class HashedCharFeatureFunction : public CharWorkspaceFeature {
 public:
  static bool RegisterClass();
  // Fails for a char_id_dimension below 2, which leaves no hashed value.
  bool Setup(TaskContext* context) override;
  bool Init(TaskContext* context) override;
  int ValidRange(const Sentence& sentence) const override { return sentence.token_size(); }
  FeatureValue OutsideValue() const override { return dimension_ - 1; }
  FeatureValue DomainSize() const override { return dimension_; }

 protected:
  // Per dimension: functions of other dimensions must not share values.
  std::string WorkspaceName() const override {
    return "hashed-char:" + std::to_string(dimension_);
  }
  void ComputeValues(const Sentence& sentence, VectorIntWorkspace* values) const override;

 private:
  int32_t dimension_ = 1000;
};

// A sentence function S run on a parser state's sentence. The wrapped
// function shares the wrapper's descriptor, extractor and prefix (its own
// Setup is not run); the root, -1, is one more value.
template <class S>
class ParserSentenceFeatureFunction : public ParserIndexFeatureFunction {
 public:
  bool Setup(TaskContext* context) override {
    wrapped_.set_descriptor(descriptor());
    wrapped_.set_extractor(extractor());
    wrapped_.set_prefix(prefix());
    return true;
  }

  bool Init(TaskContext* context) override {
    if (!wrapped_.Init(context)) return false;
    set_feature_type(new RootFeatureType(name(), *wrapped_.feature_type(),
                                         static_cast<int32_t>(wrapped_.DomainSize())));
    return true;
  }

  void RequestWorkspaces(WorkspaceRegistry* registry) override {
    wrapped_.RequestWorkspaces(registry);
  }

  void Preprocess(WorkspaceSet* workspaces, const ParserState* state) const override {
    wrapped_.Preprocess(workspaces, state->sentence());
  }

 protected:
  S wrapped_;
};

template <class S>
class BasicParserSentenceFeatureFunction : public ParserSentenceFeatureFunction<S> {
 public:
  FeatureValue Compute(const WorkspaceSet& workspaces, const ParserState& state,
                       int focus) const override {
    if (focus == -1) return this->wrapped_.DomainSize();
    return this->wrapped_.Compute(workspaces, *state.sentence(), focus);
  }
};

class ParserCharFeatureFunction : public BasicParserSentenceFeatureFunction<CharFeatureFunction> {
 public:
  static bool RegisterClass();
};

class ParserCharBigramFeatureFunction
    : public BasicParserSentenceFeatureFunction<CharBigramFeatureFunction> {
 public:
  static bool RegisterClass();
};

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_CHAR_FEATURES_H_
