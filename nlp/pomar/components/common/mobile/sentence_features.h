// Feature functions over a Sentence and a focus token index, registered in
// the "sentence+index feature function" registry:
//
//   "offset"              moves the focus by its argument for its nested
//                         functions
//   "capitalization"      five categories of the word's case (utf8=true
//                         for Unicode letters); 5 outside the sentence
//   "hashed-char-ngrams"  the hashed character n-grams of the word (size,
//                         id_dim, include_terminators, use_outside)
//   "word-byte"           the byte of the word at the argument (negative:
//                         from the end); 256 for none
//
//   SentenceExtractor extractor;
//   extractor.Parse("offset(-1).capitalization hashed-char-ngrams(size=2)");
//
// A focus outside 0 to n - 1 is outside the sentence. No function reads
// outside its word, whatever its bytes.
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_SENTENCE_FEATURES_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_SENTENCE_FEATURES_H_

#include <memory>

#include "absl/functional/function_ref.h"
#include "absl/strings/string_view.h"
#include "nlp/pomar/components/common/mobile/feature_extractor.h"
#include "nlp/pomar/components/common/mobile/sentence.pb.h"

namespace nlp_pomar {
namespace mobile {

using SentenceFeature = FeatureFunction<Sentence, int>;
using SentenceExtractor = FeatureExtractor<Sentence, int>;

}  // namespace mobile
}  // namespace nlp_pomar

POMAR_DECLARE_CLASS_REGISTRY(nlp_pomar::mobile::SentenceFeature);

namespace nlp_pomar {
namespace mobile {

// "offset": the nested functions at focus + argument, unchecked.
class Offset : public FeatureLocator<Offset, Sentence, int> {
 public:
  static bool RegisterClass();
  void UpdateArgs(const WorkspaceSet& workspaces, const Sentence& sentence, int* focus) const;
};

// A feature with one category per token, computed once per sentence into a
// workspace; the number of categories for a focus outside the sentence.
class CategorySentenceFeature : public SentenceFeature {
 public:
  explicit CategorySentenceFeature(int num_categories) : num_categories_(num_categories) {}

  bool Init(TaskContext* context) override;
  void RequestWorkspaces(WorkspaceRegistry* registry) override;
  void Preprocess(WorkspaceSet* workspaces, const Sentence* sentence) const override;
  FeatureValue Compute(const WorkspaceSet& workspaces, const Sentence& sentence,
                       int focus) const override;
  virtual int GetCategory(const Sentence& sentence, int index) const = 0;

 private:
  const int num_categories_;
  int workspace_ = -1;
};

// "capitalization": 0 lower only, 1 upper only, 2 mixed inside a sentence,
// 3 mixed at its start (index 0 or a SENTENCE_BREAK), 4 no letters.
class Capitalization : public CategorySentenceFeature {
 public:
  static bool RegisterClass();
  Capitalization() : CategorySentenceFeature(5) {}

  bool Setup(TaskContext* context) override;
  int GetCategory(const Sentence& sentence, int index) const override;

 private:
  bool utf8_ = false;
};

// Runs of `size` consecutive UTF-8 characters of a word. A character's
// length comes from its lead byte alone and is cut at the end of the word.
class CharNgramExtractor {
 public:
  // `size` must be positive.
  explicit CharNgramExtractor(int size);

  // Calls `callback` with every n-gram, first to last; none when the word
  // has fewer than `size` characters.
  void ProcessWord(absl::string_view word, absl::FunctionRef<void(absl::string_view)> callback) const;

 private:
  const int size_;
};

// "hashed-char-ngrams": Hash32 (seed 0xBEEF) of each n-gram modulo id_dim;
// with use_outside, id_dim for a focus outside the sentence.
class HashedCharNgramsFunction : public SentenceFeature {
 public:
  static bool RegisterClass();

  // Fails for a size or id_dim below 1.
  bool Setup(TaskContext* context) override;
  bool Init(TaskContext* context) override;
  void Evaluate(const WorkspaceSet& workspaces, const Sentence& sentence, int focus,
                FeatureVector* result) const override;

 private:
  bool include_terminators_ = false;
  int id_dim_ = 10000;
  bool use_outside_ = false;
  std::unique_ptr<CharNgramExtractor> extractor_;
};

// "word-byte": the word's byte at the argument, counted from the end when
// negative; 256 outside the word or the sentence.
class WordByte : public SentenceFeature {
 public:
  static bool RegisterClass();
  bool Init(TaskContext* context) override;
  FeatureValue Compute(const WorkspaceSet& workspaces, const Sentence& sentence,
                       int focus) const override;
};

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_SENTENCE_FEATURES_H_
