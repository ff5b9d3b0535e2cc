// Feature types and feature vectors.
//
// A feature type names a feature, gives its value domain (0 to
// GetDomainSize() - 1) and prints its values; a FeatureVector is the list of
// (type, value) pairs that extraction produces for one embedding space.
//
//   NumericFeatureType type("offset(-1).capitalization", 5);
//   FeatureVector features;
//   features.add(&type, 3);
//
// A type whose name contains "continuous" is continuous: its values carry
// an id in the low 32 bits and a float weight in the high 32 bits.
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_FEATURE_TYPES_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_FEATURE_TYPES_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nlp_pomar {
namespace mobile {

using FeatureValue = int64_t;

class FeatureType {
 public:
  explicit FeatureType(const std::string& name);
  FeatureType(const FeatureType&) = delete;
  FeatureType& operator=(const FeatureType&) = delete;
  virtual ~FeatureType() = default;

  virtual std::string GetFeatureValueName(FeatureValue value) const = 0;
  virtual FeatureValue GetDomainSize() const = 0;

  const std::string& name() const { return name_; }
  // Position among all types of the extractor; set by its
  // InitializeFeatureTypes.
  int64_t base_index() const { return base_index_; }
  void set_base_index(int64_t index) { base_index_ = index; }
  bool is_continuous() const { return is_continuous_; }

 private:
  const std::string name_;
  int64_t base_index_ = 0;
  const bool is_continuous_;
};

class BinaryFeatureType : public FeatureType {
 public:
  BinaryFeatureType(const std::string& name, const std::string& off, const std::string& on)
      : FeatureType(name), off_(off), on_(on) {}

  std::string GetFeatureValueName(FeatureValue value) const override;
  FeatureValue GetDomainSize() const override { return 2; }

 private:
  const std::string off_;
  const std::string on_;
};

class NumericFeatureType : public FeatureType {
 public:
  NumericFeatureType(const std::string& name, FeatureValue size)
      : FeatureType(name), size_(size) {}

  std::string GetFeatureValueName(FeatureValue value) const override;
  FeatureValue GetDomainSize() const override { return size_; }

 private:
  const FeatureValue size_;
};

// Bytes 0 to 255 and 256, "<NULL>", for no byte.
class ByteFeatureType : public NumericFeatureType {
 public:
  explicit ByteFeatureType(const std::string& name) : NumericFeatureType(name, 257) {}

  std::string GetFeatureValueName(FeatureValue value) const override;
};

// A base type plus a root value, named "<ROOT>"; the base type is not owned.
class RootFeatureType : public FeatureType {
 public:
  RootFeatureType(const std::string& name, const FeatureType& base_type, int32_t root_value)
      : FeatureType(name), base_type_(base_type), root_value_(root_value) {}

  std::string GetFeatureValueName(FeatureValue value) const override;
  FeatureValue GetDomainSize() const override { return base_type_.GetDomainSize() + 1; }

 private:
  const FeatureType& base_type_;
  const int32_t root_value_;
};

// (type, value) pairs in extraction order; the types are not owned.
class FeatureVector {
 public:
  struct Element {
    FeatureType* type;
    FeatureValue value;
  };

  void add(FeatureType* type, FeatureValue value) { features_.push_back({type, value}); }
  int size() const { return static_cast<int>(features_.size()); }
  FeatureType* type(int i) const { return features_[i].type; }
  FeatureValue value(int i) const { return features_[i].value; }
  void reserve(int n) { features_.reserve(n); }
  void clear() { features_.clear(); }

 private:
  std::vector<Element> features_;
};

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_FEATURE_TYPES_H_
