// Model providers of the character segmenter and their process-wide
// registry. A provider hands out what a segmenter needs: the model's task
// context, its network parameters and its character and bigram maps.
//
//   std::string name = RegisterModelProviderCached("my-model", [](auto* out) {
//     *out = std::make_unique<MyProvider>();
//     return true;
//   });                                        // "" when it failed
//   ModelProvider* provider = GetModelProvider(name);
//
//   ScopedModelProviderRegistrar scoped(std::make_unique<MyProvider>());
//   BinarySegmenter segmenter(scoped.name());   // while `scoped` lives
//
// The registry owns its providers; they stay registered until the process
// ends, except those of a ScopedModelProviderRegistrar. Registry calls may
// come from any thread; providers are read-only once registered.
#ifndef NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_MODEL_PROVIDER_H_
#define NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_MODEL_PROVIDER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/string_view.h"
#include "nlp/pomar/components/common/mobile/embedding_network_params.h"
#include "nlp/pomar/components/common/mobile/registry.h"
#include "nlp/pomar/components/common/mobile/task_context.h"

namespace nlp_pomar {
namespace mobile {
namespace segmenter {

// Token -> id over a list of NUL-terminated strings ended by an empty one;
// ids are positions, and the map holds views into the list, which must
// outlive it. A repeated entry ends the process: only the built-in lists
// and tests' own lists come here.
class TokenIdMap {
 public:
  explicit TokenIdMap(const char* token_list);
  TokenIdMap(const TokenIdMap&) = delete;
  TokenIdMap& operator=(const TokenIdMap&) = delete;

  // The token's id, or -1.
  int32_t Find(absl::string_view token) const {
    const auto it = ids_.find(token);
    return it == ids_.end() ? -1 : it->second;
  }
  int32_t size() const { return static_cast<int32_t>(ids_.size()); }

 private:
  absl::flat_hash_map<absl::string_view, int32_t> ids_;
};

// Characters of the built-in model (or of the given list).
class CJKTCharacterMap : public TokenIdMap {
 public:
  CJKTCharacterMap();
  explicit CJKTCharacterMap(const char* token_list) : TokenIdMap(token_list) {}
};

// Character bigrams of the built-in model (or of the given list).
class CJKTCharBigramMap : public TokenIdMap {
 public:
  CJKTCharBigramMap();
  explicit CJKTCharBigramMap(const char* token_list) : TokenIdMap(token_list) {}
};

class ModelProvider : public RegisterableClass<ModelProvider> {
 public:
  ModelProvider() = default;
  ModelProvider(const ModelProvider&) = delete;
  ModelProvider& operator=(const ModelProvider&) = delete;
  virtual ~ModelProvider() = default;

  virtual bool Init(absl::string_view argument) { return false; }
  virtual const TaskContext* GetTaskContext() const = 0;
  virtual const EmbeddingNetworkParams* GetNnParams() const = 0;
  virtual const CJKTCharacterMap* GetCharMap() const = 0;
  virtual const CJKTCharBigramMap* GetCharBigramMap() const = 0;

  // The task-context parameter under which a segmenter records the name of
  // its provider.
  static const std::string& GetTaskContextParameterName();
};

// Takes ownership. True when the name was free; otherwise the provider is
// deleted and the registered one stays.
bool RegisterModelProvider(const std::string& name, ModelProvider* provider);

// The provider registered under `name`, or null.
ModelProvider* GetModelProvider(const std::string& name);
// The provider that `context` names; null for a null context (logged).
ModelProvider* GetModelProvider(TaskContext* context);

// Calls `factory` at most once per name, registers what it made and
// remembers the outcome: `name` on success, "" on failure (also on every
// later call).
std::string RegisterModelProviderCached(
    const std::string& name,
    const std::function<bool(std::unique_ptr<ModelProvider>*)>& factory);

// Registers a provider under a fresh random name ("scoped-provider" and
// hexadecimal pieces) for its own lifetime.
class ScopedModelProviderRegistrar {
 public:
  explicit ScopedModelProviderRegistrar(std::unique_ptr<ModelProvider> provider);
  ~ScopedModelProviderRegistrar();
  ScopedModelProviderRegistrar(const ScopedModelProviderRegistrar&) = delete;
  ScopedModelProviderRegistrar& operator=(const ScopedModelProviderRegistrar&) = delete;

  // Empty when no free name was found (the provider is then deleted).
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace segmenter
}  // namespace mobile
}  // namespace nlp_pomar

POMAR_DECLARE_CLASS_REGISTRY(nlp_pomar::mobile::segmenter::ModelProvider);

#endif  // NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_MODEL_PROVIDER_H_
