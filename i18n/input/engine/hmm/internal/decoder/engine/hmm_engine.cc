/*
 * Builds the decoding pipeline from the first accepted decoder setting and afterwards keeps it
 * supplied with settings and models. RefreshData drives it: the setting client delivers values
 * through OnSettingChanged, then models whose data went stale under an unchanged setting are
 * loaded again. The engine owns models through counted handles, while the pipeline stages work
 * with raw pointers, so replacing a handle must be followed by handing the new pointer on. Stages
 * made in InitByDecoderSetting are null until then, and initialized_ tells whether they may be
 * used.
 */
#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/decoder/viterbi/contextual_ngram_viterbi_decoder_delegate.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine_factory.h"
#include "i18n/input/engine/hmm/internal/storage/word_attributes/annotation_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/word_attributes/polyphone_word_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_utils.h"

namespace i18n_input::engine::hmm {
namespace {

// The model a counted handle holds, as the interface the engine uses it
// through; null for an empty handle or a model of another kind.
template <typename T, typename Handle>
T* EngineModelAs(const Handle& handle) {
  // The cast goes from the general model interface to the one asked for, so a model of the wrong
  // kind leaves the handle filled while the result is null. Callers therefore test this pointer
  // and not the handle.
  return handle == nullptr ? nullptr : dynamic_cast<T*>(handle->get());
}

}  // namespace

// The two token dictionaries differ only in their order flag, and the two generation models only
// in the setting type they follow. ngram_delegate_ starts as the plain delegate, so
// ReloadLanguageModel and ResetDecoderSetting can use it without a null check.
HmmEngine::HmmEngine(const std::string& engine_id, const std::string& user_id,
                     DataManager* data_manager, SettingManager* setting_manager)
    : engine_id_(engine_id),
      data_manager_(data_manager),
      setting_client_(setting_manager, engine_id, user_id, kHmmEngineSettingTypes,
                      kHmmEngineSettingTypeCount, this),
      token_dictionary_(data_manager, setting_manager, engine_id, user_id,
                        /*is_forward_order=*/false),
      forward_order_token_dictionary_(data_manager, setting_manager, engine_id, user_id,
                                      /*is_forward_order=*/true),
      token_expander_(data_manager, setting_manager, engine_id, user_id),
      prediction_lstm_model_(data_manager, setting_manager, engine_id, user_id),
      rerank_lstm_model_(data_manager, setting_manager, engine_id, user_id),
      decoding_generation_model_(data_manager, setting_manager, engine_id, user_id,
                                 proto::DECODING_DICTIONARY_DATA_SETTING),
      ngram_delegate_(std::make_unique<NGramViterbiDecoderDelegate>()),
      prediction_generation_model_(data_manager, setting_manager, engine_id, user_id,
                                   proto::PREDICTION_DICTIONARY_DATA_SETTING),
      touch_decoder_(engine_id, user_id, setting_manager) {}

// Members are destroyed in reverse order of declaration, so state_decoder_ and candidate_list_,
// which were built over the token decoder's lattice or on top of it, go before token_decoder_.
// Keep this in mind when moving fields in the header.
HmmEngine::~HmmEngine() = default;

// Defined with the engine so that the factory's library depends on the
// engine's and not the other way round: the managers are reached through
// the factory's virtual accessors.
std::unique_ptr<HmmEngine> HmmEngineFactory::CreateEngine(const std::string& engine_id,
                                                          const std::string& user_id) {
  auto engine =
      std::make_unique<HmmEngine>(engine_id, user_id, GetDataManager(), GetSettingManager());
  // A failed initialisation is only logged: the caller still gets a non-null engine and has to ask
  // initialized() to learn whether a decoder setting was accepted.
  engine->Initialize();
  return engine;
}

// The call goes through the interface and stays virtual, so an override in a derived class is the
// one that runs.
void HmmEngine::Initialize() { static_cast<HmmEngineInterface*>(this)->RefreshData(); }

// Settings come first, since they may build the pipeline; models follow, and the candidate limits
// come after the generation models they look up.
void HmmEngine::RefreshData() {
  // This runs on every refresh, including the first, so Reset has to work while the pipeline
  // pointers are still null.
  Reset();
  // Calls back into OnSettingChanged on this object; an accepted decoder setting turns
  // initialized_ true during this call.
  setting_client_.RefreshSetting();
  // Everything below dereferences token_decoder_, state_decoder_ or candidate_list_ somewhere, and
  // these exist only after an accepted decoder setting.
  if (!initialized_) {
    LOG(ERROR) << "Engine not initialized. Check whether decoder settings are specified "
                  "completely.";
    return;
  }

  const bool reloaded = token_dictionary_.RefreshData();
  HandOnTokenDictionaries(reloaded, forward_order_token_dictionary_.RefreshData());
  // The model and both its thresholds are passed together, and only after a reload, so the
  // thresholds in use belong to the loaded model.
  if (prediction_lstm_model_.RefreshData()) {
    prediction_candidate_list_.set_lstm_model(&prediction_lstm_model_,
                                              prediction_lstm_model_.context_threshold(),
                                              prediction_lstm_model_.score_threshold());
  }
  if (rerank_lstm_model_.RefreshData()) candidate_list_->set_rerank_model(&rerank_lstm_model_);

  // The reload attempt comes first in the condition and so happens whatever the beam size. The
  // warning is about an absent setting only: a setting that is present but names no usable model
  // still counts as true. With a beam size of 0 no language model is wanted, hence no warning.
  if (!RefreshModelIfObsolete(proto::LANGUAGE_MODEL_DATA_SETTING, language_model_,
                              &HmmEngine::ReloadLanguageModel) &&
      decoder_setting_.viterbi_beam_size() != 0) {
    LOG(WARNING) << "Unable to get language model data setting";
  }
  RefreshModelIfObsolete(proto::PREDICTION_LANGUAGE_MODEL_DATA_SETTING, prediction_language_model_,
                         &HmmEngine::ReloadPredictionLanguageModel);
  // Shares its handle with the call above. If that call has just loaded a model, the handle is
  // current and this one does nothing; it reloads only when the handle is still empty or outdated.
  RefreshModelIfObsolete(proto::PREDICTION_NGRAM_MODEL_DATA_SETTING, prediction_language_model_,
                         &HmmEngine::ReloadPredictionNgramModel);
  RefreshModelIfObsolete(proto::TOKEN_LANGUAGE_MODEL_DATA_SETTING, token_language_model_,
                         &HmmEngine::ReloadTokenLanguageModel);
  // Handed on also when absent, so that a withdrawn model is never read.
  token_decoder_->SetTokenLanguageModel(token_language_model());
  RefreshModelIfObsolete(proto::TWIDDLER_DATA_SETTING, twiddler_, &HmmEngine::ReloadTwiddler);
  RefreshModelIfObsolete(proto::BLACKLIST_DATA_SETTING, blacklist_, &HmmEngine::ReloadBlacklist);

  token_expander_.RefreshData();
  token_decoder_->SetTokenExpanderManager(&token_expander_);
  decoding_generation_model_.RefreshData();
  prediction_generation_model_.RefreshData();
  state_decoder_->SetGenerationModel(&decoding_generation_model_);

  // Must follow the refresh of decoding_generation_model_, because the limits are stored under
  // that model's dictionary indexes.
  ReloadCandidateLimitSetting();
  touch_decoder_.RefreshData();
}

void HmmEngine::ResetUserId(const std::string& user_id) {
  // The token dictionaries follow the user too; what they reload here the
  // refresh below no longer reports, so it is handed on afterwards.
  const bool reloaded = token_dictionary_.ResetUserId(user_id);
  // Kept in a variable of its own because the two dictionaries reload independently and are handed
  // to different decoders.
  const bool forward_reloaded = forward_order_token_dictionary_.ResetUserId(user_id);
  token_expander_.ResetUserId(user_id);
  decoding_generation_model_.ResetUserId(user_id);
  prediction_generation_model_.ResetUserId(user_id);
  setting_client_.ResetUserId(user_id);
  RefreshData();
  // RefreshData may have returned early with no pipeline built, in which case there is no decoder
  // to hand anything to.
  if (initialized_) HandOnTokenDictionaries(reloaded, forward_reloaded);
}

// Requires an initialised engine, as neither decoder is checked for null. The state decoder takes
// only the dictionary that is not in forward order; the token decoder takes both.
void HmmEngine::HandOnTokenDictionaries(bool reloaded, bool forward_reloaded) {
  // The decoders keep iterators into the members: each reload is handed on.
  if (reloaded) {
    token_decoder_->SetTokenDictionary(&token_dictionary_);
    state_decoder_->SetTokenDictionary(&token_dictionary_);
  }
  if (forward_reloaded) {
    token_decoder_->SetForwardOrderTokenDictionary(&forward_order_token_dictionary_);
  }
}

void HmmEngine::OnSettingChanged(proto::SettingType type, const std::string& value) {
  switch (type) {
    case proto::LANGUAGE_MODEL_DATA_SETTING:
      ReloadLanguageModel(value);
      break;
    case proto::TWIDDLER_DATA_SETTING:
      ReloadTwiddler(value);
      break;
    case proto::DECODER_SETTING:
      ResetDecoderSetting(value);
      break;
    case proto::PREDICTION_LANGUAGE_MODEL_DATA_SETTING:
      ReloadPredictionLanguageModel(value);
      break;
    case proto::TOKEN_LANGUAGE_MODEL_DATA_SETTING:
      ReloadTokenLanguageModel(value);
      break;
    case proto::ANNOTATION_DICTIONARY_DATA_SETTING:
      ReloadAnnotationDictionary(value);
      break;
    case proto::PREDICTION_NGRAM_MODEL_DATA_SETTING:
      ReloadPredictionNgramModel(value);
      break;
    case proto::EMOJI_DICTIONARY_DATA_SETTING:
      ReloadEmojiDictionary(value);
      break;
    case proto::BLACKLIST_DATA_SETTING:
      ReloadBlacklist(value);
      break;
    // Types without a case are ignored, among them the phonetic mappings type, although it is on
    // the watched list.
    default:
      break;
  }
}

// Works in two phases: everything that can be refused is made in local variables first, and only
// then are members changed. The first accepted setting also builds the pipeline; later ones
// reconfigure the existing stages.
void HmmEngine::ResetDecoderSetting(const std::string& value) {
  proto::DecoderSetting setting;
  if (!setting.ParseFromString(value)) {
    LOG(ERROR) << "Parse decoder setting failed.";
    return;
  }
  // Both names come from data: one that is not registered refuses the whole
  // setting and leaves the engine as it was.
  std::unique_ptr<InputNormalizerInterface> normalizer;
  // An empty name is valid and leaves the local null, which later removes the normalizer of an
  // earlier setting.
  if (!setting.input_normalizer_name().empty()) {
    absl::StatusOr<std::unique_ptr<InputNormalizerInterface>> made =
        InputNormalizerRegisterer::CreateByName(setting.input_normalizer_name());
    if (!made.ok()) {
      LOG(ERROR) << "Decoder setting refused: unknown input normalizer: " << made.status();
      return;
    }
    normalizer = *std::move(made);
  }
  std::unique_ptr<TokenDecoderBase> token_decoder;
  // The token decoder is made once. A later setting that names another one does not replace it,
  // since the other stages hold references to its lattice; it only receives the new values through
  // ResetDecoderSetting.
  if (!initialized_) {
    absl::StatusOr<std::unique_ptr<TokenDecoderBase>> made =
        TokenDecoderBaseRegisterer::CreateByName(
            setting.token_decoder_setting().token_decoder_name(), input_decoder_.input_lattice(),
            separator_manager_, &token_path_recorder_, &token_score_recorder_,
            setting.token_decoder_setting());
    if (!made.ok()) {
      LOG(ERROR) << "Decoder setting refused: unknown token decoder: " << made.status();
      return;
    }
    token_decoder = *std::move(made);
  }

  // From here on nothing is refused. The swap leaves the previous setting in the local variable,
  // so the code below reads `current`.
  decoder_setting_.Swap(&setting);
  const proto::DecoderSetting& current = decoder_setting_;
  // Has to come before the calls below, which dereference token_decoder_, state_decoder_ and the
  // lists.
  if (!initialized_) InitByDecoderSetting(std::move(token_decoder));

  input_decoder_.ResetDecoderSetting(current);
  token_path_recorder_.ResetMaxInEdgeNum(current.token_lattice_max_in_edge_num());
  token_score_recorder_.ResetMaxInEdgeNum(current.token_lattice_max_in_edge_num());
  token_decoder_->ResetDecoderSetting(current);
  state_end_recorder_.ResetMaxInEdgeNum(current.state_lattice_max_in_edge_num());

  // Without this field the current delegate stays, even if an earlier setting made it a contextual
  // one.
  if (current.has_polyphone_word_dictionary_data_id()) {
    polyphone_word_dictionary_.reset(
        data_manager_->RefAndGetDataModel(current.polyphone_word_dictionary_data_id()));
    auto* dictionary = EngineModelAs<PolyphoneWordDictionaryInterface>(polyphone_word_dictionary_);
    // The dictionary is null when the id yields no model or one of another kind. The contextual
    // delegate is still installed then, with a null dictionary.
    if (dictionary != nullptr) dictionary->SetFallbackFactor(current.polyphone_fallback_factor());
    std::unique_ptr<ContextualNGramViterbiDecoderDelegate> contextual =
        current.use_t13n_contextual_delegate()
            ? std::make_unique<ContextualRt13nViterbiDecoderDelegate>()
            : std::make_unique<ContextualNGramViterbiDecoderDelegate>();
    // The language model is carried over from the old delegate, which the assignment below
    // destroys. Otherwise it would be lost until the next language model reload, as a decoder
    // setting alone does not trigger one.
    contextual->SetNGramModelReader(ngram_delegate_->model());
    contextual->SetPolyphoneWordDictionary(dictionary);
    contextual->SetTokenBuilder(token_builder_.get());
    ngram_delegate_ = std::move(contextual);
  }

  // Placed after the possible replacement so that the delegate actually in use gets the setting.
  ngram_delegate_->ResetDecoderSetting(current);
  ViterbiDecoder::Options options;
  options.nbest = current.viterbi_beam_size();
  options.transition_score = current.viterbi_transition_score();
  options.prune_margin = current.viterbi_score_beam();
  options.keep_nbest_on_prune = current.viterbi_keep_beam_when_pruning();
  // The search holds a raw pointer to the delegate, so it must be given the current one each time:
  // the previous delegate may have been destroyed just above.
  viterbi_decoder_.Initialize(options, ngram_delegate_.get(),
                              current.secondary_viterbi_beam_size());

  state_decoder_->ResetDecoderSetting(current);
  state_selection_manager_->ResetMaxInEdgeNum(current.state_lattice_max_in_edge_num());
  candidate_list_->ResetDecoderSetting(current);
  prediction_candidate_list_.ResetDecoderSetting(current);

  input_normalizer_ = std::move(normalizer);
  // Set only once all stages exist and are configured; later decoder settings then skip
  // construction.
  initialized_ = true;
  token_candidate_list_->set_no_candidate_languages(
      {current.no_token_candidate_language().begin(), current.no_token_candidate_language().end()});
  // Separator rules are added one by one, so without clearing, those of the previous setting would
  // remain in force beside the new ones.
  candidate_list_->ClearCandidatesSeparators();
  for (const proto::CandidateSeparatorRule& rule : current.candidate_separator_rule()) {
    candidate_list_->AddCandidatesSeparator(rule.previous_category(), rule.next_category(),
                                            rule.separator());
  }
}

// The order of construction follows the dependencies: each stage takes references or raw pointers
// to those made before it. Where two stages need each other, the second is passed back through a
// setter once it exists.
void HmmEngine::InitByDecoderSetting(std::unique_ptr<TokenDecoderBase> token_decoder) {
  token_decoder_ = std::move(token_decoder);
  // Refers to the lattice inside token_decoder_ and is shared by several stages below, which is
  // why the token decoder must not be replaced while they live.
  const TokenLattice& token_lattice = token_decoder_->token_lattice();
  token_selection_manager_ = std::make_unique<TokenSelectionManager>(token_lattice);
  state_decoder_ = std::make_unique<StateDecoder>(
      token_lattice, &decoding_generation_model_, &prediction_generation_model_, separator_manager_,
      &viterbi_decoder_, *token_selection_manager_, &state_start_recorder_, &state_end_recorder_,
      &token_score_recorder_);
  state_selection_manager_ =
      std::make_unique<StateSelectionManager>(state_decoder_->state_lattice());
  // Closes a cycle: the selection manager is built over the state decoder's own lattice and so
  // cannot be a constructor argument. The token builder below is passed back for the same reason.
  state_decoder_->set_state_selection_manager(state_selection_manager_.get());
  token_builder_ = std::make_unique<TokenBuilder>(input_decoder_.input_lattice(), token_lattice,
                                                  *token_decoder_, *state_decoder_,
                                                  *token_selection_manager_, &token_dictionary_);
  state_decoder_->set_token_builder(token_builder_.get());
  segment_builder_ =
      std::make_unique<SegmentBuilder>(state_selection_manager_.get(), token_builder_.get());
  state_compatible_filter_ =
      std::make_unique<StateCompatibleFilter>(state_selection_manager_.get());
  candidate_list_ = std::make_unique<CandidateList>(
      &state_decoder_->state_lattice(), &state_end_recorder_, state_compatible_filter_.get(),
      &viterbi_decoder_, token_builder_.get(), segment_builder_.get(), &decoding_generation_model_);
  // Models delivered before the list existed.
  candidate_list_->set_twiddler(twiddler());
  candidate_list_->set_annotation_dictionary(annotation_dictionary());
  candidate_list_->set_emoji_dictionary(emoji_dictionary());
  token_string_provider_ =
      std::make_unique<TokenStringProvider>(token_decoder_.get(), &token_dictionary_);
  token_candidate_list_ = std::make_unique<TokenCandidateList>(
      &token_lattice, token_decoder_.get(), token_string_provider_.get(), &token_path_recorder_,
      &composition_score_provider_);
  composition_manager_ = std::make_unique<CompositionManager>(
      &input_decoder_.input_lattice(), &state_decoder_->state_lattice(), &viterbi_decoder_,
      state_selection_manager_.get(), segment_builder_.get(), &composition_score_provider_);
  // The last cycle: the string provider needs the token decoder, the selection manager needs the
  // provider, and the token decoder needs the selection manager.
  token_decoder_->SetTokenSelectionManager(token_selection_manager_.get());
  token_selection_manager_->SetTokenStringProvider(token_string_provider_.get());
}

void HmmEngine::ReloadDataModel(const std::string& value, absl::string_view error,
                                ModelRef* handle) {
  std::vector<std::string> ids;
  if (!setting_utils::ParseDataIds(value, &ids)) {
    LOG(ERROR) << error;
    // A failed parse may have left some ids behind; clearing them makes failure take the same path
    // as an empty list.
    ids.clear();
  }
  // Only the first id counts: a list of "a" and "b" loads "a". The old model may be freed here, so
  // the caller has to replace every raw pointer taken from this handle.
  handle->reset(ids.empty() ? nullptr : data_manager_->RefAndGetDataModel(ids.front()));
}

bool HmmEngine::RefreshModelIfObsolete(proto::SettingType type, const ModelRef& handle,
                                       void (HmmEngine::*reload)(const std::string&)) {
  const std::string* value = setting_client_.GetSetting(type);
  if (value == nullptr) return false;
  // A tag other than kCurrentTag marks a model as outdated. The setting value itself is unchanged;
  // running it through the reload again looks the same id up afresh.
  if (handle == nullptr || handle->tag() != ModelHolder::kCurrentTag) (this->*reload)(*value);
  return true;
}

// Like the accessors below, this lends a pointer that is valid only while the handle keeps its
// model, so fetch it again after each reload.
LanguageModelReaderBase* HmmEngine::language_model() const {
  return EngineModelAs<LanguageModelReaderBase>(language_model_);
}

LanguageModelReaderBase* HmmEngine::token_language_model() const {
  return EngineModelAs<LanguageModelReaderBase>(token_language_model_);
}

CandidateListTwiddlerInterface* HmmEngine::twiddler() const {
  return EngineModelAs<CandidateListTwiddlerInterface>(twiddler_);
}

const AnnotationDictionary* HmmEngine::annotation_dictionary() const {
  return EngineModelAs<const AnnotationDictionary>(annotation_dictionary_);
}

const DictionaryInterface* HmmEngine::emoji_dictionary() const {
  return EngineModelAs<const DictionaryInterface>(emoji_dictionary_);
}

const BloomFilterBlacklist* HmmEngine::blacklist() const {
  return EngineModelAs<const BloomFilterBlacklist>(blacklist_);
}

LanguageModelReaderBase* HmmEngine::prediction_language_model() const {
  return EngineModelAs<LanguageModelReaderBase>(prediction_language_model_);
}

void HmmEngine::ReloadLanguageModel(const std::string& value) {
  // With no beam the handle and the delegate's model are left as they are. The decoder setting is
  // delivered before this one, so the size tested is the new one.
  if (decoder_setting_.viterbi_beam_size() == 0) return;
  ReloadDataModel(value, "Parsing language model setting failed.", &language_model_);
  ngram_delegate_->SetNGramModelReader(language_model());
  // Must follow the line above, so that the search refreshes against the new model and not the
  // released one.
  viterbi_decoder_.RefreshData();
}

void HmmEngine::ReloadPredictionLanguageModel(const std::string& value) {
  ReloadDataModel(value, "Parsing prediction language model setting failed.",
                  &prediction_language_model_);
  // This setting carries no score threshold, so 0 is passed; the n-gram variant below passes its
  // own value. The list is an ordinary member and exists before any decoder setting, so no null
  // check is needed.
  prediction_candidate_list_.set_ngram_model(prediction_language_model(), 0);
  prediction_candidate_list_.Reset();
}

// Only the handle changes here. The token decoder may not exist yet, and RefreshData passes it the
// pointer after the settings have been delivered.
void HmmEngine::ReloadTokenLanguageModel(const std::string& value) {
  ReloadDataModel(value, "Parsing token language model setting failed.", &token_language_model_);
}

void HmmEngine::ReloadTwiddler(const std::string& value) {
  ReloadDataModel(value, "Parsing twiddler setting failed.", &twiddler_);
  // Without a list the model just waits in its handle, and InitByDecoderSetting passes it on when
  // the list is made.
  if (candidate_list_ != nullptr) candidate_list_->set_twiddler(twiddler());
}

void HmmEngine::ReloadAnnotationDictionary(const std::string& value) {
  ReloadDataModel(value, absl::StrCat("Parsing annotation dictionary setting failed: ", value),
                  &annotation_dictionary_);
  if (candidate_list_ != nullptr) {
    candidate_list_->set_annotation_dictionary(annotation_dictionary());
  }
}

void HmmEngine::ReloadPredictionNgramModel(const std::string& value) {
  proto::PredictionNgramModelDataSetting setting;
  if (!setting.ParseFromString(value)) {
    LOG(ERROR) << "Parsing prediction ngram model data setting failed.";
    // Clearing drops partly parsed fields, so a bad value removes the model and returns the
    // threshold to its default.
    setting.Clear();
  }
  prediction_language_model_.reset(
      setting.data_id().empty() ? nullptr : data_manager_->RefAndGetDataModel(setting.data_id(0)));
  prediction_candidate_list_.set_ngram_model(prediction_language_model(),
                                             setting.score_threshold());
  prediction_candidate_list_.Reset();
}

void HmmEngine::ReloadEmojiDictionary(const std::string& value) {
  ReloadDataModel(value, absl::StrCat("Parsing emoji dictionary setting failed: ", value),
                  &emoji_dictionary_);
  // Two users share this dictionary: the candidate list may not exist yet, while the prediction
  // list always does.
  if (candidate_list_ != nullptr) candidate_list_->set_emoji_dictionary(emoji_dictionary());
  prediction_candidate_list_.set_emoji_dictionary(emoji_dictionary());
}

void HmmEngine::ReloadBlacklist(const std::string& value) {
  ReloadDataModel(value, "Parsing blacklist setting failed.", &blacklist_);
  // The filter is a member that the prediction list was constructed with, so updating it here is
  // enough for predictions to see the new blacklist.
  sensitive_word_filter_.set_blacklist(blacklist());
}

// Rebuilds all limits on each refresh, because a reload of the generation model can change which
// index a data id has. Requires candidate_list_ to exist.
void HmmEngine::ReloadCandidateLimitSetting() {
  candidate_list_->ClearCandidatesCountLimits();
  for (const proto::CandidateLimitByDataSource& limit :
       decoder_setting_.candidate_limit_by_data_source()) {
    const int index = decoding_generation_model_.GetDictionaryIndex(limit.data_id());
    // An id the model does not know gives a negative index and its limit is skipped. With ids "a"
    // at index 2 and "b" at -1, only the limit for index 2 is added.
    if (index >= 0) candidate_list_->AddCandidatesCountLimits(index, limit.candidate_limit());
  }
}

}  // namespace i18n_input::engine::hmm
