/*
 * Keeps operator kernels in two ordered maps, keyed by operator code or custom name together with
 * a version, and answers FindOp from them. Adding a version range stores one stamped copy of the
 * registration per version, so a lookup needs an exact match and no range search. Pointers
 * returned by FindOp refer to map values: adding other keys leaves them valid, while assigning to
 * the resolver clears the maps and ends them.
 */
#include "tensorflow/lite/mutable_op_resolver.h"

namespace tflite {

const TfLiteRegistration* MutableOpResolver::FindOp(tflite::BuiltinOperator op,
                                                    int version) const {
  auto it = builtins_.find({static_cast<int>(op), version});
  return it == builtins_.end() ? nullptr : &it->second;
}

const TfLiteRegistration* MutableOpResolver::FindOp(const char* op, int version) const {
  // Building a std::string from null is undefined, so null counts as not found.
  if (op == nullptr) return nullptr;
  auto it = customs_.find({std::string(op), version});
  return it == customs_.end() ? nullptr : &it->second;
}

void MutableOpResolver::AddBuiltin(tflite::BuiltinOperator op,
                                   const TfLiteRegistration* registration, int version) {
  AddBuiltin(op, registration, version, version);
}

void MutableOpResolver::AddBuiltin(tflite::BuiltinOperator op,
                                   const TfLiteRegistration* registration, int min_version,
                                   int max_version) {
  if (registration == nullptr) return;
  // An inverted range, such as 3 to 1, adds nothing.
  for (int version = min_version; version <= max_version; ++version) {
    TfLiteRegistration r = *registration;
    r.builtin_code = static_cast<int32_t>(op);
    r.custom_name = nullptr;
    r.version = version;
    builtins_[{static_cast<int>(op), version}] = r;
  }
}

void MutableOpResolver::AddCustom(const char* name, const TfLiteRegistration* registration,
                                  int version) {
  AddCustom(name, registration, version, version);
}

void MutableOpResolver::AddCustom(const char* name, const TfLiteRegistration* registration,
                                  int min_version, int max_version) {
  if (name == nullptr || registration == nullptr) return;
  // std::map nodes never move, so the name's characters stay put.
  const std::string& stored = custom_names_.emplace(name, name).first->second;
  for (int version = min_version; version <= max_version; ++version) {
    TfLiteRegistration r = *registration;
    r.builtin_code = static_cast<int32_t>(tflite::BuiltinOperator_CUSTOM);
    // Points into custom_names_, so the caller's name may go away after the call.
    r.custom_name = stored.c_str();
    r.version = version;
    customs_[{stored, version}] = r;
  }
}

MutableOpResolver& MutableOpResolver::operator=(const MutableOpResolver& other) {
  // Without this check the clears below would empty the source too.
  if (this == &other) return *this;
  builtins_.clear();
  customs_.clear();
  custom_names_.clear();
  AddAll(other);
  return *this;
}

void MutableOpResolver::AddAll(const MutableOpResolver& other) {
  for (const auto& [key, r] : other.builtins_) builtins_[key] = r;
  for (const auto& [key, r] : other.customs_) {
    // Going through AddCustom makes custom_name point at this resolver's own string, not at one
    // owned by `other`.
    AddCustom(key.first.c_str(), &r, key.second);
  }
}

}  // namespace tflite
