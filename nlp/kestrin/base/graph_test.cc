/*
 * Exercises the graph and hypergraph containers on small hand-built examples: ordering, deletion,
 * conversion to and from messages, message validation and dot text. Nodes are recognised by the
 * name in their payload, since collection order follows handles and differs between runs.
 * `NamedGraph` supplies the payload hooks for the round trip, while the other tests use the plain
 * containers, whose hooks do nothing. Broken invariants end the process, so they are tested as
 * death tests, whose statements run in a child process and leave the parent's graph unchanged.
 */
#include "nlp/kestrin/base/graph.h"

#include <deque>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "google/protobuf/unknown_field_set.h"
#include "gtest/gtest.h"

namespace kestrin_base {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

struct Word {
  std::string name;
};
struct Arc {
  std::string label;
};
// `Print` writes edge labels through this operator. It has to sit in the same namespace as `Arc`
// for the template to find it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Arc& arc) { return os << arc.label; }

// Keeps its payloads in unknown field 100 of the node and edge messages.
class NamedGraph : public Graph<Word, Arc> {
 protected:
  // Unknown fields are carried along with the message, so the payload needs no field in the
  // schema. The number 100 is written here but not looked at when reading.
  void SerializeNode(const Word& item, NodePB* out) const override {
    out->GetReflection()->MutableUnknownFields(out)->AddLengthDelimited(100, item.name);
  }
  void SerializeEdge(const Arc& item, EdgePB* out) const override {
    out->GetReflection()->MutableUnknownFields(out)->AddLengthDelimited(100, item.label);
  }
  void DeserializeNode(const NodePB& in, Word* item) override {
    // Takes the first unknown field whatever its number, so the message must have at least one.
    // `SerializeNode` adds exactly one, even for an empty name.
    item->name = in.GetReflection()->GetUnknownFields(in).field(0).length_delimited();
  }
  void DeserializeEdge(const EdgePB& in, Arc* item) override {
    item->label = in.GetReflection()->GetUnknownFields(in).field(0).length_delimited();
  }
};

using G = Graph<Word, Arc>;
using H = Hypergraph<Word, Arc>;

// Keeps the container's order, so ordered matchers suit a sorted vector, while a larger set of
// handles would need an unordered one.
template <typename Nodes>
std::vector<std::string> Names(const Nodes& nodes) {
  std::vector<std::string> names;
  for (const auto* n : nodes) names.push_back(n->GetItem().name);
  return names;
}

TEST(GraphTest, TopoSortOrdersChainsAndIgnoresSelfLoops) {
  G g;
  // The stale null entry shows that `TopoSort` clears its output even when the graph has no nodes.
  std::vector<const G::Node*> order = {nullptr};
  g.TopoSort(&order);
  EXPECT_TRUE(order.empty());

  // Created out of order, so the expected result cannot come from creation order. The counts start
  // at a=0, b=1 (the loop is skipped) and c=2; taking a leaves b=0 and c=1, and taking b frees c.
  G::Node* c = g.NewNode(Word{"c"});
  G::Node* a = g.NewNode(Word{"a"});
  G::Node* b = g.NewNode(Word{"b"});
  g.NewEdge(b, c, Arc{"bc"});
  g.NewEdge(a, b, Arc{"ab"});
  g.NewEdge(b, b, Arc{"loop"});
  g.NewEdge(a, c, Arc{"ac"});
  g.TopoSort(&order);
  EXPECT_THAT(Names(order), ElementsAre("a", "b", "c"));
  // Degrees do count the self-loop, unlike the sort: ab and loop come in, bc and loop go out.
  EXPECT_EQ(b->Indegree(), 2);
  EXPECT_EQ(b->Outdegree(), 2);

  // The self-loop keeps b from being a source or a sink only through its
  // other edges.
  std::set<const G::Node*> sources;
  // One set and one deque, because the output is filled by inserting at the end, which both
  // containers accept.
  std::deque<const G::Node*> sinks;
  g.GetSourceNodes(&sources);
  g.GetSinkNodes(&sinks);
  EXPECT_THAT(Names(sources), ElementsAre("a"));
  EXPECT_THAT(Names(sinks), ElementsAre("c"));
}

TEST(GraphDeathTest, CycleStops) {
  G g;
  G::Node* a = g.NewNode(Word{"a"});
  G::Node* b = g.NewNode(Word{"b"});
  g.NewEdge(a, b, Arc{});
  g.NewEdge(b, a, Arc{});
  std::vector<const G::Node*> order;
  // Each node waits for the other, so no node has count 0 and the sort stops before placing one.
  EXPECT_DEATH(g.TopoSort(&order), "this graph is cyclic");
  // The pattern matches the member name in the failed check's text, which tells a missing head
  // from a missing tail.
  EXPECT_DEATH(g.NewEdge(a, nullptr, Arc{}), "head_");
  EXPECT_DEATH(g.NewEdge(nullptr, b, Arc{}), "tail_");
}

TEST(GraphTest, DeleteNodeTakesItsEdgesAndForeignHandlesChangeNothing) {
  G g;
  G::Node* a = g.NewNode(Word{"a"});
  G::Node* b = g.NewNode(Word{"b"});
  G::Node* c = g.NewNode(Word{"c"});
  G::Edge* ab = g.NewEdge(a, b, Arc{"ab"});
  g.NewEdge(b, c, Arc{"bc"});
  g.NewEdge(b, b, Arc{"loop"});
  // Handles from a second graph are live objects, yet `g` looks them up in its own sets and
  // refuses them.
  G other;
  G::Node* stranger = other.NewNode(Word{"x"});
  G::Edge* foreign = other.NewEdge(stranger, stranger, Arc{});
  EXPECT_FALSE(g.DeleteNode(stranger));
  EXPECT_FALSE(g.DeleteEdge(foreign));
  EXPECT_EQ(g.Edges().size(), 3u);

  // The in-edges ab and loop go first; deleting loop also removes it from b's out-list, so only bc
  // is left for the second pass. The neighbours a and c survive with their lists and counts
  // updated.
  EXPECT_TRUE(g.DeleteNode(b));
  EXPECT_TRUE(g.Edges().empty());
  EXPECT_EQ(g.Nodes().size(), 2u);
  EXPECT_EQ(a->Outdegree(), 0);
  EXPECT_TRUE(a->OutEdges().empty());
  EXPECT_EQ(c->Indegree(), 0);
  // Both handles now dangle. The calls just look for the pointer value in the sets and return
  // before reading through it.
  EXPECT_FALSE(g.DeleteEdge(ab));
  EXPECT_FALSE(g.DeleteNode(b));
}

TEST(HypergraphTest, TailNamedTwiceDelaysHeadAndCountsTwice) {
  H h;
  H::Node* a = h.NewNode(Word{"a"});
  H::Node* b = h.NewNode(Word{"b"});
  H::Node* c = h.NewNode(Word{"c"});
  // An edge without tails adds nothing to its head's count, so a is ready at once.
  h.NewEdge({}, a, Arc{"axiom"});
  // With b listed twice, c starts at count 2. The edge also appears twice in b's out-list, so
  // placing b lowers c to 1 and then to 0.
  h.NewEdge({b, b}, c, Arc{"bb"});
  h.NewEdge({a}, b, Arc{"ab"});
  EXPECT_EQ(b->Outdegree(), 2);
  EXPECT_EQ(b->OutEdges().size(), 2u);
  std::vector<const H::Node*> order;
  h.TopoSort(&order);
  EXPECT_THAT(Names(order), ElementsAre("a", "b", "c"));
  const H::Node* root = nullptr;
  h.GetRootNode(&root);
  EXPECT_EQ(root, c);
}

TEST(HypergraphTest, DeletingATailShrinksTheEdgeUntilItsLastTail) {
  H h;
  H::Node* a = h.NewNode(Word{"a"});
  H::Node* b = h.NewNode(Word{"b"});
  H::Node* c = h.NewNode(Word{"c"});
  H::Edge* e = h.NewEdge({a, b}, c, Arc{"abc"});
  // The tail list {a, b} shrinks to {b}, and the edge stays the same object, so `e` remains valid
  // here.
  ASSERT_TRUE(h.DeleteNode(a));
  EXPECT_THAT(e->Tail(), ElementsAre(b));
  EXPECT_EQ(c->Indegree(), 1);
  EXPECT_EQ(h.Edges().size(), 1u);
  // This removes the last tail and with it the edge, so `e` must not be used from here on.
  ASSERT_TRUE(h.DeleteNode(b));
  EXPECT_TRUE(h.Edges().empty());
  EXPECT_EQ(c->Indegree(), 0);
  EXPECT_TRUE(c->InEdges().empty());
  EXPECT_FALSE(h.DeleteNode(b));
}

TEST(HypergraphDeathTest, SelfLoopAndTwoRootsStop) {
  H h;
  // Starts `root` at a real node, so the null found below proves that `GetRootNode` resets it when
  // there is no node at all.
  const H::Node* root = h.NewNode(Word{"stale"});
  H empty;
  empty.GetRootNode(&root);
  EXPECT_EQ(root, nullptr);

  H::Node* a = h.NewNode(Word{"a"});
  h.NewEdge({a}, a, Arc{});
  std::vector<const H::Node*> order;
  // A hypergraph does not skip self-loops: the counting pass finds a among the tails of its own
  // in-edge and stops before any ordering begins.
  EXPECT_DEATH(h.TopoSort(&order), " node has self-loop");
  // y and z are no edge's tail.
  H two;
  H::Node* x = two.NewNode(Word{"x"});
  H::Node* y = two.NewNode(Word{"y"});
  two.NewNode(Word{"z"});
  two.NewEdge({x}, y, Arc{});
  EXPECT_DEATH(two.GetRootNode(&root), "hypergraph has multiple root nodes");
}

TEST(GraphTest, SerializeNumbersInCollectionOrderAndDeserializeRebuilds) {
  NamedGraph g;
  G::Node* a = g.NewNode(Word{"a"});
  G::Node* b = g.NewNode(Word{"b"});
  G::Node* c = g.NewNode(Word{"c"});
  g.NewEdge(a, b, Arc{"ab"});
  g.NewEdge(a, c, Arc{"ac"});
  g.NewEdge(b, c, Arc{"bc"});
  GraphPB pb;
  g.Serialize(&pb);
  ASSERT_EQ(pb.node_size(), 3);
  ASSERT_EQ(pb.edge_size(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(pb.node(k).id(), k);
    EXPECT_EQ(pb.edge(k).id(), k);
    EXPECT_EQ(pb.edge(k).tail_size(), 1);
  }
  EXPECT_TRUE(ValidateGraphPB(pb).ok());

  NamedGraph copy;
  // This node must vanish, since `Deserialize` clears the graph first; otherwise the copy would
  // hold four nodes.
  copy.NewNode(Word{"old"});
  copy.Deserialize(pb);
  ASSERT_EQ(copy.Nodes().size(), 3u);
  std::map<std::string, const G::Node*> by_name;
  for (const G::Node* n : copy.Nodes()) by_name[n->GetItem().name] = n;
  ASSERT_EQ(by_name.size(), 3u);
  std::set<std::string> arcs;
  for (const G::Edge* e : copy.Edges()) {
    arcs.insert(e->GetItem().label);
    // Each label was made from its tail's and head's names, so this catches edges rebuilt between
    // the wrong nodes without relying on ids, which may differ in the copy.
    EXPECT_EQ(e->GetItem().label,
              e->Tail()->GetItem().name + e->Head()->GetItem().name);
  }
  EXPECT_THAT(arcs, UnorderedElementsAre("ab", "ac", "bc"));
  EXPECT_EQ(by_name["a"]->Outdegree(), 2);
  EXPECT_EQ(by_name["c"]->Indegree(), 2);

  // A second pass over the unchanged copy writes what the first wrote.
  GraphPB once;
  GraphPB twice;
  copy.Serialize(&once);
  copy.Serialize(&twice);
  EXPECT_EQ(once.SerializeAsString(), twice.SerializeAsString());
}

TEST(GraphDeathTest, EdgeWithTwoTailsStops) {
  GraphPB pb;
  // Both node ids are valid, so the tail count is the one thing that can stop the read.
  pb.add_node()->set_id(0);
  pb.add_node()->set_id(1);
  EdgePB* edge = pb.add_edge();
  edge->add_tail(0);
  edge->add_tail(1);
  edge->set_head(1);
  G g;
  // The expected text is a regular expression, hence the escaped parentheses.
  EXPECT_DEATH(g.Deserialize(pb), "1 == edge_pb.tail_size\\(\\) \\(1 vs. 2\\)");
}

TEST(GraphTest, ValidateRefusesWhatDeserializeWouldStopOn) {
  struct Case {
    const char* name;
    // A lambda without captures converts to this plain function pointer. Each one breaks a single
    // field of a sound message.
    void (*mend)(GraphPB*);
    const char* message;
  };
  const Case cases[] = {
      {"node id past the end", [](GraphPB* pb) { pb->mutable_node(1)->set_id(2); },
       "node id 2 outside the 2 nodes"},
      {"negative node id", [](GraphPB* pb) { pb->mutable_node(0)->set_id(-1); },
       "node id -1"},
      {"repeated node id leaves a slot empty",
       [](GraphPB* pb) { pb->mutable_node(1)->set_id(0); }, "edge head 1 names no node"},
      {"no tail", [](GraphPB* pb) { pb->mutable_edge(0)->clear_tail(); }, "has 0 tails"},
      {"two tails", [](GraphPB* pb) { pb->mutable_edge(0)->add_tail(0); }, "has 2 tails"},
      {"tail past the end", [](GraphPB* pb) { pb->mutable_edge(0)->set_tail(0, 7); },
       "edge tail 7"},
      {"negative head", [](GraphPB* pb) { pb->mutable_edge(0)->set_head(-3); },
       "edge head -3"},
      {"edge id past the end", [](GraphPB* pb) { pb->mutable_edge(0)->set_id(1); },
       "edge id 1 outside the 1 edges"},
  };
  // The edge's id is left at its default 0, the only id in range for a single edge.
  GraphPB sound;
  sound.add_node()->set_id(0);
  sound.add_node()->set_id(1);
  EdgePB* edge = sound.add_edge();
  edge->add_tail(0);
  edge->set_head(1);
  ASSERT_TRUE(ValidateGraphPB(sound).ok());
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one case's damage out of the next.
    GraphPB pb = sound;
    c.mend(&pb);
    absl::Status status = ValidateGraphPB(pb);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << c.name;
    EXPECT_THAT(std::string(status.message()), HasSubstr(c.message)) << c.name;
  }
}

size_t Occurrences(absl::string_view text, absl::string_view word) {
  std::vector<absl::string_view> parts = absl::StrSplit(text, word);
  // Splitting at n matches gives n + 1 parts, so text without the word yields one part and a count
  // of 0.
  return parts.size() - 1;
}

// The number each node line and edge line gives, by line.
std::vector<std::vector<uint64_t>> PrintedNumbers(const std::string& dot) {
  std::vector<std::vector<uint64_t>> lines;
  for (absl::string_view line : absl::StrSplit(dot, '\n')) {
    std::vector<uint64_t> numbers;
    for (absl::string_view word : absl::StrSplit(line, ' ', absl::SkipEmpty())) {
      uint64_t v;
      // The whole word must parse as a number, so `fontsize=8,` is passed over. A node line gives
      // one number and an edge line `12 -> 34 [...` gives {12, 34}.
      if (absl::SimpleAtoi(word, &v)) numbers.push_back(v);
    }
    // Header and brace lines have no such word and are dropped, so indexes count only node and
    // edge lines.
    if (!numbers.empty()) lines.push_back(numbers);
  }
  return lines;
}

TEST(GraphTest, PrintShowsShapesLabelsAndOneNumberPerNode) {
  G g;
  G::Node* a = g.NewNode(Word{"a"});
  G::Node* b = g.NewNode(Word{"b"});
  // The quotes in the label test the escaping: each must come out with a backslash before it, or
  // it would end the dot string early.
  g.NewEdge(a, b, Arc{"say \"hi\""});
  const std::string dot = g.Print(true);
  EXPECT_TRUE(absl::StartsWith(dot, "digraph G {\n  rankdir=LR;\n  nodesep=.05;\n")) << dot;
  EXPECT_TRUE(absl::EndsWith(dot, "}\n")) << dot;
  EXPECT_THAT(dot, HasSubstr(" [style=filled, shape=diamond, fontsize=8, height=.2, label=\"\"];\n"));
  EXPECT_THAT(dot, HasSubstr(" [style=filled, shape=doublecircle, fontsize=8, height=.2, label=\"\"];\n"));
  EXPECT_EQ(Occurrences(dot, "shape=diamond"), 1u);
  EXPECT_EQ(Occurrences(dot, "shape=doublecircle"), 1u);
  EXPECT_EQ(Occurrences(dot, " -> "), 1u);
  EXPECT_THAT(dot, HasSubstr(" [label=\"say \\\"hi\\\"\"];\n"));

  // Node lines come first; the edge line joins the diamond's number to the
  // double circle's.
  const std::vector<std::vector<uint64_t>> numbers = PrintedNumbers(dot);
  ASSERT_EQ(numbers.size(), 3u);
  ASSERT_EQ(numbers[2].size(), 2u);
  std::map<uint64_t, bool> is_source;
  for (absl::string_view line : absl::StrSplit(dot, '\n')) {
    uint64_t v;
    std::vector<absl::string_view> words = absl::StrSplit(line, ' ', absl::SkipEmpty());
    // The size test guards the indexing, and the arrow test leaves out the edge line, which also
    // starts with a number.
    if (words.size() > 2 && absl::SimpleAtoi(words[0], &v) && words[1] != "->") {
      is_source[v] = absl::StrContains(line, "diamond");
    }
  }
  ASSERT_EQ(is_source.size(), 2u);
  // An edge line gives its tail first, so the first number must be the diamond's.
  EXPECT_TRUE(is_source[numbers[2][0]]);
  EXPECT_FALSE(is_source[numbers[2][1]]);

  EXPECT_FALSE(absl::StrContains(g.Print(false), "rankdir"));
  G one;
  one.NewNode(Word{"only"});
  // A lone node is both source and sink; `Print` tests for sources first, so the diamond wins.
  EXPECT_THAT(one.Print(false), HasSubstr("shape=diamond"));
}

}  // namespace
}  // namespace kestrin_base
