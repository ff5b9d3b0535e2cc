/*
 * Splits text into words by deciding, character by character, whether a new word starts. The
 * constructor loads a model provider's network and features, and only if every step succeeds does
 * the object become usable. Tokenize then turns the text into one-character tokens, settles clear
 * cases by break characters and an English shortcut, asks the network about the rest and merges
 * characters into words.
 */
#include "nlp/pomar/components/segmentation/mobile/binary_segmenter.h"

#include <utility>

#include "absl/log/log.h"
#include "google/protobuf/arena.h"
#include "i18n/languages/language_utils.h"
#include "i18n/utf8/char_properties.h"
#include "nlp/pomar/components/segmentation/mobile/model_provider.h"
#include "nlp/pomar/components/segmentation/mobile/segmenter_utils.h"
#include "nlp/pomar/components/segmentation/mobile/static_model_provider.h"

namespace nlp_pomar {
namespace mobile {

// Failures are logged, not thrown: the object still exists, but valid_ is set only on the last
// line, so after any early return Tokenize yields no tokens.
BinarySegmenterImpl::BinarySegmenterImpl(const std::string& model_provider_name) {
  const segmenter::ModelProvider* provider = segmenter::GetModelProvider(model_provider_name);
  if (provider == nullptr) {
    LOG(ERROR) << "Unable to get model provider " << model_provider_name;
    return;
  }
  const EmbeddingNetworkParams* params = provider->GetNnParams();
  if (params == nullptr) {
    LOG(ERROR) << "Unable to get NN params";
    return;
  }
  network_ = std::make_unique<EmbeddingNetwork>(params);
  if (!network_->is_valid()) {
    // Scoring would fail at every character and join the whole text.
    LOG(ERROR) << "Invalid network of model provider " << model_provider_name << ": "
               << network_->error();
    return;
  }
  const TaskContext* provider_context = provider->GetTaskContext();
  if (provider_context == nullptr) {
    LOG(ERROR) << "Unable to get TaskContext";
    return;
  }
  // The feature functions find the same provider through the copy.
  TaskContext context = *provider_context;
  // Has to precede Setup and Init, which receive this context.
  context.SetParameter(segmenter::ModelProvider::GetTaskContextParameterName(),
                       model_provider_name);
  if (!Setup(&context)) return;
  if (!feature_extractor_.Init(&context)) {
    LOG(ERROR) << "Unable to initialize the segmenter's feature extractor";
    return;
  }
  // The registry filled here is what Tokenize uses to reset its workspaces for each text.
  feature_extractor_.RequestWorkspaces(&workspace_registry_);
  valid_ = true;
}

bool BinarySegmenterImpl::Setup(TaskContext* context) {
  if (!feature_extractor_.Setup(context)) {
    LOG(ERROR) << "Unable to set up the segmenter's feature extractor";
    return false;
  }
  const std::string code = context->Get("language", "");
  // The language decides whether Tokenize may use its English shortcut.
  if (!LanguageFromCode(code, &language_)) {
    LOG(ERROR) << "Unknown model language \"" << code << "\"";
    return false;
  }
  return true;
}

bool BinarySegmenterImpl::CreateOneCharacterTokens(absl::string_view text, Sentence* sentence) {
  std::vector<absl::string_view> chars;
  SegmenterUtils::GetUTF8Chars(text, &chars);
  SegmenterUtils::SetCharsAsTokens(text, chars, sentence);
  return !chars.empty();
}

// Returns the index of the highest score. On a tie the lower index wins, so equal scores for 0 and
// 1 give 0, which Tokenize reads as joining the character to the current word.
int BinarySegmenterImpl::PredictLabel(const Sentence& sentence, int index,
                                      const WorkspaceSet& workspaces) const {
  std::vector<FeatureVector> features(feature_extractor_.NumEmbeddings());
  feature_extractor_.ExtractFeatures(workspaces, sentence, index, &features);
  std::vector<float> scores;
  network_->ComputeFinalScores(features, &scores);
  int best = 0;
  for (int k = 1; k < static_cast<int>(scores.size()); ++k) {
    if (scores[k] > scores[best]) best = k;
  }
  return best;
}

void BinarySegmenterImpl::Tokenize(absl::string_view text, std::vector<Token*>* tokens) const {
  // The vector owns its tokens: whatever it holds on entry is deleted, so the entries must be
  // heap-allocated. The caller owns the new ones.
  for (Token* token : *tokens) delete token;
  tokens->clear();
  if (!valid_) {
    LOG(WARNING) << "Tokenize invoked on invalid tokenizer";
    return;
  }
  // Owns the one-character sentence, which is freed on return; the result tokens are therefore
  // allocated separately.
  google::protobuf::Arena arena;
  Sentence* sentence = google::protobuf::Arena::CreateMessage<Sentence>(&arena);
  if (!CreateOneCharacterTokens(text, sentence)) return;

  WorkspaceSet workspaces;
  workspaces.Reset(workspace_registry_);
  feature_extractor_.Preprocess(&workspaces, sentence);

  const bool english = language_ == i18n::languages::ENGLISH;
  const int n = sentence->token_size();
  std::vector<std::unique_ptr<Token>> words;
  bool previous_break = false;
  bool previous_punctuation = false;
  for (int i = 0; i < n; ++i) {
    const Token& ch = sentence->token(i);
    const std::string& word = ch.word();
    const bool cur_break = SegmenterUtils::IsBreakChar(word);
    const bool cur_punct = is_punctuation_or_symbol(word.data(), static_cast<int>(word.size()));
    const bool next_apostrophe = i < n - 1 && sentence->token(i + 1).word() == "'";
    bool new_word = i == 0 || previous_break || cur_break;
    // Inside an English word, plain characters are joined without asking the network. In "don't"
    // it is asked at the n, the apostrophe and the t, but not at the o. Other languages ask at
    // every character not next to a break.
    if (!new_word && (!english || previous_punctuation || next_apostrophe || cur_punct)) {
      new_word = PredictLabel(*sentence, i, workspaces) == 1;
    }
    // Joining uses words.back(), which needs at least one word.
    if (!new_word && words.empty()) new_word = true;
    if (!new_word) {
      Token* last = words.back().get();
      last->mutable_word()->append(word);
      // The merged token keeps its first byte and now ends where this character ends.
      last->set_last_byte(ch.last_byte());
    } else if (!cur_break) {
      auto token = std::make_unique<Token>();
      token->set_word(word);
      token->set_first_byte(ch.first_byte());
      token->set_last_byte(ch.last_byte());
      words.push_back(std::move(token));
    }
    // A break character adds no token itself, but it makes the next character start a new word.
    previous_break = cur_break;
    previous_punctuation = cur_punct;
  }
  for (std::unique_ptr<Token>& token : words) {
    // Released tokens pass to the caller; rejected ones are freed along with words.
    if (SegmenterUtils::IsValidSegment(*sentence, *token)) tokens->push_back(token.release());
  }
}

BinarySegmenter::BinarySegmenter(const std::string& model_provider_name)
    : impl_(std::make_unique<BinarySegmenterImpl>(model_provider_name)) {}

BinarySegmenter::~BinarySegmenter() = default;

// The static data is registered while the argument is evaluated, so its provider name exists
// before the base constructor looks it up.
SegmenterForTranslate::SegmenterForTranslate()
    : BinarySegmenter(segmenter::RegisterModelProviderFromStaticData()) {}

}  // namespace mobile
}  // namespace nlp_pomar
