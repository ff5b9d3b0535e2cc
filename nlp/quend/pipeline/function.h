// Pipeline functions: each takes a list of candidate items (`IOMessage`) and
// returns a new list or a failure status. Base functions do one job and are
// created by registered class name; composers (composite_function.h) combine
// other functions.
//
//   class UpperFunction : public StringModifyFunction {
//    public:
//     using StringModifyFunction::StringModifyFunction;
//     absl::StatusOr<std::string> Modify(absl::string_view text) const override;
//   };
//   TOLVA_REGISTER_CLASS(FunctionRegisterer, UpperFunction, "UpperFunction");
//
//   if (FunctionRegisterer::Contains("UpperFunction")) {
//     std::unique_ptr<Function> f(
//         FunctionRegisterer::CreateByNameOrDie("UpperFunction", params));
//     RETURN_IF_ERROR(f->Load());
//     ASSIGN_OR_RETURN(IOMessage out, f->Apply(in));
//   }
#ifndef TOLVA_NLP_QUEND_PIPELINE_FUNCTION_H_
#define TOLVA_NLP_QUEND_PIPELINE_FUNCTION_H_

#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "nlp/quend/pipeline/pipeline.pb.h"
#include "util/registration/registerer.h"

namespace nlp_quend {
namespace pipeline {

// A function keeps a copy of the params it was created with. `Load` runs
// once before any `Apply`; `Apply` may then run any number of times, from
// several threads, and never changes its input.
class Function {
 public:
  explicit Function(const FunctionInitParams& init_params) : init_params_(init_params) {}
  Function(const Function&) = delete;
  Function& operator=(const Function&) = delete;
  virtual ~Function() = default;

  virtual absl::Status Load() { return absl::OkStatus(); }
  virtual absl::StatusOr<IOMessage> Apply(const IOMessage& input) const = 0;

  const FunctionInitParams& init_params() const { return init_params_; }

 protected:
  FunctionInitParams init_params_;
};

// Base functions by class name; the creator returns a function the caller
// owns. Creating an unregistered name ends the process: test `Contains`.
using FunctionRegisterer =
    util_registration::ClassRegisterer<Function, const FunctionInitParams&>;

// Runs `ApplyOnItem` on the input items in order and concatenates the
// results, stopping once they hold `top_k` items or more. The check follows
// each item, so the first item always runs and the output may exceed the
// limit when one item yields several.
class MultiItemFunction : public Function {
 public:
  using Function::Function;

  absl::StatusOr<IOMessage> Apply(const IOMessage& input) const override;
  virtual absl::StatusOr<IOMessage> ApplyOnItem(const IOMessage::Item& item) const = 0;
};

// Answers each item with its text, "." and the name: a stand-in function.
class DefaultPerItemFunction : public MultiItemFunction {
 public:
  DefaultPerItemFunction(const FunctionInitParams& init_params, absl::string_view name)
      : MultiItemFunction(init_params), name_(name) {}

  absl::StatusOr<IOMessage> ApplyOnItem(const IOMessage::Item& item) const override;

 private:
  std::string name_;
};

// Rewrites each item's text, keeping its score; nothing else is carried over.
class StringModifyFunction : public MultiItemFunction {
 public:
  using MultiItemFunction::MultiItemFunction;

  absl::StatusOr<IOMessage> ApplyOnItem(const IOMessage::Item& item) const override;
  virtual absl::StatusOr<std::string> Modify(absl::string_view text) const = 0;
};

// Ignores its input and answers one item whose `bool_value` is `GetValue()`.
class ConstBoolFunction : public Function {
 public:
  using Function::Function;

  absl::Status Load() override;
  absl::StatusOr<IOMessage> Apply(const IOMessage& input) const override;
  virtual bool GetValue() const = 0;

 private:
  IOMessage output_;  // empty until Load
};

// Appends the items of `from` to `to`, emptying `from`.
void AppendItems(IOMessage* from, IOMessage* to);

}  // namespace pipeline
}  // namespace nlp_quend

#endif  // TOLVA_NLP_QUEND_PIPELINE_FUNCTION_H_
