#include "nlp/pomar/components/common/mobile/feature_types.h"

namespace nlp_pomar {
namespace mobile {

FeatureType::FeatureType(const std::string& name)
    : name_(name), is_continuous_(name.find("continuous") != std::string::npos) {}

std::string BinaryFeatureType::GetFeatureValueName(FeatureValue value) const {
  if (value == 0) return off_;
  if (value == 1) return on_;
  return "";
}

std::string NumericFeatureType::GetFeatureValueName(FeatureValue value) const {
  return value < 0 ? "" : std::to_string(value);
}

std::string ByteFeatureType::GetFeatureValueName(FeatureValue value) const {
  if (value == 256) return "<NULL>";
  // Modulo as the C operator computes it; a negative value prints its
  // two's-complement low byte.
  return std::string(1, static_cast<char>(value % 256));
}

std::string RootFeatureType::GetFeatureValueName(FeatureValue value) const {
  if (value == root_value_) return "<ROOT>";
  return base_type_.GetFeatureValueName(value);
}

}  // namespace mobile
}  // namespace nlp_pomar
