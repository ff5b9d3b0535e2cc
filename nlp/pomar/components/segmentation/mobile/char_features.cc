/*
 * Turns each token of a sentence into a number for the embedding network: a character id, the id
 * of a character pair, or a hash. Init fixes the value range, from the provider's map where there
 * is one; RequestWorkspaces reserves a slot, Preprocess fills it once per sentence, and Compute
 * reads it. The shared base class does the caching and range checks, while the functions supply
 * the values. Init, and for the hash Setup before it, must come first, since the outside value
 * depends on the sizes they set.
 */
#include "nlp/pomar/components/segmentation/mobile/char_features.h"

#include "absl/log/log.h"
#include "nlp/pomar/components/common/mobile/hash.h"
#include "nlp/pomar/components/segmentation/mobile/segmenter_utils.h"

namespace nlp_pomar {
namespace mobile {
namespace {

segmenter::ModelProvider* ProviderForCharFeatures(TaskContext* context, const std::string& name) {
  segmenter::ModelProvider* provider = segmenter::GetModelProvider(context);
  if (provider == nullptr) {
    LOG(ERROR) << "No model provider for " << name;
  }
  return provider;
}

}  // namespace

POMAR_REGISTER_CLASS_COMPONENT(SentenceFeature, "char", CharFeatureFunction);
POMAR_REGISTER_CLASS_COMPONENT(SentenceFeature, "char-bigram", CharBigramFeatureFunction);
POMAR_REGISTER_CLASS_COMPONENT(SentenceFeature, "hashed-char", HashedCharFeatureFunction);
POMAR_REGISTER_CLASS_COMPONENT(ParserIndexFeatureFunction, "char", ParserCharFeatureFunction);
POMAR_REGISTER_CLASS_COMPONENT(ParserIndexFeatureFunction, "char-bigram",
                               ParserCharBigramFeatureFunction);

void CharWorkspaceFeature::RequestWorkspaces(WorkspaceRegistry* registry) {
  workspace_ = registry->Request<VectorIntWorkspace>(WorkspaceName());
}

void CharWorkspaceFeature::Preprocess(WorkspaceSet* workspaces, const Sentence* sentence) const {
  // -1 means that no workspace was requested. If another function of the same workspace name has
  // filled the slot, its values are reused.
  if (workspace_ < 0 || workspaces->Has<VectorIntWorkspace>(workspace_)) return;
  // Prefilled with the outside value because ComputeValues may leave positions unset: of three
  // tokens, the bigram function writes 0 and 1, and 2 keeps the prefilled value.
  auto* values = new VectorIntWorkspace(sentence->token_size(), static_cast<int>(OutsideValue()));
  ComputeValues(*sentence, values);
  workspaces->Set(workspace_, values);
}

FeatureValue CharWorkspaceFeature::Compute(const WorkspaceSet& workspaces,
                                           const Sentence& sentence, int focus) const {
  // For the bigram function the last token is already outside; an empty sentence gives it a range
  // of -1, so every focus is.
  if (focus < 0 || focus >= ValidRange(sentence)) return OutsideValue();
  if (workspace_ < 0 || !workspaces.Has<VectorIntWorkspace>(workspace_)) {
    // Not preprocessed: computed on the spot.
    VectorIntWorkspace values(sentence.token_size(), static_cast<int>(OutsideValue()));
    ComputeValues(sentence, &values);
    return values.element(focus);
  }
  const VectorIntWorkspace& values = workspaces.Get<VectorIntWorkspace>(workspace_);
  // A workspace of another sentence must not be read past its end.
  if (focus >= values.size()) return OutsideValue();
  return values.element(focus);
}

bool CharFeatureFunction::Init(TaskContext* context) {
  const segmenter::ModelProvider* provider = ProviderForCharFeatures(context, "char");
  if (provider == nullptr || provider->GetCharMap() == nullptr) return false;
  map_ = provider->GetCharMap();
  // Must be set before DomainSize() is read below. With a map of 100 characters, ids are 0 to 99,
  // break 100, unknown 101, outside 102, and the domain size is 103.
  num_chars_ = map_->size();
  set_feature_type(new NumericFeatureType(name(), DomainSize()));
  return true;
}

void CharFeatureFunction::ComputeValues(const Sentence& sentence,
                                        VectorIntWorkspace* values) const {
  for (int i = 0; i < sentence.token_size(); ++i) {
    const std::string& word = sentence.token(i).word();
    // Tested before the lookup, so a break character gets its own value even if the map holds it.
    if (SegmenterUtils::IsBreakChar(word)) {
      values->set_element(i, num_chars_);
      continue;
    }
    const int32_t id = map_->Find(word);
    values->set_element(i, id >= 0 ? id : num_chars_ + 1);
  }
}

bool CharBigramFeatureFunction::Init(TaskContext* context) {
  const segmenter::ModelProvider* provider = ProviderForCharFeatures(context, "char-bigram");
  if (provider == nullptr || provider->GetCharBigramMap() == nullptr) return false;
  map_ = provider->GetCharBigramMap();
  num_bigrams_ = map_->size();
  set_feature_type(new NumericFeatureType(name(), DomainSize()));
  return true;
}

void CharBigramFeatureFunction::ComputeValues(const Sentence& sentence,
                                              VectorIntWorkspace* values) const {
  const std::string& text = sentence.sentence_text();
  const int64_t size = static_cast<int64_t>(text.size());
  for (int i = 0; i + 1 < sentence.token_size(); ++i) {
    const int64_t first = sentence.token(i).first_byte();
    const int64_t last = sentence.token(i + 1).last_byte();
    int value = num_bigrams_;
    // Offsets that do not span the text name no bigram.
    if (first >= 0 && first <= last && last < size) {
      // last_byte is inclusive, hence the + 1: two three-byte characters at the start span 0 to 5
      // and look up 6 bytes.
      const int32_t id = map_->Find(absl::string_view(text).substr(first, last - first + 1));
      if (id >= 0) value = id;
    }
    values->set_element(i, value);
  }
}

bool HashedCharFeatureFunction::Setup(TaskContext* context) {
  dimension_ = GetIntParameter("char_id_dimension", 1000);
  // At 1 the modulus in ComputeValues would be 0. At 2 every word hashes to 0 and 1 means outside;
  // the default 1000 gives 0 to 998, with 999 outside.
  if (dimension_ < 2) {
    LOG(ERROR) << "hashed-char needs a char_id_dimension of at least 2, got " << dimension_;
    return false;
  }
  return true;
}

bool HashedCharFeatureFunction::Init(TaskContext* context) {
  set_feature_type(new NumericFeatureType(name(), DomainSize()));
  return true;
}

void HashedCharFeatureFunction::ComputeValues(const Sentence& sentence,
                                              VectorIntWorkspace* values) const {
  const uint32_t modulus = static_cast<uint32_t>(dimension_ - 1);
  for (int i = 0; i < sentence.token_size(); ++i) {
    const std::string& word = sentence.token(i).word();
    values->set_element(
        i, static_cast<int>(utils::Hash32(word.data(), word.size(), 0xBEEF) % modulus));
  }
}

}  // namespace mobile
}  // namespace nlp_pomar
