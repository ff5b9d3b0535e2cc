// Descriptors of FEL texts: a tree of feature functions, each with a type,
// an optional name, an integer argument, named parameters and nested
// functions, and the writer of their canonical FEL text.
//
//   FeatureExtractorDescriptor d;
//   FeatureFunctionDescriptor* f = d.add_feature();
//   f->set_type("offset");
//   f->set_argument(-1);
//   f->add_feature()->set_type("capitalization");
//   d.DebugString();   // "offset(-1).capitalization\n"
//
// Each record owns the records below it.
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_FEATURE_DESCRIPTORS_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_FEATURE_DESCRIPTORS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace nlp_pomar {
namespace mobile {

class Parameter {
 public:
  const std::string& name() const { return name_; }
  void set_name(absl::string_view name) { name_ = std::string(name); }
  const std::string& value() const { return value_; }
  void set_value(absl::string_view value) { value_ = std::string(value); }

 private:
  std::string name_;
  std::string value_;
};

class FeatureFunctionDescriptor {
 public:
  FeatureFunctionDescriptor() = default;
  FeatureFunctionDescriptor(const FeatureFunctionDescriptor&) = delete;
  FeatureFunctionDescriptor& operator=(const FeatureFunctionDescriptor&) = delete;

  const std::string& type() const { return type_; }
  void set_type(absl::string_view type) { type_ = std::string(type); }
  const std::string& name() const { return name_; }
  void set_name(absl::string_view name) { name_ = std::string(name); }
  int32_t argument() const { return argument_; }
  void set_argument(int32_t argument) { argument_ = argument; }

  int parameter_size() const { return static_cast<int>(parameter_.size()); }
  const Parameter& parameter(int i) const { return parameter_[i]; }
  Parameter* add_parameter() { return &parameter_.emplace_back(); }

  int feature_size() const { return static_cast<int>(feature_.size()); }
  const FeatureFunctionDescriptor& feature(int i) const { return *feature_[i]; }
  FeatureFunctionDescriptor* mutable_feature(int i) { return feature_[i].get(); }
  FeatureFunctionDescriptor* add_feature();

  // The canonical FEL text, nested functions included.
  std::string DebugString() const;

 private:
  std::string type_;
  std::string name_;
  int32_t argument_ = 0;
  std::vector<Parameter> parameter_;
  std::vector<std::unique_ptr<FeatureFunctionDescriptor>> feature_;
};

class FeatureExtractorDescriptor {
 public:
  FeatureExtractorDescriptor() = default;
  FeatureExtractorDescriptor(const FeatureExtractorDescriptor&) = delete;
  FeatureExtractorDescriptor& operator=(const FeatureExtractorDescriptor&) = delete;

  int feature_size() const { return static_cast<int>(feature_.size()); }
  const FeatureFunctionDescriptor& feature(int i) const { return *feature_[i]; }
  FeatureFunctionDescriptor* mutable_feature(int i) { return feature_[i].get(); }
  FeatureFunctionDescriptor* add_feature();

  // Every top-level function's FEL text followed by "\n".
  std::string DebugString() const;

 private:
  std::vector<std::unique_ptr<FeatureFunctionDescriptor>> feature_;
};

// Appends the type, and "(" argument and parameters ")" when there are
// any, of `function` alone. A zero argument and the name are not written;
// values are always quoted, unescaped.
void ToFELFunction(const FeatureFunctionDescriptor& function, std::string* output);

// Appends `function` with its nested functions: a single nested function
// as ".g", several as " { g h } ".
void ToFEL(const FeatureFunctionDescriptor& function, std::string* output);

void ToFEL(const FeatureExtractorDescriptor& descriptor, std::string* output);

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_FEATURE_DESCRIPTORS_H_
