/*
 * Computes features of one token of a sentence, selected by a focus index that may lie outside it.
 * Set-up reads the parameters, Init declares the range of values, and Compute or Evaluate then
 * maps a focus to values, testing it before touching a token. Category features can also be
 * computed for the whole sentence in Preprocess, which needs the workspace index obtained in
 * RequestWorkspaces; without it they are computed on demand. Characters are delimited by lead
 * bytes alone, so malformed UTF-8 still yields pieces that stay inside the word.
 */
#include "nlp/pomar/components/common/mobile/sentence_features.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "nlp/pomar/components/common/mobile/hash.h"
#include "nlp/pomar/components/common/mobile/pomar_logging.h"
#include "util/utf8/unicode/unicodeprops.h"

// The registry is a function-local static made on the first call, so the start-up registrations
// that use it do not depend on the order in which source files are initialised.
POMAR_DEFINE_CLASS_REGISTRY("sentence+index feature function", nlp_pomar::mobile::SentenceFeature)

namespace nlp_pomar {
namespace mobile {
namespace {

bool FocusInSentence(const Sentence& sentence, int focus) {
  return focus >= 0 && focus < sentence.token_size();
}

// The length of the character that starts at word[i], from its lead byte
// alone, cut at the end of the word.
size_t LeadByteCharLength(absl::string_view word, size_t i) {
  // Without the unsigned cast, a byte above 0x7F could be negative where char is signed, and the
  // shift would match none of the cases.
  const unsigned char lead = static_cast<unsigned char>(word[i]);
  size_t length = 1;
  switch (lead >> 4) {
    case 0xC:
    case 0xD:
      length = 2;
      break;
    case 0xE:
      length = 3;
      break;
    case 0xF:
      length = 4;
      break;
  }
  // ASCII and stray continuation bytes count as length 1. For i < word.size() the result is at
  // least 1, so loops that advance by it end. A lead byte 0xE2 in last place gives min(3, 1) = 1.
  return std::min(length, word.size() - i);
}

}  // namespace

POMAR_REGISTER_CLASS_COMPONENT(SentenceFeature, "offset", Offset);
POMAR_REGISTER_CLASS_COMPONENT(SentenceFeature, "capitalization", Capitalization);
POMAR_REGISTER_CLASS_COMPONENT(SentenceFeature, "hashed-char-ngrams", HashedCharNgramsFunction);
POMAR_REGISTER_CLASS_COMPONENT(SentenceFeature, "word-byte", WordByte);

void Offset::UpdateArgs(const WorkspaceSet& workspaces, const Sentence& sentence,
                        int* focus) const {
  // Wraps like the machine instead of overflowing: far positions stay
  // outside, and nothing is undefined.
  *focus = static_cast<int>(static_cast<uint32_t>(*focus) +
                            static_cast<uint32_t>(descriptor()->argument()));
}

bool CategorySentenceFeature::Init(TaskContext* context) {
  set_feature_type(new NumericFeatureType(name(), num_categories_));
  return true;
}

void CategorySentenceFeature::RequestWorkspaces(WorkspaceRegistry* registry) {
  workspace_ = registry->Request<VectorIntWorkspace>(name());
}

void CategorySentenceFeature::Preprocess(WorkspaceSet* workspaces, const Sentence* sentence) const {
  // The index stays -1 until RequestWorkspaces has run; Compute then calls GetCategory directly. A
  // workspace that is already filled is kept.
  if (workspace_ < 0 || workspaces->Has<VectorIntWorkspace>(workspace_)) return;
  const int n = sentence->token_size();
  auto* categories = new VectorIntWorkspace(n, num_categories_);
  for (int i = 0; i < n; ++i) categories->set_element(i, GetCategory(*sentence, i));
  workspaces->Set(workspace_, categories);
}

FeatureValue CategorySentenceFeature::Compute(const WorkspaceSet& workspaces,
                                              const Sentence& sentence, int focus) const {
  if (!FocusInSentence(sentence, focus)) return num_categories_;
  if (workspace_ >= 0 && workspaces.Has<VectorIntWorkspace>(workspace_)) {
    return workspaces.Get<VectorIntWorkspace>(workspace_).element(focus);
  }
  return GetCategory(sentence, focus);
}

bool Capitalization::Setup(TaskContext* context) {
  utf8_ = GetBoolParameter("utf8", false);
  return true;
}

// `index` must be inside the sentence; Compute and Preprocess see to that. The modes differ beyond
// ASCII: "Été" has only the lower-case "t" in byte mode and gives 0, but counts as mixed with utf8
// set.
int Capitalization::GetCategory(const Sentence& sentence, int index) const {
  const Token& token = sentence.token(index);
  const absl::string_view word = token.word();
  bool has_upper = false;
  bool has_lower = false;
  if (utf8_) {
    for (size_t i = 0; i < word.size();) {
      const size_t length = LeadByteCharLength(word, i);
      const absl::string_view character = word.substr(i, length);
      if (!has_upper && UnicodeProps::IsUTF8Upper(character)) has_upper = true;
      if (!has_lower && UnicodeProps::IsUTF8Lower(character)) has_lower = true;
      i += length;
    }
  } else {
    for (const char c : word) {
      if (c >= 'A' && c <= 'Z') has_upper = true;
      if (c >= 'a' && c <= 'z') has_lower = true;
    }
  }
  if (has_lower && !has_upper) return 0;
  if (has_upper && !has_lower) return 1;
  if (!has_upper && !has_lower) return 4;
  // Both cases are present here. "Word" gives 3 at index 0, and 2 at index 4 unless that token's
  // break level reaches SENTENCE_BREAK.
  const bool sentence_initial = index == 0 || token.break_level() >= Token::SENTENCE_BREAK;
  return sentence_initial ? 3 : 2;
}

CharNgramExtractor::CharNgramExtractor(int size) : size_(size) {
  POMAR_CHECK(size > 0) << "n-gram size must be positive";
}

void CharNgramExtractor::ProcessWord(absl::string_view word,
                                     absl::FunctionRef<void(absl::string_view)> callback) const {
  // [begin, end) spans `size_` characters and slides one character at a time.
  size_t begin = 0;
  size_t end = 0;
  for (int i = 0; i < size_; ++i) {
    // Fewer than `size_` characters: no n-gram at all, not a shorter one.
    if (end >= word.size()) return;
    end += LeadByteCharLength(word, end);
  }
  while (true) {
    callback(word.substr(begin, end - begin));
    if (end >= word.size()) return;
    // Both ends step over the same character boundaries. For "aéb" and size 2 the byte ranges are
    // [0, 3) and [1, 4), giving "aé" and "éb".
    end += LeadByteCharLength(word, end);
    begin += LeadByteCharLength(word, begin);
  }
}

bool HashedCharNgramsFunction::Setup(TaskContext* context) {
  include_terminators_ = GetBoolParameter("include_terminators", false);
  id_dim_ = GetIntParameter("id_dim", 10000);
  const int size = GetIntParameter("size", 3);
  use_outside_ = GetBoolParameter("use_outside", false);
  // Both come with the model: a bad value fails its set-up.
  if (!POMAR_SOFT_CHECK((size) > (0), "for parameter size of " + name())) return false;
  if (!POMAR_SOFT_CHECK((id_dim_) > (0), "for parameter id_dim of " + name())) return false;
  // `size` is known to be positive here, so the constructor's POMAR_CHECK cannot end the process
  // over a model's parameter.
  extractor_ = std::make_unique<CharNgramExtractor>(size);
  return true;
}

bool HashedCharNgramsFunction::Init(TaskContext* context) {
  // A function that was never set up has id_dim 10000 but no extractor; its
  // Evaluate then adds nothing.
  set_feature_type(new NumericFeatureType(name(), use_outside_ ? id_dim_ + 1 : id_dim_));
  return true;
}

void HashedCharNgramsFunction::Evaluate(const WorkspaceSet& workspaces, const Sentence& sentence,
                                        int focus, FeatureVector* result) const {
  if (!FocusInSentence(sentence, focus)) {
    // With id_dim 10000 the hashes use 0 to 9999, so 10000 is free to mean outside; Init declares
    // the extra value.
    if (use_outside_) result->add(feature_type(), id_dim_);
    return;
  }
  if (extractor_ == nullptr) return;
  const std::string& word = sentence.token(focus).word();
  const uint32_t id_dim = static_cast<uint32_t>(id_dim_);
  auto add = [&](absl::string_view ngram) {
    // Seed and modulus determine the id of an n-gram, so changing either renumbers the features.
    // Different n-grams may share an id, and a repeated one is added each time.
    const uint32_t hash = utils::Hash32(ngram.data(), ngram.size(), 0xBEEF);
    result->add(feature_type(), hash % id_dim);
  };
  if (include_terminators_) {
    // The terminators count as characters: "ab" with size 3 gives "^ab" and "ab$", but nothing
    // without them. The joined string lives until the call returns, long enough for the views
    // passed to `add`.
    extractor_->ProcessWord("^" + word + "$", add);
  } else {
    extractor_->ProcessWord(word, add);
  }
}

bool WordByte::Init(TaskContext* context) {
  set_feature_type(new ByteFeatureType(name()));
  return true;
}

FeatureValue WordByte::Compute(const WorkspaceSet& workspaces, const Sentence& sentence,
                               int focus) const {
  if (!FocusInSentence(sentence, focus)) return 256;
  const std::string& word = sentence.token(focus).word();
  const int64_t length = static_cast<int64_t>(word.size());
  int64_t position = descriptor()->argument();
  // For "cat", argument -1 becomes 2 and selects "t"; -4 becomes -1 and falls through to 256,
  // which no byte can equal.
  if (position < 0) position += length;
  if (position < 0 || position >= length) return 256;
  return static_cast<unsigned char>(word[position]);
}

}  // namespace mobile
}  // namespace nlp_pomar
