/*
 * Checks how a graph of named nodes becomes a tree of Function objects, and how the same graph is
 * printed as a picture without being built. Most tests fill an ExecGraphDef with AddNode, wrap it
 * with MakeBuilder, then call Build or ToString and compare the tree, the text it produces or the
 * exact error. The probe functions append their own name to each item, so an output string spells
 * out which functions ran and in what order. Building and printing treat trouble differently: a
 * pipe is built without its failing children, while a picture fails as a whole. The last test
 * covers reading a graph from a binary file.
 */
#include "nlp/quend/pipeline/pipeline.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "file/memfile/memfile.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/quend/pipeline/composite_function.h"
#include "nlp/quend/pipeline/function.h"
#include "nlp/quend/pipeline/pipeline.pb.h"

namespace nlp_quend {
namespace pipeline {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A base function that answers each item with "<text>.<name>" and remembers
// its params and whether it was loaded.
class BuilderProbeFunction : public MultiItemFunction {
 public:
  BuilderProbeFunction(const FunctionInitParams& params, absl::string_view name)
      : MultiItemFunction(params), name_(name) {}

  absl::Status Load() override {
    // This returns before the count goes up. DataLoss differs from the factory's NotFound, so a
    // test can tell a failed load from an unknown name.
    if (name_ == "bad_load") return absl::DataLossError("cannot load");
    ++loads;
    return absl::OkStatus();
  }
  absl::StatusOr<IOMessage> ApplyOnItem(const IOMessage::Item& item) const override {
    IOMessage output;
    // The suffixes pile up along the path: "in" through "x" and then "y" comes out as "in.x.y".
    output.add_items()->set_str(absl::StrCat(item.str(), ".", name_));
    return output;
  }

  const std::string& name() const { return name_; }
  // Counts successful loads, so a test can tell a function loaded once from one never loaded or
  // loaded twice.
  int loads = 0;

 private:
  std::string name_;
};

// Answers one item with `bool_value` true ("yes") or false ("no").
class BuilderConstFunction : public ConstBoolFunction {
 public:
  BuilderConstFunction(const FunctionInitParams& params, bool value)
      : ConstBoolFunction(params), value_(value) {}
  bool GetValue() const override { return value_; }

 private:
  bool value_;
};

// Base functions are the names listed at construction, plus "yes" and
// "no"; a name "lang_XX" sets the language XX at and below it.
class BuilderTestFactory : public FunctionFactory {
 public:
  explicit BuilderTestFactory(std::vector<std::string> base_names)
      : base_names_(base_names.begin(), base_names.end()) {}

  absl::StatusOr<std::unique_ptr<Function>> CreateBaseFunction(
      absl::string_view name, const FunctionInitParams& params) const override {
    // These two names are checked before the set, so they exist in every test, whatever base names
    // it lists.
    if (name == "yes" || name == "no") {
      return std::make_unique<BuilderConstFunction>(params, name == "yes");
    }
    // The set holds std::string but can be searched with a string_view, so the lookup makes no
    // temporary string.
    if (!base_names_.contains(name)) {
      return absl::NotFoundError(absl::StrCat("no base function ", name));
    }
    return std::make_unique<BuilderProbeFunction>(params, name);
  }

  FunctionInitParams UpdateInitParams(absl::string_view name,
                                      const FunctionInitParams& params) const override {
    FunctionInitParams updated = params;
    // The prefix is 5 characters long, so "lang_hi" gives the language "hi". Other names get the
    // params back unchanged.
    if (absl::StartsWith(name, "lang_")) updated.set_language(std::string(name.substr(5)));
    return updated;
  }

 private:
  absl::flat_hash_set<std::string> base_names_;
};

// Adds one definition that all of `names` share as aliases. With the composer left UNSPECIFIED the
// node ends up as a PIPE, because loading the graph definition turns the one into the other.
void AddNode(ExecGraphDef* graph, std::vector<std::string> names,
             std::vector<std::string> functions,
             FunctionDef::Composer composer = FunctionDef::UNSPECIFIED) {
  FunctionDef* def = graph->add_function_defs();
  for (const std::string& name : names) def->add_name(name);
  for (const std::string& function : functions) def->add_functions(function);
  def->set_composer(composer);
}

// Makes a builder that is ready to use. The language "und" is the starting value that tests
// compare against when they look for an update from the factory, and `top_k` is a parameter so
// that a test can pass zero.
PipelineBuilder MakeBuilder(const ExecGraphDef& graph, absl::string_view root,
                            std::vector<std::string> base_names = {"x", "y", "z"},
                            int top_k = 3) {
  FunctionInitParams params;
  params.set_service("svc");
  params.set_language("und");
  params.set_top_k(top_k);
  PipelineBuilder builder;
  builder.SetGraphDef(graph)
      .SetExecRoot(root)
      .SetFunctionInitParams(params)
      .SetFunctionFactory(std::make_shared<BuilderTestFactory>(std::move(base_names)));
  return builder;
}

IOMessage OneItem(absl::string_view text) {
  IOMessage message;
  message.add_items()->set_str(std::string(text));
  return message;
}

// Ends each item with ";", so two items "a" and "b" read "a;b;" and an empty answer reads as
// nothing. A failure comes back as the status text, which then shows up in the failed comparison
// instead of stopping the test.
std::string ApplyText(const Function& function, absl::string_view text) {
  absl::StatusOr<IOMessage> output = function.Apply(OneItem(text));
  if (!output.ok()) return output.status().ToString();
  std::string joined;
  for (const IOMessage::Item& item : output->items()) absl::StrAppend(&joined, item.str(), ";");
  return joined;
}

TEST(PipelineBuilderTest, BuildsNodesIntoComposers) {
  ExecGraphDef graph;
  // "inner" is a node and "x" is not, so one list of functions mixes a nested composer with a base
  // function.
  AddNode(&graph, {"root"}, {"x", "inner"});
  AddNode(&graph, {"inner"}, {"y", "z"}, FunctionDef::CASCADE);
  PipelineBuilder builder = MakeBuilder(graph, "root");
  absl::StatusOr<std::shared_ptr<Function>> root = builder.Build();
  ASSERT_TRUE(root.ok()) << root.status();
  // The cascade stops at "y".
  EXPECT_EQ(ApplyText(**root, "in"), "in.x.y;");
  EXPECT_EQ(*builder.ToString(), "PIPE(x, CASCADE(y, z))");

  auto* pipe = dynamic_cast<PipeFunction*>(root->get());
  ASSERT_NE(pipe, nullptr);
  ASSERT_EQ(pipe->functions().size(), 2u);
  auto* x = dynamic_cast<BuilderProbeFunction*>(pipe->functions()[0].get());
  ASSERT_NE(x, nullptr);
  // Build has already loaded the function, exactly once; the caller does not load it again.
  EXPECT_EQ(x->loads, 1);
  EXPECT_NE(dynamic_cast<CascadeFunction*>(pipe->functions()[1].get()), nullptr);
}

// Build and ToString both follow the path of names from the root, but act differently on a repeat.
// In Build the second "a" is a failing child of "b", and a pipe leaves such a child out. ToString
// leaves nothing out, so the repeat becomes the error of the whole picture.
TEST(PipelineBuilderTest, CycleIsCutWhileBuildingAndRefusedWhilePrinting) {
  ExecGraphDef graph;
  AddNode(&graph, {"a"}, {"b"});
  AddNode(&graph, {"b"}, {"a"});
  PipelineBuilder builder = MakeBuilder(graph, "a");
  // The path runs a, b, a. The second "a" is refused, which leaves "b" with no functions, and the
  // outer "a" still builds.
  absl::StatusOr<std::shared_ptr<Function>> a = builder.Build();
  ASSERT_TRUE(a.ok()) << a.status();
  // "a" is a pipe over "b", a pipe over nothing.
  auto* pipe = dynamic_cast<PipeFunction*>(a->get());
  ASSERT_NE(pipe, nullptr);
  ASSERT_EQ(pipe->functions().size(), 1u);
  auto* b = dynamic_cast<PipeFunction*>(pipe->functions()[0].get());
  ASSERT_NE(b, nullptr);
  EXPECT_THAT(b->functions(), IsEmpty());

  EXPECT_EQ(builder.ToString().status(),
            absl::NotFoundError("Cycle detected in the execution path for 'a'"));
  // Building from inside the cycle names the repeated node.
  EXPECT_EQ(MakeBuilder(graph, "a").Build({"a"}).status(),
            absl::NotFoundError("Function 'a': Either undefined or its definition has a cycle."));
}

TEST(PipelineBuilderTest, Pictures) {
  ExecGraphDef graph;
  AddNode(&graph, {"und"}, {"icu_rewrite"}, FunctionDef::PIPE);
  AddNode(&graph, {"empty"}, {});
  AddNode(&graph, {"sw"}, {"yes", "x", "empty"}, FunctionDef::SWITCH_AT_LOAD);
  AddNode(&graph, {"each"}, {"x", "y", "z"}, FunctionDef::FOREACH);
  // The same name twice under one parent: the check looks at the ancestors of a node, not at every
  // name met so far.
  AddNode(&graph, {"twice"}, {"empty", "empty"}, FunctionDef::SWITCH);
  const struct {
    const char* root;
    const char* picture;
  } kCases[] = {
      {"und", "PIPE(icu_rewrite)"},
      {"empty", "PIPE()"},
      // Nothing is evaluated: all three functions are shown.
      {"sw", "SWITCH_AT_LOAD(yes, x, PIPE())"},
      {"each", "FOREACH(x, y, z)"},
      // A node on two branches is no cycle.
      {"twice", "SWITCH(PIPE(), PIPE())"},
      {"x", "x"},
  };
  // Each row gets a fresh builder over the same graph, so only the root changes from one case to
  // the next.
  for (const auto& c : kCases) {
    absl::StatusOr<std::string> picture =
        MakeBuilder(graph, c.root, {"icu_rewrite", "x", "y", "z"}).ToString();
    ASSERT_TRUE(picture.ok()) << c.root << ": " << picture.status();
    EXPECT_EQ(*picture, c.picture);
  }
}

TEST(PipelineBuilderTest, TopKZeroReachesBaseFunctionsAsOne) {
  ExecGraphDef graph;
  AddNode(&graph, {"root"}, {"x"});
  absl::StatusOr<std::shared_ptr<Function>> root = MakeBuilder(graph, "root", {"x"}, 0).Build();
  ASSERT_TRUE(root.ok()) << root.status();
  // The composer at the root keeps the caller's zero; only the base function below it sees the
  // raised value.
  EXPECT_EQ((*root)->init_params().top_k(), 0);
  auto* pipe = dynamic_cast<PipeFunction*>(root->get());
  ASSERT_NE(pipe, nullptr);
  ASSERT_EQ(pipe->functions().size(), 1u);
  EXPECT_EQ(pipe->functions()[0]->init_params().top_k(), 1);
  // Raising top_k leaves the other params as they were.
  EXPECT_EQ(pipe->functions()[0]->init_params().service(), "svc");
}

TEST(PipelineBuilderTest, FactoryParamsReachEverythingBelowTheNode) {
  ExecGraphDef graph;
  // "x" comes after "lang_hi" on purpose: it shows that the update made for one child does not
  // leak into the next sibling.
  AddNode(&graph, {"root"}, {"lang_hi", "x"});
  AddNode(&graph, {"lang_hi"}, {"y", "inner"});
  AddNode(&graph, {"inner"}, {"z"});
  absl::StatusOr<std::shared_ptr<Function>> root = MakeBuilder(graph, "root").Build();
  ASSERT_TRUE(root.ok()) << root.status();
  // A cast to a reference can't yield null, so a tree of the wrong shape stops the test here
  // instead of at a later access.
  const auto& top = dynamic_cast<PipeFunction&>(**root).functions();
  ASSERT_EQ(top.size(), 2u);
  const auto& hi = dynamic_cast<PipeFunction&>(*top[0]);
  // The node's composer keeps its parent's params; its children get the update.
  EXPECT_EQ(hi.init_params().language(), "und");
  // UpdateInitParams turned "und" into "hi" at the name "lang_hi", and the result is handed down,
  // reaching "z" two levels below through "inner".
  EXPECT_EQ(hi.functions()[0]->init_params().language(), "hi");
  const auto& inner = dynamic_cast<PipeFunction&>(*hi.functions()[1]);
  EXPECT_EQ(inner.init_params().language(), "hi");
  EXPECT_EQ(inner.functions()[0]->init_params().language(), "hi");
  EXPECT_EQ(top[1]->init_params().language(), "und");
}

TEST(PipelineBuilderTest, RootsThatAreNotNodes) {
  ExecGraphDef empty_graph;
  // A base function needs no node, even in an empty graph.
  absl::StatusOr<std::shared_ptr<Function>> x = MakeBuilder(empty_graph, "x").Build();
  ASSERT_TRUE(x.ok()) << x.status();
  EXPECT_EQ(dynamic_cast<BuilderProbeFunction&>(**x).loads, 1);
  // Base functions are not checked against the path.
  EXPECT_TRUE(MakeBuilder(empty_graph, "x").Build({"x"}).ok());

  // The name in the message is the one asked for, not "default", and both Build and ToString give
  // the same status.
  const absl::Status neither = absl::NotFoundError("Neither 'zz' nor the default are defined.");
  EXPECT_EQ(MakeBuilder(empty_graph, "zz").Build().status(), neither);
  EXPECT_EQ(MakeBuilder(empty_graph, "zz").ToString().status(), neither);

  ExecGraphDef graph;
  // With a node named "default" in the graph, a root that is neither a node nor a base function
  // falls back to it.
  AddNode(&graph, {"default"}, {"y"});
  for (absl::string_view root : {"zz", ""}) {
    absl::StatusOr<std::shared_ptr<Function>> built = MakeBuilder(graph, root).Build();
    ASSERT_TRUE(built.ok()) << built.status();
    EXPECT_EQ(ApplyText(**built, "in"), "in.y;");
    EXPECT_EQ(*MakeBuilder(graph, root).ToString(), "PIPE(y)");
  }
  // The default stands under the root's own name on the path.
  EXPECT_EQ(MakeBuilder(graph, "zz").Build({"zz"}).status().code(), absl::StatusCode::kNotFound);
  // The fallback does not put the name "default" to the path check, so having it on the path
  // already does no harm.
  EXPECT_TRUE(MakeBuilder(graph, "zz").Build({"default"}).ok());
}

TEST(PipelineBuilderTest, FailingChildrenAreLeftOut) {
  ExecGraphDef graph;
  // The list puts one unknown name and one failing load among the good functions, so the test
  // covers both ways a child can fail and shows that those after them are still built.
  AddNode(&graph, {"root"}, {"missing", "x", "bad_load", "y"});
  absl::StatusOr<std::shared_ptr<Function>> root =
      MakeBuilder(graph, "root", {"x", "y", "bad_load"}).Build();
  ASSERT_TRUE(root.ok()) << root.status();
  // "in" passes through "x" to give "in.x", then through "y" to give "in.x.y". The two failed
  // children leave no gap and no error.
  EXPECT_EQ(ApplyText(**root, "in"), "in.x.y;");
  // Alone, the failing load is the root's failure.
  EXPECT_EQ(MakeBuilder(graph, "bad_load", {"bad_load"}).Build().status(),
            absl::DataLossError("cannot load"));
  // A child that cannot be printed fails the picture.
  EXPECT_EQ(MakeBuilder(graph, "root", {"x", "y", "bad_load"}).ToString().status(),
            absl::NotFoundError("Neither 'missing' nor the default are defined."));
}

TEST(PipelineBuilderTest, SameNodeOnTwoBranchesBuildsTwice) {
  ExecGraphDef graph;
  // "leaf" is reached once directly and once through "mid". Neither path repeats a name, so this
  // is not a cycle.
  AddNode(&graph, {"root"}, {"leaf", "mid"});
  AddNode(&graph, {"mid"}, {"leaf"});
  AddNode(&graph, {"leaf"}, {"x"});
  absl::StatusOr<std::shared_ptr<Function>> root = MakeBuilder(graph, "root").Build();
  ASSERT_TRUE(root.ok()) << root.status();
  const auto& top = dynamic_cast<PipeFunction&>(**root).functions();
  ASSERT_EQ(top.size(), 2u);
  const auto& mid = dynamic_cast<PipeFunction&>(*top[1]);
  ASSERT_EQ(mid.functions().size(), 1u);
  // Built functions are not shared between branches: each mention of a node gets its own object,
  // with its own params and its own load.
  EXPECT_NE(top[0].get(), mid.functions()[0].get());
  // The direct "leaf" adds the first ".x" and the one inside "mid" adds the second.
  EXPECT_EQ(ApplyText(**root, "in"), "in.x.x;");
}

// The three functions are a condition, the choice for true and the choice for false. The condition
// is asked once, during Build, so its answer is fixed for the life of the built function.
TEST(PipelineBuilderTest, SwitchAtLoadChoosesOneBranch) {
  ExecGraphDef graph;
  AddNode(&graph, {"on"}, {"yes", "x", "branch"}, FunctionDef::SWITCH_AT_LOAD);
  AddNode(&graph, {"off"}, {"no", "x", "branch"}, FunctionDef::SWITCH_AT_LOAD);
  AddNode(&graph, {"branch"}, {"y", "z"});
  AddNode(&graph, {"short"}, {"yes", "x"}, FunctionDef::SWITCH_AT_LOAD);
  // The condition here is a probe, which answers per item and not with one fixed bool, so it can't
  // decide anything at load time.
  AddNode(&graph, {"silent"}, {"x", "x", "y"}, FunctionDef::SWITCH_AT_LOAD);
  AddNode(&graph, {"broken"}, {"missing", "x", "y"}, FunctionDef::SWITCH_AT_LOAD);
  // The condition holds, so the missing second function is the chosen one. "y" could be built but
  // does not stand in for it.
  AddNode(&graph, {"bad_branch"}, {"yes", "missing", "y"}, FunctionDef::SWITCH_AT_LOAD);

  // The chosen function itself, with no composer around it.
  absl::StatusOr<std::shared_ptr<Function>> on = MakeBuilder(graph, "on").Build();
  ASSERT_TRUE(on.ok()) << on.status();
  // "yes" picks the second function, so the root is the probe "x" itself.
  EXPECT_NE(dynamic_cast<BuilderProbeFunction*>(on->get()), nullptr);
  absl::StatusOr<std::shared_ptr<Function>> off = MakeBuilder(graph, "off").Build();
  ASSERT_TRUE(off.ok()) << off.status();
  // "no" picks the third function, the pipe "branch", which runs "y" and then "z".
  EXPECT_EQ(ApplyText(**off, "in"), "in.y.z;");

  absl::Status status = MakeBuilder(graph, "short").Build().status();
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  // The message quotes the condition that failed, here because "short" lists two functions.
  EXPECT_THAT(status.message(), HasSubstr("function_names.size() == 3"));
  // A per-item condition on an empty message answers nothing.
  status = MakeBuilder(graph, "silent").Build().status();
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(status.message(), HasSubstr("cond_output.items_size() == 1"));
  // A condition that can't be built fails the whole switch. This differs from a pipe, which would
  // drop the child and go on.
  EXPECT_EQ(MakeBuilder(graph, "broken").Build().status(),
            absl::NotFoundError("Neither 'missing' nor the default are defined."));
  EXPECT_EQ(MakeBuilder(graph, "bad_branch").Build().status(),
            absl::NotFoundError("Neither 'missing' nor the default are defined."));
}

TEST(PipelineBuilderTest, ForEachFromTheGraphChecksItsChildren) {
  ExecGraphDef graph;
  AddNode(&graph, {"each"}, {"x", "y"}, FunctionDef::FOREACH);
  absl::StatusOr<std::shared_ptr<Function>> each = MakeBuilder(graph, "each").Build();
  ASSERT_TRUE(each.ok()) << each.status();
  // Build accepts this node; the error appears only when the function is applied. A graph that
  // builds is therefore not proof that its FOREACH nodes can run.
  EXPECT_EQ((*each)->Apply(OneItem("in")).status().code(), absl::StatusCode::kInvalidArgument);
}

TEST(PipelineBuilderTest, UnknownComposerIsNotFound) {
  // Filling the map directly skips the step that turns UNSPECIFIED into PIPE, so both the
  // undefined number 9 and the plain 0 reach the code that picks a composer.
  auto graph = std::make_shared<FunctionGraph>();
  (*graph)["odd"] = {static_cast<FunctionDef::Composer>(9), {"x"}};
  (*graph)["unset"] = {FunctionDef::UNSPECIFIED, {"x"}};
  PipelineBuilder builder = MakeBuilder(ExecGraphDef(), "odd");
  // The graph set here takes the place of the empty one from MakeBuilder.
  builder.SetGraph(graph);
  EXPECT_EQ(builder.Build().status(), absl::NotFoundError("No such composer: 9"));
  // The same builder can be pointed at another root and built again.
  EXPECT_EQ(builder.SetExecRoot("unset").Build().status(),
            absl::NotFoundError("No such composer: 0"));
}

TEST(PipelineBuilderTest, GraphDefKeepsAliasesAndTheLastDefinition) {
  ExecGraphDef graph;
  // One definition with two names makes two entries in the map. The next definition then replaces
  // only the entry for "hi_deva", and "hi" keeps its CASCADE over "x".
  AddNode(&graph, {"hi", "hi_deva"}, {"x"}, FunctionDef::CASCADE);
  AddNode(&graph, {"hi_deva"}, {"y"});
  PipelineBuilder builder = MakeBuilder(graph, "hi");
  const FunctionGraph& map = *builder.graph();
  // Two definitions with three names in all give two entries, since "hi_deva" is named twice.
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("hi").first, FunctionDef::CASCADE);
  EXPECT_THAT(map.at("hi").second, ElementsAre("x"));
  // AddNode left this composer UNSPECIFIED; the map already holds PIPE, so the change happens when
  // the definition is read in, not during Build.
  EXPECT_EQ(map.at("hi_deva").first, FunctionDef::PIPE);
  EXPECT_THAT(map.at("hi_deva").second, ElementsAre("y"));
}

TEST(PipelineBuilderTest, MissingGraphOrFactoryIsInvalidArgument) {
  const absl::Status no_graph =
      absl::InvalidArgumentError("Execution graph not provided or initialized.");
  PipelineBuilder without_graph;
  without_graph.SetExecRoot("x").SetFunctionFactory(
      std::make_shared<BuilderTestFactory>(std::vector<std::string>{"x"}));
  // The root "x" is a base function the factory could make, yet the missing graph is still an
  // error. An empty graph is fine, an absent one is not.
  EXPECT_EQ(without_graph.Build().status(), no_graph);
  EXPECT_EQ(without_graph.ToString().status(), no_graph);

  ExecGraphDef graph;
  AddNode(&graph, {"root"}, {"x"});
  PipelineBuilder without_factory;
  without_factory.SetGraphDef(graph).SetExecRoot("root");
  // The entries of a braced list are evaluated from left to right, and all of them before the loop
  // body runs. The change of root in the last one therefore can't affect the two calls before it,
  // which use "root".
  for (const absl::Status& status :
       {without_factory.Build().status(), without_factory.ToString().status(),
        without_factory.SetExecRoot("x").Build().status()}) {
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_THAT(status.message(), HasSubstr("not provided or initialized."));
  }
}

TEST(FunctionFactoryTest, ReadsBinaryGraphs) {
  ExecGraphDef graph;
  AddNode(&graph, {"a", "b"}, {"x"}, FunctionDef::SWITCH);
  const std::string path = "/memfile/nlp/quend/pipeline/test/graph.binarypb";
  RegisteredMemFile file(path, graph.SerializeAsString(), DISALLOW_MMAP);
  absl::StatusOr<ExecGraphDef> read = FunctionFactory::GetGraphDefFromBinPb(path);
  ASSERT_TRUE(read.ok()) << read.status();
  // Protobuf messages have no equality operator, so the two graphs are compared through their
  // bytes.
  EXPECT_EQ(read->SerializeAsString(), graph.SerializeAsString());

  const std::string bad = "/memfile/nlp/quend/pipeline/test/bad.binarypb";
  // The second byte announces a payload of 5 bytes but only 2 follow, so the message is cut short
  // and can't be parsed.
  RegisteredMemFile bad_file(bad, std::string("\x0a\x05\x0a\x09", 4), DISALLOW_MMAP);
  const std::string missing = "/memfile/nlp/quend/pipeline/test/missing.binarypb";
  // No file is registered under `missing`, so the loop covers content that can't be parsed as well
  // as a path that can't be opened. Both errors must name the path.
  for (const std::string& unreadable : {bad, missing}) {
    absl::Status status = FunctionFactory::GetGraphDefFromBinPb(unreadable).status();
    EXPECT_FALSE(status.ok());
    EXPECT_THAT(status.message(),
                HasSubstr(absl::StrCat("Failed to read config binary protobuf from ", unreadable)));
  }
}

}  // namespace
}  // namespace pipeline
}  // namespace nlp_quend
