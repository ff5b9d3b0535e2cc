/*
 * Keeps model providers in one process-wide map from name to provider, and builds the token maps
 * they hand out. Direct, cached and scoped registration all end in that map, which owns what it
 * accepts; lookups return a plain pointer after the lock is released. Factory outcomes have a
 * mutex of their own, which is taken before the registry's and not after it.
 */
#include "nlp/pomar/components/segmentation/mobile/model_provider.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "absl/log/log.h"
#include "absl/synchronization/mutex.h"
#include "nlp/pomar/components/common/mobile/pomar_logging.h"
#include "nlp/pomar/components/segmentation/mobile/segmenter_model_data.h"

POMAR_DEFINE_CLASS_REGISTRY("model provider", nlp_pomar::mobile::segmenter::ModelProvider)

namespace nlp_pomar {
namespace mobile {
namespace segmenter {
namespace {

struct ProviderRegistry {
  absl::Mutex mu;
  std::map<std::string, ModelProvider*> providers ABSL_GUARDED_BY(mu);
};

ProviderRegistry& Providers() {
  static ProviderRegistry* const registry = new ProviderRegistry;
  return *registry;
}

struct CachedOutcomes {
  absl::Mutex mu;
  absl::flat_hash_map<std::string, bool> outcomes ABSL_GUARDED_BY(mu);
};

CachedOutcomes& Outcomes() {
  static CachedOutcomes* const outcomes = new CachedOutcomes;
  return *outcomes;
}

}  // namespace

TokenIdMap::TokenIdMap(const char* token_list) {
  int32_t id = 0;
  // Steps over each string and its NUL: in ab\0c\0\0 the entries start at 0 and 3, and the empty
  // one at 5 stops the loop, giving ids 0 and 1.
  for (const char* p = token_list; *p != '\0'; p += std::strlen(p) + 1) {
    const bool inserted = ids_.emplace(absl::string_view(p), id).second;
    POMAR_CHECK(inserted) << "duplicate key: " << p;
    ++id;
  }
}

CJKTCharacterMap::CJKTCharacterMap() : TokenIdMap(model_data::chars::kMergedTokens) {}

CJKTCharBigramMap::CJKTCharBigramMap() : TokenIdMap(model_data::char_bigrams::kMergedTokens) {}

const std::string& ModelProvider::GetTaskContextParameterName() {
  static const std::string* const name = new std::string("segmentation-model-provider-#%12");
  return *name;
}

bool RegisterModelProvider(const std::string& name, ModelProvider* provider) {
  ProviderRegistry& registry = Providers();
  absl::MutexLock lock(&registry.mu);
  if (!registry.providers.emplace(name, provider).second) {
    // The destructor runs with registry.mu held, and absl::Mutex is not reentrant, so a provider's
    // destructor must not call the registry.
    delete provider;
    return false;
  }
  return true;
}

ModelProvider* GetModelProvider(const std::string& name) {
  ProviderRegistry& registry = Providers();
  absl::MutexLock lock(&registry.mu);
  const auto it = registry.providers.find(name);
  return it == registry.providers.end() ? nullptr : it->second;
}

ModelProvider* GetModelProvider(TaskContext* context) {
  if (context == nullptr) {
    LOG(ERROR) << "context is nullptr";
    return nullptr;
  }
  return GetModelProvider(context->Get(ModelProvider::GetTaskContextParameterName(), ""));
}

std::string RegisterModelProviderCached(
    const std::string& name,
    const std::function<bool(std::unique_ptr<ModelProvider>*)>& factory) {
  CachedOutcomes& cache = Outcomes();
  absl::MutexLock lock(&cache.mu);
  const auto it = cache.outcomes.find(name);
  if (it != cache.outcomes.end()) return it->second ? name : std::string();
  std::unique_ptr<ModelProvider> holder;
  bool outcome = false;
  // The factory runs under cache.mu, which keeps it to one run per name across threads. It must
  // not call RegisterModelProviderCached itself, or it would deadlock.
  if (factory(&holder) && holder != nullptr) {
    outcome = RegisterModelProvider(name, holder.release());
  }
  // A name already registered by other means is also remembered as a failure, though
  // GetModelProvider still finds the earlier provider.
  cache.outcomes.emplace(name, outcome);
  return outcome ? name : std::string();
}

ScopedModelProviderRegistrar::ScopedModelProviderRegistrar(
    std::unique_ptr<ModelProvider> provider) {
  ProviderRegistry& registry = Providers();
  absl::MutexLock lock(&registry.mu);
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = "scoped-provider";
    for (int piece = 0; piece < 16; ++piece) {
      char hex[4];
      // With a 31-bit rand() the shift leaves 0 to 255, so each piece is one or two digits and
      // fits the buffer with its NUL.
      std::snprintf(hex, sizeof(hex), "%x", std::rand() >> 23);
      name += hex;
    }
    if (registry.providers.emplace(name, provider.get()).second) {
      // Ownership passes only once the insert has worked; after eight taken names the unique_ptr
      // still deletes the provider and name_ stays empty.
      provider.release();
      name_ = std::move(name);
      return;
    }
  }
  LOG(ERROR) << "No free name for a scoped model provider";
}

ScopedModelProviderRegistrar::~ScopedModelProviderRegistrar() {
  if (name_.empty()) return;
  ModelProvider* provider = nullptr;
  {
    ProviderRegistry& registry = Providers();
    absl::MutexLock lock(&registry.mu);
    const auto it = registry.providers.find(name_);
    if (it == registry.providers.end()) return;
    provider = it->second;
    registry.providers.erase(it);
  }
  delete provider;
}

}  // namespace segmenter
}  // namespace mobile
}  // namespace nlp_pomar
