/*
 * Holds the parts of the feature framework that do not depend on the object type. Parse fills the
 * descriptor tree and then has the derived extractor make its functions, which read their
 * parameters and names from that tree. Once the functions are initialized, InitializeFeatureTypes
 * gathers and numbers their types. Separately, the embedding extractor's Setup splits task
 * parameters into per-space lists.
 */
#include "nlp/pomar/components/common/mobile/feature_extractor.h"

#include "nlp/pomar/components/common/mobile/fel_parser.h"
#include "nlp/pomar/components/common/mobile/lite_strings.h"
#include "strings/encoding/log_excerpt.h"

namespace nlp_pomar {
namespace mobile {

// Types handed out by GetFeatureTypes are borrowed, so an extractor's type list is usable only
// while its functions live.
GenericFeatureFunction::~GenericFeatureFunction() { delete feature_type_; }

void GenericFeatureFunction::GetFeatureTypes(std::vector<FeatureType*>* types) const {
  // The null entry carries the failure to InitializeFeatureTypes, which returns false on it.
  if (second_feature_type_) {
    // The failed check was logged when the second type came.
    types->push_back(nullptr);
    return;
  }
  if (feature_type_ != nullptr) types->push_back(feature_type_);
}

FeatureType* GenericFeatureFunction::GetFeatureType() const {
  if (feature_type_ != nullptr) return feature_type_;
  std::vector<FeatureType*> types;
  GetFeatureTypes(&types);
  // A function without its own type can still answer through an override that collects nested
  // types; none or several give null.
  return types.size() == 1 ? types[0] : nullptr;
}

std::string GenericFeatureFunction::GetParameter(absl::string_view name,
                                                 absl::string_view default_value) const {
  if (descriptor_ != nullptr) {
    for (int i = 0; i < descriptor_->parameter_size(); ++i) {
      if (descriptor_->parameter(i).name() == name) return descriptor_->parameter(i).value();
    }
  }
  return std::string(default_value);
}

int GenericFeatureFunction::GetIntParameter(const std::string& name, int default_value) const {
  // The empty default makes a missing parameter and an empty one look alike, so both take the
  // caller's default.
  const std::string text = GetParameter(name, "");
  if (text.empty()) return default_value;
  int value = 0;
  if (!LiteAtoi(text, &value)) {
    POMAR_LOG(DFATAL) << "Unable to parse " << TOLVAx_strings::LogExcerpt(text)
                      << " as int for parameter " << name;
    return default_value;
  }
  return value;
}

bool GenericFeatureFunction::GetBoolParameter(const std::string& name, bool default_value) const {
  const std::string text = GetParameter(name, "");
  if (text.empty()) return default_value;
  if (text == "true") return true;
  if (text == "false") return false;
  POMAR_LOG(DFATAL) << "Illegal value " << TOLVAx_strings::LogExcerpt(text)
                    << " for bool parameter " << name;
  return default_value;
}

std::string GenericFeatureFunction::FunctionName() const {
  std::string text;
  if (descriptor_ != nullptr) ToFELFunction(*descriptor_, &text);
  return text;
}

std::string GenericFeatureFunction::SubPrefix() const {
  // Leaves nested functions out, since each adds its own text in name(). Under a top-level
  // offset(-1), a nested capitalization gets the prefix "offset(-1)" and the name
  // "offset(-1).capitalization".
  return prefix_.empty() ? FunctionName() : prefix_ + "." + FunctionName();
}

std::string GenericFeatureFunction::name() const {
  if (descriptor_ != nullptr && !descriptor_->name().empty()) return descriptor_->name();
  std::string text;
  if (!prefix_.empty()) text = prefix_ + ".";
  if (descriptor_ != nullptr) ToFEL(*descriptor_, &text);
  return text;
}

void GenericFeatureFunction::set_feature_type(FeatureType* feature_type) {
  if (!POMAR_SOFT_CHECK((feature_type_) == (nullptr), "")) {
    // Ownership passes even on refusal, so the caller must not use the pointer afterwards; the
    // first type stays in place.
    delete feature_type;
    second_feature_type_ = true;
    return;
  }
  feature_type_ = feature_type;
}

bool GenericFeatureExtractor::Parse(const std::string& spec) {
  FELParser parser;
  if (!parser.Parse(spec, &descriptor_)) {
    POMAR_LOG(ERROR) << "Error parsing the FEL spec " << spec;
    return false;
  }
  // Must follow parsing, because the functions are made from the nodes of descriptor_ and keep
  // pointers to them.
  return InitializeFeatureFunctions();
}

bool GenericFeatureExtractor::InitializeFeatureTypes() {
  GetFeatureTypes(&feature_types_);
  for (size_t i = 0; i < feature_types_.size(); ++i) {
    FeatureType* type = feature_types_[i];
    if (type == nullptr) return false;
    // The base index is the position in collection order, so the third type gets 2, and reordering
    // functions in the FEL text renumbers the types.
    type->set_base_index(static_cast<int64_t>(i));
    const FeatureValue domain_size = type->GetDomainSize();
    if (domain_size < 0) {
      POMAR_LOG(ERROR) << "Illegal domain size for feature " << type->name() << ": "
                       << domain_size;
      return false;
    }
  }
  return true;
}

bool GenericEmbeddingFeatureExtractor::Setup(TaskContext* context) {
  const std::string features = context->Get(GetParamName("features"), "");
  const std::string names = context->Get(GetParamName("embedding_names"), "");
  const std::string dims = context->Get(GetParamName("embedding_dims"), "");
  // Cleared first so that a repeated Setup replaces the lists instead of extending them.
  embedding_fml_.clear();
  embedding_names_.clear();
  embedding_dims_.clear();
  for (StringPiece piece : LiteStrSplit(features, ';')) embedding_fml_.emplace_back(piece);
  for (StringPiece piece : LiteStrSplit(names, ';')) embedding_names_.emplace_back(piece);
  for (StringPiece piece : LiteStrSplit(dims, ';')) {
    const std::string text(piece);
    int dim = 0;
    if (!LiteAtoi(text, &dim)) {
      POMAR_LOG(ERROR) << "Unable to parse " << TOLVAx_strings::LogExcerpt(text);
      // Earlier results stay: for dims "8;x" the 8 is already stored, and the FEL texts and names
      // are filled, when false is returned.
      return false;
    }
    embedding_dims_.push_back(dim);
  }
  return true;
}

}  // namespace mobile
}  // namespace nlp_pomar
