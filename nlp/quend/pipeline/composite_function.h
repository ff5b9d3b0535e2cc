// Composers: functions that combine other functions, as the composers of an
// execution graph's nodes (FunctionDef.Composer) name them.
//
//   auto pipe = std::make_shared<PipeFunction>(
//       params, std::vector<std::shared_ptr<Function>>{normalize, translit});
//   ASSIGN_OR_RETURN(IOMessage out, pipe->Apply(in));
//
// A composer shares its children: the last owner of the root frees the tree.
// A failing child stops the composer, which returns that status unchanged.
#ifndef TOLVA_NLP_QUEND_PIPELINE_COMPOSITE_FUNCTION_H_
#define TOLVA_NLP_QUEND_PIPELINE_COMPOSITE_FUNCTION_H_

#include <memory>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"
#include "nlp/quend/pipeline/function.h"
#include "nlp/quend/pipeline/pipeline.pb.h"

namespace nlp_quend {
namespace pipeline {

class CompositeFunction : public Function {
 public:
  CompositeFunction(const FunctionInitParams& init_params,
                    std::vector<std::shared_ptr<Function>> functions)
      : Function(init_params), functions_(std::move(functions)) {}

  const std::vector<std::shared_ptr<Function>>& functions() const { return functions_; }

 protected:
  std::vector<std::shared_ptr<Function>> functions_;
};

// Each child on the previous child's output; no children give the input.
class PipeFunction : public CompositeFunction {
 public:
  using CompositeFunction::CompositeFunction;
  absl::StatusOr<IOMessage> Apply(const IOMessage& input) const override;
};

// Each child on the same input until one yields an item; the later children
// do not run.
class CascadeFunction : public CompositeFunction {
 public:
  using CompositeFunction::CompositeFunction;
  absl::StatusOr<IOMessage> Apply(const IOMessage& input) const override;
};

class MultiItemCompositeFunction : public MultiItemFunction {
 public:
  MultiItemCompositeFunction(const FunctionInitParams& init_params,
                             std::vector<std::shared_ptr<Function>> functions)
      : MultiItemFunction(init_params), functions_(std::move(functions)) {}

  const std::vector<std::shared_ptr<Function>>& functions() const { return functions_; }

 protected:
  std::vector<std::shared_ptr<Function>> functions_;
};

// Per item: child 0 answers a condition on the item alone; true runs child
// 1 on it, false child 2 (with two children the item comes back unchanged).
// Any other child count, or a condition without an item, returns the item.
class SwitchFunction : public MultiItemCompositeFunction {
 public:
  using MultiItemCompositeFunction::MultiItemCompositeFunction;
  absl::StatusOr<IOMessage> ApplyOnItem(const IOMessage::Item& item) const override;
};

// Per item, with exactly three children (else an invalid-argument error):
// child 0 splits the item into parts, child 1 maps each part, and child 2
// joins a message holding one item per part whose `sub_items` are that
// part's mapped items.
class ForEachFunction : public MultiItemCompositeFunction {
 public:
  using MultiItemCompositeFunction::MultiItemCompositeFunction;
  absl::StatusOr<IOMessage> ApplyOnItem(const IOMessage::Item& item) const override;
};

}  // namespace pipeline
}  // namespace nlp_quend

#endif  // TOLVA_NLP_QUEND_PIPELINE_COMPOSITE_FUNCTION_H_
