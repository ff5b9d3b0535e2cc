/*
 * Turns a graph definition into a tree of loaded functions by recursion. SetGraphDef flattens the
 * definitions into a map that builders share by pointer; Build then looks up the root name and
 * makes a child builder for each function the node lists. The graph, factory and init params must
 * be set before Build or ToString, in whatever order. Params flow down through the factory's
 * update, while the set of names on the current path stops cycles. ToString walks the same graph
 * but only describes it, and is stricter about children that fail.
 */
#include "nlp/quend/pipeline/pipeline.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"
#include "file/base/interface/helpers.h"
#include "file/base/options/options.h"
#include "nlp/quend/pipeline/composite_function.h"
#include "nlp/quend/utils/portable_init_ostrand.h"
#include "util/status/ret_check.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace nlp_quend {
namespace pipeline {
namespace {

// The node a root that is neither a node nor a base function is built from.
constexpr absl::string_view kDefaultPipelineNode = "default";

// A builder needs both; without them it answers as it does without a graph.
absl::Status CheckPipelineBuilderInputs(const FunctionGraph* graph,
                                        const FunctionFactory* factory) {
  // Build and ToString call this before they dereference either pointer. The graph is tested
  // first, so a builder with neither set reports the graph.
  if (graph == nullptr) {
    return absl::InvalidArgumentError("Execution graph not provided or initialized.");
  }
  if (factory == nullptr) {
    return absl::InvalidArgumentError("Function factory not provided or initialized.");
  }
  return absl::OkStatus();
}

}  // namespace

absl::StatusOr<ExecGraphDef> FunctionFactory::GetGraphDefFromBinPb(absl::string_view path) {
  // Comes before the read because a "/memfile" path of an embedded graph can be read only after
  // process initialisation.
  nlp_quend::utils::PortableInitOstrand();
  LOG(INFO) << "Reading pipeline configuration from: " << path;
  ExecGraphDef graph_def;
  const absl::Status read = file::GetBinaryProto(path, &graph_def, file::Defaults());
  if (!read.ok()) {
    // The builder starts from the original status, so callers still see its error code, with the
    // path added to the message.
    return util::StatusBuilder(read) << "Failed to read config binary protobuf from " << path;
  }
  return graph_def;
}

PipelineBuilder& PipelineBuilder::SetGraphDef(const ExecGraphDef& graph_def) {
  // Fills a new map and swaps the pointer at the end, so builders that share the previous graph
  // keep it unchanged.
  auto graph = std::make_shared<FunctionGraph>();
  for (const FunctionDef& def : graph_def.function_defs()) {
    const FunctionDef::Composer composer =
        def.composer() == FunctionDef::UNSPECIFIED ? FunctionDef::PIPE : def.composer();
    // Copied out of the message, so the graph doesn't depend on the lifetime of `graph_def`.
    const std::vector<std::string> functions(def.functions().begin(), def.functions().end());
    for (const std::string& name : def.name()) {
      (*graph)[name] = {composer, functions};
    }
  }
  graph_ = std::move(graph);
  return *this;
}

PipelineBuilder& PipelineBuilder::SetGraph(std::shared_ptr<const FunctionGraph> graph) {
  graph_ = std::move(graph);
  return *this;
}

PipelineBuilder& PipelineBuilder::SetExecRoot(absl::string_view exec_root) {
  exec_root_ = std::string(exec_root);
  return *this;
}

PipelineBuilder& PipelineBuilder::SetFunctionInitParams(const FunctionInitParams& init_params) {
  init_params_ = init_params;
  return *this;
}

PipelineBuilder& PipelineBuilder::SetFunctionFactory(
    std::shared_ptr<const FunctionFactory> factory) {
  factory_ = std::move(factory);
  return *this;
}

// The child shares the graph and factory by pointer, so a builder for each use of a node copies
// only the name and the params.
PipelineBuilder PipelineBuilder::Child(absl::string_view name,
                                       const FunctionInitParams& init_params) const {
  PipelineBuilder child;
  child.SetGraph(graph_).SetFunctionFactory(factory_).SetExecRoot(name).SetFunctionInitParams(
      init_params);
  return child;
}

absl::StatusOr<std::shared_ptr<Function>> PipelineBuilder::Build(
    const absl::flat_hash_set<std::string>& visited) const {
  RETURN_IF_ERROR(CheckPipelineBuilderInputs(graph_.get(), factory_.get()));
  LOG(INFO) << "Building pipeline function: " << exec_root_;
  FunctionInitParams params = factory_->UpdateInitParams(exec_root_, init_params_);
  // Applies to the base function and the children made from `params`; `init_params_` itself isn't
  // raised, so a root composite can still be given a value below 1.
  if (params.top_k() < 1) params.set_top_k(1);

  // The graph is searched before the factory, so a node hides a base function of the same name.
  auto node = graph_->find(exec_root_);
  if (node == graph_->end()) {
    absl::StatusOr<std::unique_ptr<Function>> base =
        factory_->CreateBaseFunction(exec_root_, params);
    // Whatever error creation gives leads to the default node, and its status is dropped. A
    // failing Load is different: it is returned at once without trying the default.
    if (base.ok()) {
      RETURN_IF_ERROR((*base)->Load());
      return std::shared_ptr<Function>(*std::move(base));
    }
    LOG(INFO) << "Redirecting to pipeline function: " << kDefaultPipelineNode;
    // `exec_root_` keeps the requested name, which is what the path and the messages use. If
    // "default" lists an undefined x, x is built from "default" once, and the x below that is
    // stopped as a repeat.
    node = graph_->find(kDefaultPipelineNode);
    if (node == graph_->end()) {
      return absl::NotFoundError(
          absl::StrFormat("Neither '%s' nor the default are defined.", exec_root_));
    }
  }
  // Tested only after base functions have returned, so "upper" may occur at several levels; only
  // names built from a node are held to the no-repeat rule.
  if (visited.contains(exec_root_)) {
    return absl::NotFoundError(absl::StrFormat(
        "Function '%s': Either undefined or its definition has a cycle.", exec_root_));
  }
  // A copy for each node, so the set holds ancestors and not siblings: a node that lists "hi"
  // twice builds it twice without seeing a cycle.
  absl::flat_hash_set<std::string> path = visited;
  path.insert(exec_root_);
  const FunctionDef::Composer composer = node->second.first;
  const std::vector<std::string>& function_names = node->second.second;

  if (composer == FunctionDef::SWITCH_AT_LOAD) {
    // Has to precede the indexing below: 0 is the condition, 1 the branch for true and 2 the
    // branch for false.
    RET_CHECK(function_names.size() == 3);
    ASSIGN_OR_RETURN(const std::shared_ptr<Function> condition,
                     Child(function_names[0], params).Build(path));
    // No input exists yet at load time, so the condition runs on an empty message, and an error it
    // returns becomes the error of Build.
    ASSIGN_OR_RETURN(const IOMessage cond_output, condition->Apply(IOMessage()));
    RET_CHECK(cond_output.items_size() == 1);
    const std::string& branch = function_names[cond_output.items(0).bool_value() ? 1 : 2];
    // The chosen branch is returned as it is, with no wrapper, so the condition isn't evaluated
    // again when the tree runs.
    return Child(branch, params).Build(path);
  }

  std::vector<std::shared_ptr<Function>> children;
  children.reserve(function_names.size());
  for (const std::string& name : function_names) {
    absl::StatusOr<std::shared_ptr<Function>> child = Child(name, params).Build(path);
    if (!child.ok()) {
      LOG(INFO) << "Skipping the failed to build pipeline function '" << name
                << "' with status: " << child.status();
      // The children that remain keep their order but close the gap: from {x, upper}, where x
      // fails, the composer gets only {upper}.
      continue;
    }
    children.push_back(*std::move(child));
  }

  // The composer gets this builder's own params, before the factory's update.
  std::shared_ptr<Function> composite;
  switch (composer) {
    case FunctionDef::PIPE:
      composite = std::make_shared<PipeFunction>(init_params_, std::move(children));
      break;
    case FunctionDef::CASCADE:
      composite = std::make_shared<CascadeFunction>(init_params_, std::move(children));
      break;
    case FunctionDef::SWITCH:
      composite = std::make_shared<SwitchFunction>(init_params_, std::move(children));
      break;
    case FunctionDef::FOREACH:
      composite = std::make_shared<ForEachFunction>(init_params_, std::move(children));
      break;
    // Reached by a number outside the cases above, or by UNSPECIFIED when the graph came through
    // SetGraph, which doesn't map it to PIPE.
    default: {
      const std::string message =
          absl::StrCat("No such composer: ", static_cast<int>(composer));
      LOG(WARNING) << message;
      return absl::NotFoundError(message);
    }
  }
  // Each child was loaded by its own Build call, so the composite is loaded last, over children
  // that are ready.
  RETURN_IF_ERROR(composite->Load());
  return composite;
}

absl::StatusOr<std::string> PipelineBuilder::ToString(
    const absl::flat_hash_set<std::string>& visited) const {
  RETURN_IF_ERROR(CheckPipelineBuilderInputs(graph_.get(), factory_.get()));
  auto node = graph_->find(exec_root_);
  if (node == graph_->end()) {
    // The function is created only to learn whether the name is a base function, then discarded
    // without Load. The params are passed as they are, without the factory's update.
    if (factory_->CreateBaseFunction(exec_root_, init_params_).ok()) return exec_root_;
    node = graph_->find(kDefaultPipelineNode);
    if (node == graph_->end()) {
      return absl::NotFoundError(
          absl::StrFormat("Neither '%s' nor the default are defined.", exec_root_));
    }
  }
  if (visited.contains(exec_root_)) {
    return absl::NotFoundError(
        absl::StrFormat("Cycle detected in the execution path for '%s'", exec_root_));
  }
  absl::flat_hash_set<std::string> path = visited;
  path.insert(exec_root_);
  std::vector<std::string> parts;
  for (const std::string& name : node->second.second) {
    // Unlike in Build, one failing child ends the whole call, and both branches of a
    // SWITCH_AT_LOAD node are expanded because no condition is run.
    ASSIGN_OR_RETURN(std::string part, Child(name, init_params_).ToString(path));
    parts.push_back(std::move(part));
  }
  // Node names don't show, only composers and base functions: a CASCADE node "hi" over drop and
  // upper prints as "CASCADE(drop, upper)", and a redirected name prints as the default node's
  // tree.
  return absl::StrCat(FunctionDef_Composer_Name(node->second.first), "(",
                      absl::StrJoin(parts, ", "), ")");
}

}  // namespace pipeline
}  // namespace nlp_quend
