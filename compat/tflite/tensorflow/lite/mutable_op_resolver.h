// An operator resolver filled by hand:
//
//   tflite::MutableOpResolver resolver;
//   resolver.AddCustom("RandomUniform", vantor::ops::Register_RANDOM_UNIFORM());
//   resolver.AddBuiltin(tflite::BuiltinOperator_ADD, my_add, 1, 3);
//
// The registration is copied, with its code, name and version filled in.
#ifndef TENSORFLOW_LITE_MUTABLE_OP_RESOLVER_H_
#define TENSORFLOW_LITE_MUTABLE_OP_RESOLVER_H_

#include <map>
#include <string>
#include <utility>

#include "tensorflow/lite/c/common.h"
#include "tensorflow/lite/core/api/op_resolver.h"

namespace tflite {

class MutableOpResolver : public OpResolver {
 public:
  MutableOpResolver() = default;
  MutableOpResolver(const MutableOpResolver& other) { AddAll(other); }
  MutableOpResolver& operator=(const MutableOpResolver& other);

  const TfLiteRegistration* FindOp(tflite::BuiltinOperator op, int version) const override;
  const TfLiteRegistration* FindOp(const char* op, int version) const override;

  // Adds (or replaces) the kernel for versions min_version to max_version.
  void AddBuiltin(tflite::BuiltinOperator op, const TfLiteRegistration* registration,
                  int version = 1);
  void AddBuiltin(tflite::BuiltinOperator op, const TfLiteRegistration* registration,
                  int min_version, int max_version);
  void AddCustom(const char* name, const TfLiteRegistration* registration, int version = 1);
  void AddCustom(const char* name, const TfLiteRegistration* registration, int min_version,
                 int max_version);
  // Adds every registration of `other`, replacing those of the same key.
  void AddAll(const MutableOpResolver& other);

 private:
  std::map<std::pair<int, int>, TfLiteRegistration> builtins_;
  std::map<std::pair<std::string, int>, TfLiteRegistration> customs_;
  // Custom names live here so that registrations can point at them.
  std::map<std::string, std::string> custom_names_;
};

}  // namespace tflite

#endif  // TENSORFLOW_LITE_MUTABLE_OP_RESOLVER_H_
