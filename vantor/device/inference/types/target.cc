/*
 * Builds Target values from three sources (separate parts, colon-separated text, a flatbuffer
 * table), compares them and prints them back as text. Every factory ends in the same three-field
 * constructor, and the text and table readers first refuse input they cannot split or find.
 * Strings are copied out of the table, so a Target does not depend on the buffer it was read from.
 */
#include "vantor/device/inference/types/target.h"

#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// Flatbuffers returns null for a string field that was not written; mapping it to empty lets
// FromDef and Equal treat absent and empty alike.
std::string StringField(const flatbuffers::String* s) {
  return s == nullptr ? std::string() : s->str();
}

}  // namespace

absl::StatusOr<Target> Target::FromParts(std::string device_type, std::string device_arch,
                                         InferenceType type) {
  return Target(std::move(device_type), std::move(device_arch), type);
}

absl::StatusOr<Target> Target::FromString(absl::string_view text) {
  // StrSplit keeps empty pieces, so "::float" still yields three parts, while empty text yields
  // one and is refused.
  std::vector<absl::string_view> parts = absl::StrSplit(text, ':');
  if (parts.size() != 3) {
    return util::InvalidArgumentErrorBuilder()
           << "Target not valid; expect device_type:device_arch:inference_type, got '" << text
           << "'";
  }
  ASSIGN_OR_RETURN(InferenceType type, ParseInferenceType(parts[2]));
  return Target(std::string(parts[0]), std::string(parts[1]), type);
}

absl::StatusOr<Target> Target::FromDef(const TargetDef* def) {
  if (def == nullptr) return util::InvalidArgumentErrorBuilder() << "No target specified";
  return Target(StringField(def->device_type()), StringField(def->device_arch()),
                static_cast<InferenceType>(def->inference_type()));
}

bool Target::Equal(const Target& a, const Target& b) {
  return a.device_type == b.device_type && a.device_arch == b.device_arch &&
         a.inference_type == b.inference_type;
}

// Reads the table by the same rules as FromDef, without building a second Target.
bool Target::Equal(const Target& a, const TargetDef* b) {
  if (b == nullptr) return false;
  return a.device_type == StringField(b->device_type()) &&
         a.device_arch == StringField(b->device_arch()) &&
         a.inference_type == static_cast<InferenceType>(b->inference_type());
}

std::string Target::ToString() const {
  return absl::StrCat(device_type, ":", device_arch, ":", InferenceTypeString(inference_type));
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
