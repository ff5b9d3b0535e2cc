#include "sdk/translators/tlv_translator.h"

#include <unicode/putil.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "absl/base/call_once.h"
#include "absl/base/const_init.h"
#include "absl/log/check.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/time/time.h"
#include "absl/synchronization/mutex.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/process_info.h"
#include "platform/system_log/system_log.h"
#include "schemas/offline_service.pb.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/core/tlv_log.h"
#include "sdk/core/tlv_safe_dispatch.h"
#include "sdk/core/tlv_translate_language.h"
#include "sdk/core/tlv_translate_remote_model.h"
#include "sdk/core/tlv_utilities.h"
#include "sdk/events/tlv_log_transport.h"
#include "sdk/events/tlv_nl_analytics_logger.h"
#include "sdk/translators/tlv_translate_model_loader.h"
#include "sdk/translators/tlv_translate_rapid_response.h"
#include "translating/native_app/dictionary/dictionary.h"
#include "translating/offline/translator/api/answer_audit.h"

using platform::foundation::Error;
using platform::foundation::ErrorPtr;
using platform::foundation::Notification;
using platform::foundation::NotificationCenter;
using translating::offline::service::DictSpec;
using translating::offline::service::TranslateRequest;
using translating::offline::service::TranslateResponse;

namespace {

constexpr char kModelFilesNotFound[] =
    "Translation model files not found. Make sure to call downloadModelIfNeeded and if that "
    "fails, delete the models and retry.";
constexpr char kInternalModelError[] = "Translator internal model error.";

struct TranslatorCache {
  absl::Mutex mu;
  std::map<std::string, std::weak_ptr<TLVTranslator>> translators ABSL_GUARDED_BY(mu);
};

TranslatorCache& Cache() {
  static auto* cache = new TranslatorCache;
  return *cache;
}

// At most one translator in the process loads a dictionary at a time.
ABSL_CONST_INIT absl::Mutex dictionary_load_mu(absl::kConstInit);

ABSL_CONST_INIT absl::Mutex factory_mu(absl::kConstInit);
TLVTranslator::DictionaryManagerFactory& Factory() {
  static auto* factory = new TLVTranslator::DictionaryManagerFactory;
  return *factory;
}

std::unique_ptr<TLVTranslator::DictionaryManager> MakeDictionaryManager() {
  TLVTranslator::DictionaryManagerFactory factory;
  {
    absl::MutexLock lock(&factory_mu);
    factory = Factory();
  }
  if (factory) return factory();
  return std::make_unique<TLVTranslator::DictionaryManager>();
}

// ICU finds its data beside the SDK's resources.
void SetIcuDataDirectoryOnce() {
  static absl::once_flag once;
  absl::call_once(once, [] {
    std::optional<std::string> bundle =
        platform::foundation::Bundle::Main().PathForResource("TolvaTranslate_resource", "bundle");
    if (bundle.has_value()) u_setDataDirectory(bundle->c_str());
  });
}

void LogWarning(long code, absl::string_view message) {
  TLVLogMessage(TLVLogLevelWarning, code, message);
}

// Options hold normalised codes, so "iw" and "he" already compare equal.
bool IsSameLanguage(const TLVTranslatorOptions& options) {
  return options.sourceLanguage().has_value() &&
         options.sourceLanguage() == options.targetLanguage();
}

bool IsEnglish(const std::optional<TLVTranslateLanguage>& language) {
  return language.has_value() && *language == TLVTranslateLanguageEnglish;
}

DictSpec MakeDictSpec(const std::string& source, const std::string& target,
                      const std::string& directory) {
  DictSpec spec;
  spec.set_source_language(source);
  spec.set_target_language(target);
  spec.set_variant(TLVTranslateDictionaryFormat);
  spec.set_dictionary_dir(directory);
  return spec;
}

// Refreshes one direction's rule files and names them in `spec`; false when
// the refresh failed (the DictSpec then names no rule files).
bool RefreshRapidResponses(const std::shared_ptr<TLVTranslateRapidResponse>& rules,
                           DictSpec* spec) {
  if (rules == nullptr || !rules->updateRapidResponseFiles()) return false;
  rules->updateDictSpec(spec);
  return true;
}

// The error of a dictionary load that ended with `code`.
ErrorPtr DictionaryLoadError(int32_t code) {
  // A missing package file (1) or directory (10), and the engine's "offline
  // file not found" (8), all mean the package is not on the device.
  const bool files_missing = code == translating::native_app::mergeddict::DICT_ERR_FILE_NOT_FOUND ||
                             code == translating::native_app::mergeddict::DICT_ERR_DIR_NOT_FOUND ||
                             code == translating::offline::service::RESULT_ERROR_OFFLINE_FILE_NOT_FOUND;
  ErrorPtr error;
  tlv_saveInternalMLErrorWithDescription(files_missing ? kModelFilesNotFound : kInternalModelError,
                                         &error);
  return error;
}

// Whether a translation answered with an error: every result from
// "corrupted" on is one.
bool IsFailedTranslation(const TranslateResponse& response) {
  return response.result() >= translating::offline::service::RESULT_ERROR_CORRUPTED;
}

TranslateRequest SentenceRequest(const std::string& text) {
  TranslateRequest request;
  request.set_text(text);
  request.set_produce_transliteration(false);
  request.set_produce_lexicon(false);
  request.set_split_into_sentences(true);
  return request;
}

// What the install check translates with each direction of a package: two
// short sentences of more than one word, so that a neural model runs rather
// than a look-up of one word and runs a batch of more than one; words spread
// over the direction's own source vocabulary, its last entries included
// (pieces a damaged model cannot embed), in short sentences; sentences that
// reach every order of a phrase-based language model; one sentence as long
// as the direction's model takes (a bound the model's graphs or its end id
// do not hold fails it); and one four times as long, which only a package
// whose sentence splitting works translates.
constexpr char kCheckSentence[] = "Hello world. Good morning.";
constexpr size_t kCheckWords = 96;
constexpr size_t kCheckWordsPerSentence = 8;
// The time the whole check of a package may take, its loads included; a
// sound package takes a fraction of a second.
constexpr absl::Duration kPackageCheckBudget = absl::Seconds(20);

// A load's or translation's cause as it goes on the log line of its
// direction: one line.
std::string OneLine(std::string cause) {
  std::replace_if(cause.begin(), cause.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return cause;
}

// The sample's words in short sentences.
std::string SampleSentences(
    const translating::native_app::mergeddict::SourceVocabularySample& sample) {
  std::vector<std::string> sentences;
  const std::vector<std::string>& words = sample.words;
  for (size_t i = 0; i < words.size(); i += kCheckWordsPerSentence) {
    const auto end = words.begin() + std::min(words.size(), i + kCheckWordsPerSentence);
    sentences.push_back(absl::StrCat(absl::StrJoin(words.begin() + i, end, " "), "."));
  }
  return absl::StrJoin(sentences, " ");
}

// The check's text but for the sample's word sentences, which are
// translated on their own so that their answers can be judged.
std::string CheckText(const translating::native_app::mergeddict::SourceVocabularySample& sample) {
  std::vector<std::string> sentences = {kCheckSentence};
  sentences.insert(sentences.end(), sample.ngram_sentences.begin(), sample.ngram_sentences.end());
  if (!sample.longest_sentence.empty()) sentences.push_back(sample.longest_sentence);
  if (!sample.overlong_sentence.empty()) sentences.push_back(sample.overlong_sentence);
  return absl::StrJoin(sentences, " ");
}

// `text` with its runs of white space made one space, and none at the ends.
std::string Collapsed(std::string text) {
  absl::RemoveExtraAsciiWhitespace(&text);
  return text;
}

// Why the answers of a direction that translated its check text without
// an error still show that it translates nothing, or empty when they do
// not: a part whose search ended no hypothesis, a part that translated to
// nothing, a vocabulary without a word its text reaches, or its own
// vocabulary's sentences all answered unchanged.
std::string AnswersFault(const translating::offline::translator::AnswerAudit& audit,
                         const std::string& sample_text, const TranslateResponse& sample) {
  if (audit.unended_searches() > 0) {
    return absl::StrCat("the search of ", audit.unended_searches(),
                        " parts of the check's sentences ended no hypothesis");
  }
  if (audit.empty_answers() > 0) {
    return absl::StrCat(audit.empty_answers(),
                        " parts of the check's sentences translated to nothing");
  }
  // Text of the language then reaches only pieces the model does not know.
  if (sample_text.empty()) return "no entry of its source vocabulary is a word its text reaches";
  if (Collapsed(sample.translation()) == Collapsed(sample_text)) {
    return "every sentence of words of its own vocabulary came back unchanged";
  }
  return "";
}

const bool kPackageCheckSet = [] {
  TLVTranslateModelLoader::setPackageCheck(&TLVTranslator::packageLoadError);
  return true;
}();

}  // namespace

ErrorPtr TLVTranslator::packageLoadError(const TLVTranslateLanguage& language,
                                         const std::string& dictionaryPath) {
  return packageLoadErrorWithin(language, dictionaryPath, kPackageCheckBudget);
}

ErrorPtr TLVTranslator::packageLoadErrorWithin(const TLVTranslateLanguage& language,
                                               const std::string& dictionaryPath,
                                               absl::Duration budget) {
  const absl::Time start = absl::Now();
  const std::string code = TLVTranslateInternalLanguageCodeForLanguage(language);
  const std::string english = TLVTranslateLanguageEnglish;
  // A package may serve one direction only. Each direction it declares (its
  // dictionary names it, or it holds its neural model) must load and
  // translate; a package that declares none must serve one at least.
  std::vector<DictSpec> directions = {MakeDictSpec(code, english, dictionaryPath),
                                      MakeDictSpec(english, code, dictionaryPath)};
  std::vector<DictSpec> declared;
  std::copy_if(directions.begin(), directions.end(), std::back_inserter(declared),
               translating::native_app::mergeddict::DeclaresDirection);
  const bool each_must_load = !declared.empty();
  if (each_must_load) directions = std::move(declared);
  ErrorPtr error;
  for (const DictSpec& spec : directions) {
    // Every translation of a direction's check runs on this thread, and all
    // of the check within one budget.
    const translating::offline::translator::AnswerAudit audit(budget, start);
    std::unique_ptr<DictionaryManager> manager = MakeDictionaryManager();
    int32_t result;
    {
      absl::MutexLock lock(&dictionary_load_mu);
      result = manager->LoadDictionary(spec);
    }
    // The load looks at the deadline between its steps and fails past it:
    // a late load is the check's, not the package's, fault to name.
    if (const absl::Status late = audit.CheckDeadline(); !late.ok()) {
      TLVLog(TLVLogLevelWarning, 21006, "Checking the %s->%s dictionary at %s failed: %s",
             spec.source_language(), spec.target_language(), dictionaryPath,
             OneLine(std::string(late.message())));
      tlv_saveInternalMLErrorWithDescription(kInternalModelError, &error);
      return error;
    }
    if (result != translating::native_app::mergeddict::DICT_ERR_OK) {
      // Without a declaration a failed direction may just not be in the package.
      TLVLog(each_must_load ? TLVLogLevelWarning : TLVLogLevelInfo, 21005,
             "Loading the %s->%s dictionary at %s failed with code %d: %s",
             spec.source_language(), spec.target_language(), dictionaryPath, result,
             OneLine(manager->LastFailure()));
      error = DictionaryLoadError(result);
      if (each_must_load) return error;
      continue;
    }
    // A package that loads may still fail at a sentence (a graph that
    // cannot run, ids outside a vocabulary, a length its graphs do not
    // take): the direction translates its check text before the package
    // may replace anything, and its answers must show a translation.
    const translating::native_app::mergeddict::SourceVocabularySample sample =
        manager->SampleSourceVocabulary(kCheckWords);
    const std::string sample_text = SampleSentences(sample);
    TranslateResponse response = manager->DoTranslate(SentenceRequest(CheckText(sample)));
    TranslateResponse sample_response;
    if (!IsFailedTranslation(response) && !sample_text.empty()) {
      sample_response = manager->DoTranslate(SentenceRequest(sample_text));
      if (IsFailedTranslation(sample_response)) response = sample_response;
    }
    if (IsFailedTranslation(response)) {
      TLVLog(TLVLogLevelWarning, 21006,
             "Translating with the %s->%s dictionary at %s failed with code %d: %s",
             spec.source_language(), spec.target_language(), dictionaryPath,
             response.result(), OneLine(manager->LastFailure()));
      tlv_saveInternalMLErrorWithDescription(kInternalModelError, &error);
      if (each_must_load) return error;
      continue;
    }
    if (const std::string fault = AnswersFault(audit, sample_text, sample_response);
        !fault.empty()) {
      TLVLog(TLVLogLevelWarning, 21006,
             "Translating with the %s->%s dictionary at %s failed with code %d: %s",
             spec.source_language(), spec.target_language(), dictionaryPath,
             translating::offline::service::RESULT_ERROR_CORRUPTED, fault);
      tlv_saveInternalMLErrorWithDescription(kInternalModelError, &error);
      if (each_must_load) return error;
      continue;
    }
    if (!each_must_load) return nullptr;
  }
  return error;
}

TLVPendingModelLoadCallback::TLVPendingModelLoadCallback(size_t expectedModelLoadersCount,
                                                         Completion completion)
    : expected_(expectedModelLoadersCount), completion_(std::move(completion)) {}

TLVPendingModelLoadCallback::TLVPendingModelLoadCallback(
    size_t expectedModelLoadersCount, Completion completion,
    std::map<const TLVTranslateModelLoader*, uint64_t> requestedAtDeletionCounts)
    : expected_(expectedModelLoadersCount),
      completion_(std::move(completion)),
      requested_at_(std::move(requestedAtDeletionCounts)) {}

bool TLVPendingModelLoadCallback::isAnsweredByLoadAskedAt(const TLVTranslateModelLoader* loader,
                                                          uint64_t requestedAtDeletionCount) const {
  auto it = requested_at_.find(loader);
  return it == requested_at_.end() || it->second <= requestedAtDeletionCount;
}

void TLVPendingModelLoadCallback::loadDidCompleteForModelLoader(
    const TLVTranslateModelLoader* loader) {
  completed_.insert(loader);
}

bool TLVPendingModelLoadCallback::haveAllModelLoadersCompleted() const {
  return completed_.size() == expected_;
}

std::shared_ptr<TLVTranslator> TLVTranslator::translatorWithOptions(
    std::shared_ptr<TLVTranslatorOptions> options) {
  std::shared_ptr<TLVContext> context = TLVContext::defaultContext();
  auto transport = TLVUsageLogTransport::usageLogTransportForContext(context);
  auto logger = TLVNLAnalyticsLogger::statsLoggerForContext(context, kSdkVersion, transport,
                                                            TLVNLLoggerTypeNaturalLanguage);
  return translatorForContext(context, std::move(options), std::move(logger));
}

std::shared_ptr<TLVTranslator> TLVTranslator::translatorForContext(
    const std::shared_ptr<TLVContext>& context, std::shared_ptr<TLVTranslatorOptions> options,
    std::shared_ptr<TLVAnalyticsLogging> logger) {
  CHECK(options != nullptr) << "TLVInvalidOptions: Options must not be nil.";
  SetIcuDataDirectoryOnce();
  TranslatorCache& cache = Cache();
  const std::string key = keyForContext(context, *options);
  absl::MutexLock lock(&cache.mu);
  if (std::shared_ptr<TLVTranslator> cached = cache.translators[key].lock()) return cached;
  // Entries of translators that are gone are dropped as new ones are made.
  for (auto it = cache.translators.begin(); it != cache.translators.end();) {
    it = it->second.expired() ? cache.translators.erase(it) : std::next(it);
  }
  auto translator = std::make_shared<TLVTranslator>(context, std::move(options), std::move(logger));
  translator->setUp();
  cache.translators[key] = translator;
  return translator;
}

std::string TLVTranslator::keyForContext(const std::shared_ptr<TLVContext>& context,
                                         const TLVTranslatorOptions& options) {
  return absl::StrCat(context != nullptr ? context->name() : kTLVNullDescription, "|",
                      options.Description());
}

platform::foundation::Url TLVTranslator::translateRootDirectoryURL() {
  return TLVTranslateModelLoader::translateRootDirectoryURL();
}

std::vector<std::shared_ptr<TLVTranslateModelLoader>> TLVTranslator::modelLoadersFromOptions(
    const TLVTranslatorOptions& options, const std::shared_ptr<TLVContext>& context,
    const std::shared_ptr<TLVAnalyticsLogging>& logger) {
  std::vector<std::shared_ptr<TLVTranslateModelLoader>> loaders;
  // Options with an absent language are rejected before any loader is used.
  if (!options.sourceLanguage().has_value() || !options.targetLanguage().has_value() ||
      IsSameLanguage(options)) {
    return loaders;
  }
  for (const auto& language : {options.sourceLanguage(), options.targetLanguage()}) {
    if (IsEnglish(language)) continue;
    auto loader = TLVTranslateModelLoader::translateModelLoaderForTranslateModel(
        TLVTranslateRemoteModel::translateRemoteModelWithLanguage(*language), context, logger);
    if (loader != nullptr) loaders.push_back(std::move(loader));
  }
  return loaders;
}

std::vector<std::string> TLVTranslator::dictionaryPathsFromModelLoaders(
    const std::vector<std::shared_ptr<TLVTranslateModelLoader>>& loaders) {
  std::vector<std::string> paths;
  paths.reserve(loaders.size());
  for (const auto& loader : loaders) paths.push_back(loader->modelDictionaryURL().path());
  return paths;
}

void TLVTranslator::setDictionaryManagerFactory(DictionaryManagerFactory factory) {
  absl::MutexLock lock(&factory_mu);
  Factory() = std::move(factory);
}

TLVTranslator::TLVTranslator(const std::shared_ptr<TLVContext>& context,
                             std::shared_ptr<TLVTranslatorOptions> options,
                             std::shared_ptr<TLVAnalyticsLogging> logger)
    : dictionary_manager_(MakeDictionaryManager()),
      is_dictionary_loaded_(IsSameLanguage(*options)),
      context_(context),
      options_(std::move(options)),
      logger_(std::make_shared<TLVTranslatorLogger>(logger)),
      queue_(platform::dispatch::NewSerialQueue(kQueueLabel)),
      model_loaders_(modelLoadersFromOptions(*options_, context, logger)),
      dictionary_paths_(dictionaryPathsFromModelLoaders(model_loaders_)) {}

void TLVTranslator::setUp() {
  std::weak_ptr<TLVTranslator> weak = weakSelf();
  for (const auto& loader : model_loaders_) {
    observer_tokens_.push_back(NotificationCenter::Default().AddObserver(
        TLVTranslateModelLoadingDidCompleteNotification, loader,
        [weak](const Notification& notification) {
          if (auto self = weak.lock()) self->receiveModelLoadingDidCompleteNotification(notification);
        }));
  }
  logger_->logEventWithName(platform::usage_log::ON_DEVICE_TRANSLATOR_CREATE);
}

TLVTranslator::~TLVTranslator() {
  for (const auto& token : observer_tokens_) NotificationCenter::Default().RemoveObserver(token);
}

std::weak_ptr<TLVTranslator> TLVTranslator::weakSelf() {
  return std::static_pointer_cast<TLVTranslator>(shared_from_this());
}

void TLVTranslator::downloadModelIfNeededWithCompletion(DownloadCompletion completion) {
  downloadModelIfNeededWithConditions(std::make_shared<TLVModelDownloadConditions>(),
                                      std::move(completion));
}

void TLVTranslator::downloadModelIfNeededWithConditions(
    std::shared_ptr<TLVModelDownloadConditions> conditions, DownloadCompletion completion) {
  if (!completion) {
    LogWarning(21000, "Completion handler was nil: downloadModelIfNeededWithConditions:completion:.");
    return;
  }
  if (conditions == nullptr) {
    LogWarning(21003,
               "Downloading conditions was nil: downloadModelIfNeededWithConditions:completion:.");
    TLVSafeCompleteOnMain(std::move(completion),
           tlv_invalidArgumentMLErrorWithDescription("Downloading conditions was nil"));
    return;
  }
  if (!options_->sourceLanguage().has_value() || !options_->targetLanguage().has_value()) {
    LogWarning(21001, "Asked to download an unsupported language.");
    TLVSafeCompleteOnMain(std::move(completion),
           tlv_invalidArgumentMLErrorWithDescription("Asked to download an unsupported language."));
    return;
  }
  if (IsSameLanguage(*options_)) {
    TLVSafeCompleteOnMain(std::move(completion), nullptr);
    return;
  }
  queue_->Async([weak = weakSelf(), conditions = std::move(conditions),
                 deletion_counts = deletionCounts(),
                 completion = std::move(completion)]() mutable {
    std::shared_ptr<TLVTranslator> self = weak.lock();
    if (self == nullptr) {
      ErrorPtr error;
      tlv_saveDownloadErrorWithCode(0,
                                    "Failed to download model. Translator was deallocated because "
                                    "it was not held by any strong references.",
                                    &error);
      TLVSafeCompleteOnMain(std::move(completion), error);
      return;
    }
    self->requestLoads(std::move(conditions), deletion_counts, std::move(completion));
  });
}

std::vector<uint64_t> TLVTranslator::packageGenerations() const {
  std::vector<uint64_t> generations;
  generations.reserve(model_loaders_.size());
  for (const auto& loader : model_loaders_) generations.push_back(loader->packageGeneration());
  return generations;
}

// Taken when the download is asked for, not when the loads start: a
// deletion asked for after the call cancels its loads even if they have not
// started yet.
std::vector<uint64_t> TLVTranslator::deletionCounts() const {
  std::vector<uint64_t> counts;
  counts.reserve(model_loaders_.size());
  for (const auto& loader : model_loaders_) counts.push_back(loader->deletionCount());
  return counts;
}

void TLVTranslator::requestLoads(std::shared_ptr<TLVModelDownloadConditions> conditions,
                                 const std::vector<uint64_t>& deletionCounts,
                                 DownloadCompletion completion) {
  std::map<const TLVTranslateModelLoader*, uint64_t> requested_at;
  for (size_t i = 0; i < model_loaders_.size(); ++i) {
    requested_at[model_loaders_[i].get()] = deletionCounts[i];
  }
  pending_model_load_callbacks_.push_back(std::make_unique<TLVPendingModelLoadCallback>(
      model_loaders_.size(), std::move(completion), std::move(requested_at)));
  for (size_t i = 0; i < model_loaders_.size(); ++i) {
    model_loaders_[i]->loadWithConditions(conditions, deletionCounts[i]);
  }
}

void TLVTranslator::translateTextDownloadingModelIfNeeded(
    std::shared_ptr<TLVModelDownloadConditions> conditions, std::optional<std::string> text,
    DownloadFailurePolicy translateDespiteFailure, TranslateCompletion completion) {
  const double begin_time = platform::foundation::SystemUptime();
  if (!completion) {
    LogWarning(21000, "Completion handler was nil: translateText:completion:.");
    return;
  }
  auto self = std::static_pointer_cast<TLVTranslator>(shared_from_this());
  const std::vector<uint64_t> deletion_counts = deletionCounts();
  // The translation after a download step, on the main thread.
  auto after_download = [self, deletion_counts](std::optional<std::string> text,
                                                DownloadFailurePolicy policy,
                                                TranslateCompletion completion) {
    return [self, deletion_counts, text = std::move(text), policy = std::move(policy),
            completion = std::move(completion)](ErrorPtr error) mutable {
      if (error != nullptr && !(policy && policy(*error, *self))) {
        completion(std::nullopt, error);
        return;
      }
      self->translateTextAskedAt(deletion_counts, std::move(text), std::move(completion));
    };
  };
  if (conditions == nullptr || !options_->sourceLanguage().has_value() ||
      !options_->targetLanguage().has_value() || IsSameLanguage(*options_)) {
    // The download step answers these cases at once.
    downloadModelIfNeededWithConditions(
        std::move(conditions),
        after_download(std::move(text), std::move(translateDespiteFailure), std::move(completion)));
    return;
  }
  queue_->Async([self, begin_time, after_download, conditions = std::move(conditions),
                 deletion_counts, text = std::move(text),
                 policy = std::move(translateDespiteFailure),
                 completion = std::move(completion)]() mutable {
    // An installed package answers while its update is under way, until the
    // update is swapped in: only a package that is missing or out of date,
    // with no update begun, makes the translation wait for a load.
    const auto& loaders = self->model_loaders_;
    bool usable = true;
    for (size_t i = 0; usable && i < loaders.size(); ++i) {
      usable = loaders[i]->isInstalledPackageCurrent(deletion_counts[i]) ||
               loaders[i]->isUpdateUnderWay(deletion_counts[i]);
    }
    if (usable) {
      self->translateOnQueue(std::move(text), begin_time, deletion_counts, std::move(completion));
      return;
    }
    self->requestLoads(std::move(conditions), deletion_counts,
                       after_download(std::move(text), std::move(policy), std::move(completion)));
  });
}

void TLVTranslator::receiveModelLoadingDidCompleteNotification(const Notification& notification) {
  if (notification.name != TLVTranslateModelLoadingDidCompleteNotification) return;
  auto loader = std::dynamic_pointer_cast<TLVTranslateModelLoader>(notification.object);
  if (loader == nullptr) {
    LogWarning(21002,
               "Failed to receive model loading completion notification because model loader is "
               "nil.");
    return;
  }
  ErrorPtr error;
  std::optional<uint64_t> requested_at;
  if (notification.user_info.has_value()) {
    error = platform::foundation::ValueAs<Error>(*notification.user_info,
                                                 TLVTranslateModelLoaderUserInfoErrorKey);
    if (auto count = platform::foundation::ValueAs<platform::foundation::NumberObject>(
            *notification.user_info, TLVTranslateModelLoaderUserInfoRequestedAtDeletionCountKey)) {
      requested_at = static_cast<uint64_t>(count->integer_value());
    }
  }
  queue_->Async([weak = weakSelf(), loader = loader.get(), error, requested_at] {
    std::shared_ptr<TLVTranslator> self = weak.lock();
    if (self == nullptr) return;
    auto& pending = self->pending_model_load_callbacks_;
    for (auto& callback : pending) {
      // A load asked for before a deletion answers the requests made before
      // it, never those that came after it and wait for a load of their own:
      // what it found (a package then current) may be gone.
      if (requested_at.has_value() && !callback->isAnsweredByLoadAskedAt(loader, *requested_at)) {
        continue;
      }
      callback->loadDidCompleteForModelLoader(loader);
      if (error == nullptr && !callback->haveAllModelLoadersCompleted()) continue;
      TLVSafeCompleteOnMain(std::move(callback->completion()), error);
      callback.reset();
    }
    std::erase(pending, nullptr);
  });
}

void TLVTranslator::translateText(std::optional<std::string> text,
                                  TranslateCompletion completion) {
  translateTextAskedAt(deletionCounts(), std::move(text), std::move(completion));
}

void TLVTranslator::translateTextAskedAt(std::vector<uint64_t> deletionCounts,
                                         std::optional<std::string> text,
                                         TranslateCompletion completion) {
  const double begin_time = platform::foundation::SystemUptime();
  if (!completion) {
    LogWarning(21000, "Completion handler was nil: translateText:completion:.");
    return;
  }
  if (!options_->sourceLanguage().has_value() || !options_->targetLanguage().has_value()) {
    LogWarning(21001, "Asked to translate an unsupported language.");
    ErrorPtr error =
        tlv_invalidArgumentMLErrorWithDescription("Asked to translate an unsupported language.");
    TLVSafeDispatchOnMain([completion = std::move(completion), error]() mutable {
      completion(std::nullopt, error);
    });
    return;
  }
  if (IsSameLanguage(*options_)) {
    TLVSafeDispatchOnMain([completion = std::move(completion), text = std::move(text)]() mutable {
      completion(std::move(text), nullptr);
    });
    return;
  }
  // The queued work holds the translator until it has run.
  auto self = std::static_pointer_cast<TLVTranslator>(shared_from_this());
  queue_->Async([self, begin_time, deletion_counts = std::move(deletionCounts),
                 text = std::move(text), completion = std::move(completion)]() mutable {
    self->translateOnQueue(std::move(text), begin_time, deletion_counts, std::move(completion));
  });
}

bool TLVTranslator::isDeletionAskedSince(const std::vector<uint64_t>& deletionCounts) const {
  for (size_t i = 0; i < model_loaders_.size() && i < deletionCounts.size(); ++i) {
    if (model_loaders_[i]->deletionCount() != deletionCounts[i]) return true;
  }
  return false;
}

void TLVTranslator::translateOnQueue(std::optional<std::string> text, double beginTime,
                                     const std::vector<uint64_t>& deletionCounts,
                                     TranslateCompletion completion) {
  const bool was_loaded = is_dictionary_loaded_;
  ErrorPtr error;
  int32_t result_code = 0;
  std::optional<std::string> translated = translationForText(text, &error, &result_code);
  // A package deleted after the call was placed fails its load for that
  // reason alone: the call is answered as every other call the deletion
  // canceled, not as if the package had never been downloaded.
  if (error != nullptr && text.has_value() && !is_dictionary_loaded_ &&
      isDeletionAskedSince(deletionCounts)) {
    error = tlv_canceledRequestMLError();
  }
  logger_->logThrottledTranslateEventWithOptions(
      *options_,
      error != nullptr ? platform::usage_log::UNKNOWN_ERROR : platform::usage_log::NO_ERROR,
      beginTime, !was_loaded, text.value_or(""),
      translated.has_value() ? std::optional<absl::string_view>(*translated) : std::nullopt,
      result_code);
  TLVSafeDispatchOnMain([completion = std::move(completion), translated = std::move(translated),
                         error]() mutable { completion(std::move(translated), error); });
}

std::optional<std::string> TLVTranslator::translationForText(const std::optional<std::string>& text,
                                                             ErrorPtr* error,
                                                             int32_t* translateResultStatusCode) {
  *translateResultStatusCode = 0;
  if (!text.has_value()) {
    tlv_saveInvalidArgumentMLErrorWithDescription("Input text must not be nil.", error);
    return std::nullopt;
  }
  // A dictionary read from packages that were replaced or deleted since is
  // let go and read again: a translation never answers from a package that
  // is gone (the manager would keep a dictionary of the same paths).
  if (is_dictionary_loaded_ && packageGenerations() != loaded_package_generations_) {
    dictionary_manager_->UnloadDictionary();
    is_dictionary_loaded_ = false;
  }
  if (!is_dictionary_loaded_) {
    const double begin_time = platform::foundation::SystemUptime();
    ErrorPtr load_error;
    int32_t load_code = 0;
    is_dictionary_loaded_ = loadDictionaryWithError(&load_error, &load_code);
    logger_->logThrottledDictLoadEventWithOptions(
        *options_,
        load_error != nullptr ? platform::usage_log::UNKNOWN_ERROR : platform::usage_log::NO_ERROR,
        begin_time, /*isColdCall=*/true, load_code);
    if (!is_dictionary_loaded_) {
      if (error != nullptr) *error = load_error;
      return std::nullopt;
    }
  }
  const TranslateResponse response = dictionary_manager_->DoTranslate(SentenceRequest(*text));
  if (IsFailedTranslation(response)) {
    tlv_saveInternalMLErrorWithDescription(kInternalModelError, error);
    *translateResultStatusCode = response.result();
    return std::nullopt;
  }
  return response.translation();
}

std::vector<std::shared_ptr<TLVTranslateRapidResponse>> TLVTranslator::rapidResponses() const {
  std::vector<std::shared_ptr<TLVTranslateRapidResponse>> rules;
  std::shared_ptr<TLVContext> context = context_.lock();
  if (options_->sourceLanguage().has_value() && !IsEnglish(options_->sourceLanguage())) {
    rules.push_back(std::make_shared<TLVTranslateRapidResponse>(*options_->sourceLanguage(),
                                                                /*toEnglish=*/true, context));
  }
  if (options_->targetLanguage().has_value() && !IsEnglish(options_->targetLanguage())) {
    rules.push_back(std::make_shared<TLVTranslateRapidResponse>(*options_->targetLanguage(),
                                                                /*toEnglish=*/false, context));
  }
  return rules;
}

bool TLVTranslator::loadDictionaryWithError(ErrorPtr* error, int32_t* dictionaryErrorCode) {
  const std::string source =
      TLVTranslateInternalLanguageCodeForLanguage(options_->sourceLanguage().value_or(""));
  const std::string target =
      TLVTranslateInternalLanguageCodeForLanguage(options_->targetLanguage().value_or(""));
  const std::vector<std::shared_ptr<TLVTranslateRapidResponse>> rules = rapidResponses();
  auto rules_at = [&](size_t i) { return i < rules.size() ? rules[i] : nullptr; };
  auto path_at = [&](size_t i) {
    return i < dictionary_paths_.size() ? dictionary_paths_[i] : std::string();
  };
  int32_t code;
  if (source != TLVTranslateLanguageEnglish && target != TLVTranslateLanguageEnglish) {
    DictSpec to_english = MakeDictSpec(source, TLVTranslateLanguageEnglish, path_at(0));
    DictSpec from_english = MakeDictSpec(TLVTranslateLanguageEnglish, target, path_at(1));
    absl::MutexLock lock(&dictionary_load_mu);
    const bool first = RefreshRapidResponses(rules_at(0), &to_english);
    const bool second = RefreshRapidResponses(rules_at(1), &from_english);
    if (!first || !second) {
      logger_->logThrottledLoadEventWithStatus(
          platform::usage_log::OnDeviceTranslationLogEvent::RAPID_RESPONSE_COULD_NOT_BE_WRITTEN);
    }
    absl::ReaderMutexLock packages(&TLVTranslateModelLoader::installedPackagesMutex());
    loaded_package_generations_ = packageGenerations();
    code = dictionary_manager_->LoadDictionaryBridged(to_english, from_english);
  } else {
    DictSpec spec = MakeDictSpec(source, target, path_at(0));
    absl::MutexLock lock(&dictionary_load_mu);
    if (!RefreshRapidResponses(rules_at(0), &spec)) {
      logger_->logThrottledLoadEventWithStatus(
          platform::usage_log::OnDeviceTranslationLogEvent::RAPID_RESPONSE_COULD_NOT_BE_WRITTEN);
    }
    absl::ReaderMutexLock packages(&TLVTranslateModelLoader::installedPackagesMutex());
    loaded_package_generations_ = packageGenerations();
    code = dictionary_manager_->LoadDictionary(spec);
  }
  *dictionaryErrorCode = code;
  if (code == translating::native_app::mergeddict::DICT_ERR_OK) return true;
  if (error != nullptr) *error = DictionaryLoadError(code);
  return false;
}
