// Execution-graph files: the reader answers exactly when the bytes parse,
// every name of every definition becomes a node, and a graph builds from
// any root, prints and runs with failures reported as statuses (a FOREACH
// node of the wrong size included).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "file/memfile/memfile.h"
#include "nlp/quend/pipeline/function.h"
#include "nlp/quend/pipeline/pipeline.h"
#include "nlp/quend/pipeline/pipeline.pb.h"
#include "nlp/quend/utils/portable_init_ostrand.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

using nlp_quend::pipeline::ExecGraphDef;
using nlp_quend::pipeline::Function;
using nlp_quend::pipeline::FunctionDef;
using nlp_quend::pipeline::FunctionFactory;
using nlp_quend::pipeline::FunctionGraph;
using nlp_quend::pipeline::FunctionInitParams;
using nlp_quend::pipeline::IOMessage;
using nlp_quend::pipeline::PipelineBuilder;

class GraphFuzzUpper : public nlp_quend::pipeline::StringModifyFunction {
 public:
  using StringModifyFunction::StringModifyFunction;
  absl::StatusOr<std::string> Modify(absl::string_view text) const override {
    return absl::AsciiStrToUpper(text);
  }
};

// Parts at spaces; "fail" fails and "drop" answers nothing.
class GraphFuzzSplit : public nlp_quend::pipeline::MultiItemFunction {
 public:
  // The name the factory was asked for is kept as `kind_`, so one class serves "split", "fail" and
  // "drop" and picks its behaviour on each item.
  GraphFuzzSplit(const FunctionInitParams& params, absl::string_view kind)
      : MultiItemFunction(params), kind_(kind) {}
  absl::StatusOr<IOMessage> ApplyOnItem(const IOMessage::Item& item) const override {
    IOMessage output;
    // The failure comes from applying the function, not from creating it, so it surfaces in Apply,
    // or in Build when "fail" is the condition of a SWITCH_AT_LOAD node.
    if (kind_ == "fail") return absl::DataLossError("fuzz failure");
    if (kind_ == "drop") return output;
    // StrSplit keeps empty pieces: "ab cd" gives the items "ab" and "cd", while two spaces in a
    // row give an empty item between them.
    for (absl::string_view part : absl::StrSplit(item.str(), ' ')) {
      output.add_items()->set_str(std::string(part));
    }
    return output;
  }

 private:
  std::string kind_;
};

class GraphFuzzBool : public nlp_quend::pipeline::ConstBoolFunction {
 public:
  GraphFuzzBool(const FunctionInitParams& params, bool value)
      : ConstBoolFunction(params), value_(value) {}
  bool GetValue() const override { return value_; }

 private:
  bool value_;
};

// Must name exactly the functions CreateBaseFunction can make, because GraphFuzzTreeWithin also
// relies on it to tell a leaf from a name that is redirected to "default".
bool IsGraphFuzzBase(absl::string_view name) {
  return name == "upper" || name == "split" || name == "fail" || name == "drop" ||
         name == "yes" || name == "no";
}

class GraphFuzzFactory : public FunctionFactory {
 public:
  absl::StatusOr<std::unique_ptr<Function>> CreateBaseFunction(
      absl::string_view name, const FunctionInitParams& params) const override {
    // The last return below would turn any other name into a GraphFuzzSplit, so unknown names have
    // to be refused first; Build's fallback to "default" depends on this error.
    if (!IsGraphFuzzBase(name)) return absl::NotFoundError("not a base function");
    if (name == "upper") return std::make_unique<GraphFuzzUpper>(params);
    if (name == "yes" || name == "no") return std::make_unique<GraphFuzzBool>(params, name == "yes");
    return std::make_unique<GraphFuzzSplit>(params, name);
  }
  // Names of different lengths give different limits, below 1 included.
  FunctionInitParams UpdateInitParams(absl::string_view name,
                                      const FunctionInitParams& params) const override {
    FunctionInitParams updated = params;
    // For example "drop" gives 0, "upper" 1, "no" 2 and "yes" 3; Build raises the 0 to 1 before it
    // passes the params on.
    updated.set_top_k(static_cast<int>(name.size() % 4));
    return updated;
  }
};

// Whether the tree the builder makes from `name` has at most `*budget`
// nodes; nodes repeat (every use builds anew), so a small graph may be huge.
bool GraphFuzzTreeWithin(const FunctionGraph& graph, const std::string& name,
                         std::vector<std::string>* path, int* budget) {
  // Each visit costs one, leaves and repeated names included. With a budget of 2000 the 2000th
  // visit still passes and the next one ends the walk.
  if (--*budget < 0) return false;
  auto node = graph.find(name);
  if (node == graph.end()) {
    if (IsGraphFuzzBase(name)) return true;
    // Follows the order of lookups in Build: node, base function, then "default". With no default
    // the builder stops with an error, so the name counts as a single node.
    node = graph.find("default");
    if (node == graph.end()) return true;
  }
  // The builder gives an error for a name already on its path and goes no deeper, so the walk ends
  // here too. It is the requested name that is compared, even when its node was "default".
  for (const std::string& on_path : *path) {
    if (on_path == name) return true;
  }
  path->push_back(name);
  // Both branches of a SWITCH_AT_LOAD node are counted although Build takes one, so the count is
  // an upper bound for Build; ToString does expand both.
  for (const std::string& child : node->second.second) {
    // An early false leaves names on `path`, so after a failure the vector can't be used for
    // another walk.
    if (!GraphFuzzTreeWithin(graph, child, path, budget)) return false;
  }
  path->pop_back();
  return true;
}

}  // namespace

TOLVA_FUZZ_TARGET(pipeline_graph_fuzzer) {
  nlp_quend::utils::PortableInitOstrand();
  tolva_fuzz::QuietLogs();
  // Built with an explicit size, so zero bytes inside the input don't cut it short; the file and
  // the direct parse below see the same content.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = "/memfile/nlp/quend/pipeline/fuzz/graph.binarypb";
  RegisteredMemFile file(path, bytes, DISALLOW_MMAP);

  absl::StatusOr<ExecGraphDef> read = FunctionFactory::GetGraphDefFromBinPb(path);
  ExecGraphDef parsed;
  // A direct parse of the same bytes is the reference that the file reader is held to, both for
  // success and for content.
  const bool parses = parsed.ParseFromString(bytes);
  FUZZ_CHECK(read.ok() == parses) << read.status();
  if (!read.ok()) return 0;
  FUZZ_CHECK(read->SerializeAsString() == parsed.SerializeAsString()) << "read differs";

  PipelineBuilder builder;
  builder.SetGraphDef(*read).SetFunctionFactory(std::make_shared<GraphFuzzFactory>());
  // The reference stays valid through the loop below because SetExecRoot and SetFunctionInitParams
  // leave the builder's graph in place.
  const FunctionGraph& graph = *builder.graph();
  // These are tried whatever the graph defines, so the redirect to "default" and a root that is a
  // plain base function are covered even when it has no nodes.
  std::vector<std::string> roots = {"", "default", "upper"};
  for (const FunctionDef& def : read->function_defs()) {
    for (const std::string& name : def.name()) {
      FUZZ_CHECK(graph.contains(name)) << name;
      roots.push_back(name);
    }
  }
  FunctionInitParams params;
  // A composite at the root is constructed with this 2, while everything below it gets the value
  // from UpdateInitParams.
  params.set_top_k(2);
  builder.SetFunctionInitParams(params);
  IOMessage input;
  input.add_items()->set_str("ab cd");
  input.add_items()->set_str("e");
  // Every name is checked above; building a few bounds the time per input.
  if (roots.size() > 24) roots.resize(24);
  for (const std::string& root : roots) {
    std::vector<std::string> tree_path;
    int budget = 2000;
    // A root with too large a tree is skipped, not reported: nodes that each list the next one
    // twice double the work at every level.
    if (!GraphFuzzTreeWithin(graph, root, &tree_path, &budget)) continue;
    builder.SetExecRoot(root);
    absl::StatusOr<std::string> picture = builder.ToString();
    // NotFound covers both a missing default and a cycle; a cycle anywhere below the root fails
    // the whole picture, even where Build would only leave a child out.
    FUZZ_CHECK(picture.ok() || picture.status().code() == absl::StatusCode::kNotFound)
        << picture.status();
    absl::StatusOr<std::shared_ptr<Function>> built = builder.Build();
    if (!built.ok()) {
      // Internal is what RET_CHECK returns when a SWITCH_AT_LOAD node hasn't three functions or
      // its condition doesn't answer one item; DataLoss comes from "fail" used as that condition.
      const absl::StatusCode code = built.status().code();
      // A SWITCH_AT_LOAD condition runs while building.
      FUZZ_CHECK(code == absl::StatusCode::kNotFound || code == absl::StatusCode::kInternal ||
                 code == absl::StatusCode::kDataLoss ||
                 code == absl::StatusCode::kInvalidArgument)
          << built.status();
      continue;
    }
    FUZZ_CHECK(*built != nullptr) << root;
    absl::StatusOr<IOMessage> output = (*built)->Apply(input);
    if (!output.ok()) {
      // NotFound isn't accepted here, since names are resolved while building and not while
      // running.
      const absl::StatusCode code = output.status().code();
      FUZZ_CHECK(code == absl::StatusCode::kDataLoss ||
                 code == absl::StatusCode::kInvalidArgument)
          << output.status();
    }
  }
  return 0;
}
