// Builds an execution graph (ExecGraphDef) into a tree of loaded functions,
// starting from one named node, the execution root. Nodes name other nodes
// or base functions; base functions come from a `FunctionFactory`, which
// also adjusts the init params on the way down (a node named "hi_latn" can
// set the language and scripts of everything below it).
//
//   ASSIGN_OR_RETURN(ExecGraphDef def, FunctionFactory::GetGraphDefFromBinPb(path));
//   PipelineBuilder builder;
//   builder.SetGraphDef(def).SetExecRoot("hi").SetFunctionInitParams(params)
//       .SetFunctionFactory(factory);
//   ASSIGN_OR_RETURN(std::shared_ptr<Function> root, builder.Build());
//   ASSIGN_OR_RETURN(IOMessage out, root->Apply(in));
//   builder.ToString();  // "PIPE(hi_latn, CASCADE(rescore, spellout))"
#ifndef TOLVA_NLP_QUEND_PIPELINE_PIPELINE_H_
#define TOLVA_NLP_QUEND_PIPELINE_PIPELINE_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "nlp/quend/pipeline/function.h"
#include "nlp/quend/pipeline/pipeline.pb.h"

namespace nlp_quend {
namespace pipeline {

// Creates the base functions of a pipeline by name.
class FunctionFactory {
 public:
  virtual ~FunctionFactory() = default;

  // The base function `name`, not yet loaded; an error when `name` is not a
  // base function.
  virtual absl::StatusOr<std::unique_ptr<Function>> CreateBaseFunction(
      absl::string_view name, const FunctionInitParams& params) const = 0;
  // The params to use at and below the node or base function `name`.
  virtual FunctionInitParams UpdateInitParams(absl::string_view name,
                                              const FunctionInitParams& params) const = 0;

  // The binary ExecGraphDef at `path` (a "/memfile" path of an embedded
  // graph, after process initialisation).
  static absl::StatusOr<ExecGraphDef> GetGraphDefFromBinPb(absl::string_view path);
};

// Node name -> (composer, function names in order). Immutable once built;
// builders share it.
using FunctionGraph =
    absl::flat_hash_map<std::string,
                        std::pair<FunctionDef::Composer, std::vector<std::string>>>;

class PipelineBuilder {
 public:
  // A map of every name of every definition in order, a later definition of
  // a name replacing an earlier one; UNSPECIFIED is stored as PIPE.
  PipelineBuilder& SetGraphDef(const ExecGraphDef& graph_def);
  PipelineBuilder& SetGraph(std::shared_ptr<const FunctionGraph> graph);
  PipelineBuilder& SetExecRoot(absl::string_view exec_root);
  PipelineBuilder& SetFunctionInitParams(const FunctionInitParams& init_params);
  PipelineBuilder& SetFunctionFactory(std::shared_ptr<const FunctionFactory> factory);

  // The loaded function tree of the root. A root that is not a node is
  // created as a base function, else built from the node "default". Children
  // of a node that fail to build are left out (logged); a failing
  // SWITCH_AT_LOAD condition or branch fails the node. `visited` holds the
  // nodes on the path from the top root, which may not repeat.
  absl::StatusOr<std::shared_ptr<Function>> Build(
      const absl::flat_hash_set<std::string>& visited = {}) const;
  // A one-line picture of the tree below the root, such as
  // "PIPE(icu_rewrite)"; nothing is loaded or evaluated.
  absl::StatusOr<std::string> ToString(
      const absl::flat_hash_set<std::string>& visited = {}) const;

  const std::shared_ptr<const FunctionGraph>& graph() const { return graph_; }
  const std::string& exec_root() const { return exec_root_; }
  const FunctionInitParams& init_params() const { return init_params_; }
  const std::shared_ptr<const FunctionFactory>& factory() const { return factory_; }

 private:
  // The builder of child `name` with `init_params`.
  PipelineBuilder Child(absl::string_view name, const FunctionInitParams& init_params) const;

  std::shared_ptr<const FunctionGraph> graph_;
  std::string exec_root_;
  FunctionInitParams init_params_;
  std::shared_ptr<const FunctionFactory> factory_;
};

}  // namespace pipeline
}  // namespace nlp_quend

#endif  // TOLVA_NLP_QUEND_PIPELINE_PIPELINE_H_
