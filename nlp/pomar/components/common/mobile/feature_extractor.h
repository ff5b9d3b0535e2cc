// The feature framework: feature functions, locators and feature
// extractors, generic over the object they look at.
//
// A FeatureFunction<OBJ, ARGS...> computes features of an object (and of a
// focus, ARGS) into a FeatureVector; functions are registered by name and
// made from the descriptors of a FEL text by a FeatureExtractor:
//
//   FeatureExtractor<Sentence, int> extractor;
//   if (!extractor.Parse("offset(-1).capitalization word-byte") ||
//       !extractor.Setup(&context)) ...
//   extractor.RequestWorkspaces(&registry);
//   if (!extractor.Init(&context)) ...
//   workspaces.Reset(registry);
//   extractor.Preprocess(&workspaces, &sentence);
//   extractor.ExtractFeatures(workspaces, sentence, focus, &features);
//
// Set-up (Setup, RequestWorkspaces, Init) resolves every name; extraction
// then only reads the built functions, so several threads may share an
// extractor, each with its own workspace sets and feature vectors.
//
// Checks that a model's FEL text can break (a function nesting nothing, a
// locator or function with two types) are logged with their check text and
// make the extractor's Init fail instead of ending the process.
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_FEATURE_EXTRACTOR_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_FEATURE_EXTRACTOR_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "nlp/pomar/components/common/mobile/feature_descriptors.h"
#include "nlp/pomar/components/common/mobile/feature_types.h"
#include "nlp/pomar/components/common/mobile/pomar_logging.h"
#include "nlp/pomar/components/common/mobile/registry.h"
#include "nlp/pomar/components/common/mobile/task_context.h"
#include "nlp/pomar/components/common/mobile/workspace.h"

namespace nlp_pomar {
namespace mobile {

class GenericFeatureExtractor;

// Base of all feature functions.
class GenericFeatureFunction {
 public:
  GenericFeatureFunction() = default;
  GenericFeatureFunction(const GenericFeatureFunction&) = delete;
  GenericFeatureFunction& operator=(const GenericFeatureFunction&) = delete;
  virtual ~GenericFeatureFunction();

  virtual bool Setup(TaskContext* context) { return true; }
  virtual bool Init(TaskContext* context) { return true; }
  virtual void RequestWorkspaces(WorkspaceRegistry* registry) {}
  // Appends the own feature type when it is set.
  virtual void GetFeatureTypes(std::vector<FeatureType*>* types) const;
  // The own type, else the only type of GetFeatureTypes, else null.
  virtual FeatureType* GetFeatureType() const;

  // The value of the first parameter named `name`, else the default.
  std::string GetParameter(absl::string_view name, absl::string_view default_value) const;
  // LiteAtoi of the parameter; the default when it is absent, empty or (with
  // an error log) not a number.
  int GetIntParameter(const std::string& name, int default_value) const;
  // "true" or "false"; the default when absent or empty, or (with an error
  // log) for any other text.
  bool GetBoolParameter(const std::string& name, bool default_value) const;

  // The FEL text of the own descriptor without nested functions.
  std::string FunctionName() const;
  // The prefix that nested functions receive.
  std::string SubPrefix() const;
  // The descriptor's name, or prefix + "." + the full FEL text; feature
  // types take it.
  std::string name() const;

  // Takes ownership. A second type is a failed check: it is deleted and the
  // function's types then make the extractor's Init fail.
  void set_feature_type(FeatureType* feature_type);
  FeatureType* feature_type() const { return feature_type_; }

  const GenericFeatureExtractor* extractor() const { return extractor_; }
  void set_extractor(const GenericFeatureExtractor* extractor) { extractor_ = extractor; }
  const FeatureFunctionDescriptor* descriptor() const { return descriptor_; }
  void set_descriptor(const FeatureFunctionDescriptor* descriptor) { descriptor_ = descriptor; }
  const std::string& prefix() const { return prefix_; }
  void set_prefix(absl::string_view prefix) { prefix_ = std::string(prefix); }

 private:
  const GenericFeatureExtractor* extractor_ = nullptr;
  const FeatureFunctionDescriptor* descriptor_ = nullptr;
  FeatureType* feature_type_ = nullptr;
  std::string prefix_;
  bool second_feature_type_ = false;
};

// A feature function of an OBJ and the arguments ARGS (a focus).
template <class OBJ, class... ARGS>
class FeatureFunction : public GenericFeatureFunction,
                        public RegisterableClass<FeatureFunction<OBJ, ARGS...>> {
 public:
  using Self = FeatureFunction<OBJ, ARGS...>;

  virtual void Preprocess(WorkspaceSet* workspaces, const OBJ* object) const {}

  // Adds (own type, Compute(...)) unless Compute gives -1.
  virtual void Evaluate(const WorkspaceSet& workspaces, const OBJ& object, ARGS... args,
                        FeatureVector* result) const {
    const FeatureValue value = this->Compute(workspaces, object, args...);
    if (value != -1) result->add(this->feature_type(), value);
  }

  virtual FeatureValue Compute(const WorkspaceSet& workspaces, const OBJ& object,
                               ARGS... args) const {
    return -1;
  }

  // The function registered under the descriptor's type, with the
  // extractor, descriptor and prefix stored; null when none is.
  static Self* Instantiate(const GenericFeatureExtractor* extractor,
                           const FeatureFunctionDescriptor* descriptor, absl::string_view prefix) {
    Self* function = Self::Create(descriptor->type());
    if (function == nullptr) return nullptr;
    function->set_extractor(extractor);
    function->set_descriptor(descriptor);
    function->set_prefix(prefix);
    return function;
  }
};

// A function whose nested functions (of type NES, possibly of another
// signature) come from its descriptor's nested descriptors.
template <class NES, class OBJ, class... ARGS>
class NestedFeatureFunction : public FeatureFunction<OBJ, ARGS...> {
 public:
  ~NestedFeatureFunction() override {
    for (NES* function : nested_) delete function;
  }

  bool Setup(TaskContext* context) override {
    const FeatureFunctionDescriptor* own = this->descriptor();
    for (int i = 0; i < own->feature_size(); ++i) {
      NES* function = NES::Instantiate(this->extractor(), &own->feature(i), this->SubPrefix());
      if (function == nullptr) return false;
      nested_.push_back(function);
    }
    for (NES* function : nested_) {
      if (!function->Setup(context)) return false;
    }
    return SetupNested(context);
  }

  bool Init(TaskContext* context) override {
    for (NES* function : nested_) {
      if (!function->Init(context)) return false;
    }
    return InitNested(context);
  }

  void RequestWorkspaces(WorkspaceRegistry* registry) override {
    for (NES* function : nested_) function->RequestWorkspaces(registry);
  }

  // The types of the nested functions; none of its own.
  void GetFeatureTypes(std::vector<FeatureType*>* types) const override {
    if (!POMAR_SOFT_CHECK(!this->nested().empty(),
                          "Nested features require nested features to be defined.")) {
      types->push_back(nullptr);
      return;
    }
    for (const NES* function : nested_) function->GetFeatureTypes(types);
  }

  virtual bool SetupNested(TaskContext* context) { return true; }
  virtual bool InitNested(TaskContext* context) { return true; }

  const std::vector<NES*>& nested() const { return nested_; }

 protected:
  std::vector<NES*> nested_;  // owned
};

// Nested functions of the same signature, preprocessed with it.
template <class OBJ, class... ARGS>
class MetaFeatureFunction
    : public NestedFeatureFunction<FeatureFunction<OBJ, ARGS...>, OBJ, ARGS...> {
 public:
  void Preprocess(WorkspaceSet* workspaces, const OBJ* object) const override {
    for (const auto* function : this->nested()) function->Preprocess(workspaces, object);
  }
};

// Moves the focus: DER::UpdateArgs(workspaces, object, ARGS*...) rewrites
// the arguments before the nested functions see them.
template <class DER, class OBJ, class... ARGS>
class FeatureLocator : public MetaFeatureFunction<OBJ, ARGS...> {
 public:
  void GetFeatureTypes(std::vector<FeatureType*>* types) const override {
    if (!POMAR_SOFT_CHECK((this->feature_type()) == (nullptr),
                          "FeatureLocators should not have an intrinsic type.")) {
      types->push_back(nullptr);
      return;
    }
    MetaFeatureFunction<OBJ, ARGS...>::GetFeatureTypes(types);
  }

  void Evaluate(const WorkspaceSet& workspaces, const OBJ& object, ARGS... args,
                FeatureVector* result) const override {
    static_cast<const DER*>(this)->UpdateArgs(workspaces, object, &args...);
    for (const auto* function : this->nested()) {
      function->Evaluate(workspaces, object, args..., result);
    }
  }

  // Compute of the first nested function at the moved focus.
  FeatureValue Compute(const WorkspaceSet& workspaces, const OBJ& object,
                       ARGS... args) const override {
    if (this->nested().empty()) return -1;
    static_cast<const DER*>(this)->UpdateArgs(workspaces, object, &args...);
    return this->nested()[0]->Compute(workspaces, object, args...);
  }
};

// A function of the object alone whose nested functions take a focus:
// DER::GetFocus(workspaces, object) supplies it.
template <class DER, class OBJ, class IDX>
class FeatureAddFocusLocator : public NestedFeatureFunction<FeatureFunction<OBJ, IDX>, OBJ> {
 public:
  void Preprocess(WorkspaceSet* workspaces, const OBJ* object) const override {
    for (const auto* function : this->nested()) function->Preprocess(workspaces, object);
  }

  void Evaluate(const WorkspaceSet& workspaces, const OBJ& object,
                FeatureVector* result) const override {
    const IDX focus = static_cast<const DER*>(this)->GetFocus(workspaces, object);
    for (const auto* function : this->nested()) {
      function->Evaluate(workspaces, object, focus, result);
    }
  }

  FeatureValue Compute(const WorkspaceSet& workspaces, const OBJ& object) const override {
    if (this->nested().empty()) return -1;
    const IDX focus = static_cast<const DER*>(this)->GetFocus(workspaces, object);
    return this->nested()[0]->Compute(workspaces, object, focus);
  }
};

// Base of feature extractors: the descriptor tree of a FEL text and the
// feature types of its functions.
class GenericFeatureExtractor {
 public:
  GenericFeatureExtractor() = default;
  GenericFeatureExtractor(const GenericFeatureExtractor&) = delete;
  GenericFeatureExtractor& operator=(const GenericFeatureExtractor&) = delete;
  virtual ~GenericFeatureExtractor() = default;

  // Parses the FEL text into the descriptor and makes the functions; false
  // after logging "Error parsing the FEL spec " + spec on a syntax error.
  bool Parse(const std::string& spec);

  const FeatureExtractorDescriptor& descriptor() const { return descriptor_; }
  FeatureExtractorDescriptor* mutable_descriptor() { return &descriptor_; }
  // Not owned: each belongs to the function that declared it.
  const std::vector<FeatureType*>& feature_types() const { return feature_types_; }

 protected:
  // Collects the functions' types, numbering them by position; false for a
  // type of negative domain and for a failed check of a function.
  bool InitializeFeatureTypes();

  virtual bool InitializeFeatureFunctions() = 0;
  virtual void GetFeatureTypes(std::vector<FeatureType*>* types) const = 0;

 private:
  FeatureExtractorDescriptor descriptor_;
  std::vector<FeatureType*> feature_types_;
};

// Runs one function per top-level descriptor on objects of type OBJ.
template <class OBJ, class... ARGS>
class FeatureExtractor : public GenericFeatureExtractor {
 public:
  using Function = FeatureFunction<OBJ, ARGS...>;

  ~FeatureExtractor() override {
    for (Function* function : functions_) delete function;
  }

  // Setup of every function, stopping at the first failure.
  bool Setup(TaskContext* context) {
    for (Function* function : functions_) {
      if (!function->Setup(context)) return false;
    }
    return true;
  }

  // Init of every function, stopping at the first failure, then the types.
  bool Init(TaskContext* context) {
    for (Function* function : functions_) {
      if (!function->Init(context)) return false;
    }
    return InitializeFeatureTypes();
  }

  void RequestWorkspaces(WorkspaceRegistry* registry) {
    for (Function* function : functions_) function->RequestWorkspaces(registry);
  }

  void Preprocess(WorkspaceSet* workspaces, const OBJ* object) const {
    for (const Function* function : functions_) function->Preprocess(workspaces, object);
  }

  // Appends the features of every function to `result`.
  void ExtractFeatures(const WorkspaceSet& workspaces, const OBJ& object, ARGS... args,
                       FeatureVector* result) const {
    result->reserve(result->size() + static_cast<int>(this->feature_types().size()));
    for (const Function* function : functions_) {
      function->Evaluate(workspaces, object, args..., result);
    }
  }

  const std::vector<Function*>& functions() const { return functions_; }

 protected:
  bool InitializeFeatureFunctions() override {
    const FeatureExtractorDescriptor& d = this->descriptor();
    for (int i = 0; i < d.feature_size(); ++i) {
      Function* function = Function::Instantiate(this, &d.feature(i), "");
      if (function == nullptr) return false;
      functions_.push_back(function);
    }
    return true;
  }

  void GetFeatureTypes(std::vector<FeatureType*>* types) const override {
    for (const Function* function : functions_) function->GetFeatureTypes(types);
  }

 private:
  std::vector<Function*> functions_;  // owned
};

// Reads the embedding spaces of a model from its task parameters: prefix +
// "_features" (one FEL text per space), "_embedding_names" and
// "_embedding_dims", each ";"-separated.
class GenericEmbeddingFeatureExtractor {
 public:
  explicit GenericEmbeddingFeatureExtractor(const std::string& arg_prefix)
      : arg_prefix_(arg_prefix) {}
  GenericEmbeddingFeatureExtractor(const GenericEmbeddingFeatureExtractor&) = delete;
  GenericEmbeddingFeatureExtractor& operator=(const GenericEmbeddingFeatureExtractor&) = delete;
  virtual ~GenericEmbeddingFeatureExtractor() = default;

  // False, after logging "Unable to parse " + text, for a dimension that is
  // not an integer.
  virtual bool Setup(TaskContext* context);
  virtual bool Init(TaskContext* context) { return true; }
  virtual void RequestWorkspaces(WorkspaceRegistry* registry) = 0;

  std::string GetParamName(const std::string& param_name) const {
    return arg_prefix_ + "_" + param_name;
  }

  int NumEmbeddings() const { return static_cast<int>(embedding_fml_.size()); }
  const std::vector<std::string>& embedding_fml() const { return embedding_fml_; }
  const std::vector<std::string>& embedding_names() const { return embedding_names_; }
  const std::vector<int>& embedding_dims() const { return embedding_dims_; }

 private:
  const std::string arg_prefix_;
  std::vector<std::string> embedding_names_;
  std::vector<std::string> embedding_fml_;
  std::vector<int> embedding_dims_;
};

// One EXTRACTOR per embedding space.
template <class EXTRACTOR, class OBJ, class... ARGS>
class EmbeddingFeatureExtractor : public GenericEmbeddingFeatureExtractor {
 public:
  using GenericEmbeddingFeatureExtractor::GenericEmbeddingFeatureExtractor;

  bool Setup(TaskContext* context) override {
    if (!GenericEmbeddingFeatureExtractor::Setup(context)) return false;
    feature_extractors_.resize(embedding_fml().size());
    for (size_t i = 0; i < embedding_fml().size(); ++i) {
      feature_extractors_[i] = std::make_unique<EXTRACTOR>();
      if (!feature_extractors_[i]->Parse(embedding_fml()[i])) return false;
      if (!feature_extractors_[i]->Setup(context)) return false;
    }
    return true;
  }

  bool Init(TaskContext* context) override {
    if (!GenericEmbeddingFeatureExtractor::Init(context)) return false;
    for (auto& extractor : feature_extractors_) {
      if (!extractor->Init(context)) return false;
    }
    return true;
  }

  void RequestWorkspaces(WorkspaceRegistry* registry) override {
    for (auto& extractor : feature_extractors_) extractor->RequestWorkspaces(registry);
  }

  void Preprocess(WorkspaceSet* workspaces, OBJ* object) const {
    for (const auto& extractor : feature_extractors_) extractor->Preprocess(workspaces, object);
  }

  // Fills element i of `features` (cleared first) with the features of
  // space i.
  void ExtractFeatures(const WorkspaceSet& workspaces, const OBJ& object, ARGS... args,
                       std::vector<FeatureVector>* features) const {
    if (features->size() < feature_extractors_.size()) features->resize(feature_extractors_.size());
    for (size_t i = 0; i < feature_extractors_.size(); ++i) {
      (*features)[i].clear();
      feature_extractors_[i]->ExtractFeatures(workspaces, object, args..., &(*features)[i]);
    }
  }

  const std::vector<std::unique_ptr<EXTRACTOR>>& feature_extractors() const {
    return feature_extractors_;
  }

 private:
  std::vector<std::unique_ptr<EXTRACTOR>> feature_extractors_;
};

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_FEATURE_EXTRACTOR_H_
