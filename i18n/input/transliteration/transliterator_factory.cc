/*
 * Turns a configuration into decoder wrappers and hands out transliterators from them. Both Create
 * overloads end in LoadModels, which makes one wrapper per type on first need, appends each model
 * to it and lists the wrapper under its language pair. CreateTransliterator only searches those
 * lists, so a pair must have loaded before it can be asked for.
 */
#include "i18n/input/transliteration/transliterator_factory.h"

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "absl/log/log.h"

namespace i18n_input::transliteration {
namespace {

// For "xx" and "en" this gives "(xx,en)", the form the tests match in the log.
std::string PairText(const std::string& source, const std::string& target) {
  return "(" + source + "," + target + ")";
}

}  // namespace

TransliteratorFactory::~TransliteratorFactory() = default;

std::unique_ptr<TransliteratorFactory> TransliteratorFactory::Create(
    const std::string& config_path) {
  std::string bytes;
  proto::TransliteratorFactoryConfig config;
  const char* problem = nullptr;
  if (!ReadModelFile(config_path, &bytes)) {
    problem = "the file cannot be read";
  } else if (!config.ParseFromString(bytes)) {
    problem = "it is no binary TransliteratorFactoryConfig";
  }
  if (problem != nullptr) {
    LOG(ERROR) << "Fail to load the models from the config file: " << config_path << ", because "
               << problem;
    return nullptr;
  }
  return Create(config, nullptr);
}

std::unique_ptr<TransliteratorFactory> TransliteratorFactory::Create(
    const proto::TransliteratorFactoryConfig& config,
    std::unique_ptr<ContentProviderInterface> provider) {
  auto factory = std::make_unique<TransliteratorFactory>();
  if (!factory->LoadModels(config, std::move(provider))) {
    LOG(ERROR) << "Fail to load the models in the config.";
    return nullptr;
  }
  return factory;
}

bool TransliteratorFactory::LoadModels(const proto::TransliteratorFactoryConfig& config,
                                       std::unique_ptr<ContentProviderInterface> provider) {
  // Stored before the loop because each wrapper gets the raw pointer, which must outlive it.
  content_provider_ = std::move(provider);
  std::set<std::tuple<std::string, std::string, proto::TransliteratorType>> loaded;
  for (const proto::TransliteratorConfig& c : config.transliterator_config()) {
    const std::string& source = c.source_language();
    const std::string& target = c.target_language();
    const proto::TransliteratorType type = c.transliterator_type();
    // The key includes the type: the same pair under a second type is no duplicate and adds
    // another wrapper to the pair's list.
    if (loaded.count({source, target, type}) > 0) {
      LOG(ERROR) << "We already have the transliterator for the language pair: "
                 << PairText(source, target) << ", so skip this model: " << c.ShortDebugString();
      continue;
    }
    // For a new type, operator[] leaves a null slot, which is filled next or erased on failure, so
    // no null wrapper stays in the map.
    std::unique_ptr<DecoderWrapperInterface>& wrapper = wrappers_[type];
    if (wrapper == nullptr) wrapper = DecoderWrapperInterface::Create(c, content_provider_.get());
    if (wrapper == nullptr) {
      LOG(ERROR) << "Create the decoder wrapper fail, transliterator type: " << type;
      wrappers_.erase(type);
      return false;
    }
    // A failed model is not entered in `loaded`, so a later entry with the same pair and type is
    // still tried.
    if (!wrapper->AppendModel(c)) {
      LOG(INFO) << "Fail to load the model for the language pair: " << PairText(source, target)
                << " and type: " << type;
      continue;
    }
    pair_wrappers_[{source, target}].emplace_back(type, wrapper.get());
    loaded.insert({source, target, type});
  }
  return true;
}

std::unique_ptr<HmmDecoderTransliterator> TransliteratorFactory::CreateTransliterator(
    const proto::TransliteratorOptions& options) {
  const std::string& source = options.source_language();
  const std::string& target = options.target_language();
  const auto found = pair_wrappers_.find({source, target});
  if (found == pair_wrappers_.end()) {
    LOG(ERROR) << "Fail to find the decoder wrappers for the language pair: "
               << PairText(source, target);
    return nullptr;
  }
  for (const auto& [type, wrapper] : found->second) {
    // UNKNOWN accepts the first entry, so the configuration's order decides which type serves a
    // pair that has several.
    if (options.transliterator_type() == proto::UNKNOWN || options.transliterator_type() == type) {
      return wrapper->CreateTransliterator(source, target);
    }
  }
  LOG(ERROR) << "Fail to find the decoder wrappers for the language pair: "
             << PairText(source, target)
             << " with the transliterator type: " << options.transliterator_type();
  return nullptr;
}

}  // namespace i18n_input::transliteration
