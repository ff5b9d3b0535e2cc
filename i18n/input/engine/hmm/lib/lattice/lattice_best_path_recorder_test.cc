/*
 * Checks both recorders by adding small sets of edges and comparing the scores of a run of
 * vertices with sums worked out by hand. The expected lists often run one vertex past the end, so
 * they also pin down where the recorded range stops. The to-end tests use small capacities to make
 * edges merge or be evicted, and query between additions so that a stale score table would show.
 * Refusals are checked through captured log messages as well as through unchanged scores.
 */
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"

#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace i18n_input::engine::lib::lattice {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr float kFromStartMin = LatticeBestPathFromStartRecorder::kMinScore;
constexpr float kToEndMin = LatticeBestPathToEndRecorder::kMinScore;

// n may exceed the recorded vertices; the surplus entries come back as kFromStartMin.
std::vector<float> FromStart(const LatticeBestPathFromStartRecorder& r, int n) {
  std::vector<float> scores;
  for (int v = 0; v < n; ++v) scores.push_back(r.GetBestScoreFromStart(v));
  return scores;
}

std::vector<float> ToEnd(const LatticeBestPathToEndRecorder& r, int n) {
  std::vector<float> scores;
  for (int v = 0; v < n; ++v) scores.push_back(r.GetBestScoreToEnd(v));
  return scores;
}

TEST(LatticeBestPathFromStartRecorderTest, SumsAlongTheBestPath) {
  LatticeBestPathFromStartRecorder r;
  EXPECT_THAT(FromStart(r, 2), ElementsAre(0, kFromStartMin));
  r.AddEdge(ScoredEdge(0, 2, -1.5f));
  r.AddEdge(ScoredEdge(2, 5, -2.0f));
  // Vertex 1 inherits 0 from the start, 3 and 4 inherit -1.5 from vertex 2, and 5 gets -1.5 - 2 =
  // -3.5. Vertex 6 is not recorded yet.
  EXPECT_THAT(FromStart(r, 7), ElementsAre(0, 0, -1.5f, -1.5f, -1.5f, -3.5f, kFromStartMin));
  // A better edge into the last vertex raises it; a worse one does not.
  r.AddEdge(ScoredEdge(3, 5, -1.0f));
  // The edge before this one made -1.5 - 1 = -2.5, using the inherited score of vertex 3; this one
  // offers 0 - 9 = -9 and loses.
  r.AddEdge(ScoredEdge(0, 5, -9.0f));
  EXPECT_FLOAT_EQ(r.GetBestScoreFromStart(5), -2.5f);
}

TEST(LatticeBestPathFromStartRecorderTest, RefusesEdgesEndingBeforeTheLastVertex) {
  LatticeBestPathFromStartRecorder r;
  r.AddEdge(ScoredEdge(0, 2, -1.5f));
  r.AddEdge(ScoredEdge(2, 5, -2.0f));
  LogCapture log;
  r.AddEdge(ScoredEdge(1, 2, -0.1f));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Can't add edge end_vertex_index 2 smaller than 5"));
  EXPECT_THAT(FromStart(r, 6), ElementsAre(0, 0, -1.5f, -1.5f, -1.5f, -3.5f));
  // An edge that does not run forwards is refused too, not read out of range.
  log.Clear();
  // The refusal comes before the table grows, so vertex 6 must still be unrecorded afterwards.
  r.AddEdge(ScoredEdge(9, 6, -1.0f));
  EXPECT_EQ(log.Messages(absl::LogSeverity::kError).size(), 1u);
  EXPECT_FLOAT_EQ(r.GetBestScoreFromStart(6), kFromStartMin);
}

TEST(LatticeBestPathFromStartRecorderTest, ResetFromAndExpand) {
  LatticeBestPathFromStartRecorder r;
  r.AddEdge(ScoredEdge(0, 2, -1.5f));
  r.ResetFrom(0);  // vertex 0 stays
  EXPECT_THAT(FromStart(r, 2), ElementsAre(0, kFromStartMin));
  r.AddEdge(ScoredEdge(0, 1, -1.0f));
  r.Expand(3);
  // Expand(3) copies the -1 of vertex 1 into 2 and 3, without an edge leading there.
  EXPECT_THAT(FromStart(r, 5), ElementsAre(0, -1.0f, -1.0f, -1.0f, kFromStartMin));
  // A reset beyond the recorded vertices or at a negative one is ignored, so vertex 3 keeps its
  // score.
  r.ResetFrom(9);
  r.ResetFrom(-1);
  EXPECT_FLOAT_EQ(r.GetBestScoreFromStart(3), -1.0f);
  r.ResetFrom(2);
  EXPECT_THAT(FromStart(r, 3), ElementsAre(0, -1.0f, kFromStartMin));
  // After a reset, earlier end vertices are accepted again.
  r.AddEdge(ScoredEdge(1, 2, -1.0f));
  // Vertex 1 is last again after the reset, so the sum is -1 - 1 = -2.
  EXPECT_FLOAT_EQ(r.GetBestScoreFromStart(2), -2.0f);
}

TEST(LatticeBestPathToEndRecorderTest, BestScoresToTheLastVertex) {
  LatticeBestPathToEndRecorder r(4);
  r.AddEdge(ScoredEdge(0, 3, -1.0f));
  r.AddEdge(ScoredEdge(1, 3, -4.0f));
  // Vertex 2 lies inside the lattice but has no path to 3, so it reads the same as vertex 4, which
  // is beyond the end. The last vertex scores 0 against itself.
  EXPECT_THAT(ToEnd(r, 5), ElementsAre(-1.0f, -4.0f, kToEndMin, 0, kToEndMin));
  EXPECT_FLOAT_EQ(r.GetBestScoreToEnd(-1), kToEndMin);
}

TEST(LatticeBestPathToEndRecorderTest, RepeatedEdgesIntoTheLastVertexMerge) {
  LatticeBestPathToEndRecorder r(2);
  r.AddEdge(ScoredEdge(0, 3, -1.0f));
  r.AddEdge(ScoredEdge(1, 3, -4.0f));
  r.AddEdge(ScoredEdge(0, 3, -0.5f));  // raises 0->3
  r.AddEdge(ScoredEdge(0, 3, -7.0f));  // lower: no change, and no third edge
  r.AddEdge(ScoredEdge(1, 3, -2.0f));  // raises 1->3
  // With room for two in-edges, a repeat stored as a separate edge could push out the edge of the
  // other start; both starts keeping their best score shows that repeats merged.
  EXPECT_THAT(ToEnd(r, 4), ElementsAre(-0.5f, -2.0f, kToEndMin, 0));
}

TEST(LatticeBestPathToEndRecorderTest, MergesFollowEdgesTheFullContainerMoved) {
  // Capacity 2: the third start evicts the worst kept edge and reorders the
  // container; later merges must still raise the edge of their own start.
  LatticeBestPathToEndRecorder r(2);
  r.AddEdge(ScoredEdge(0, 4, -3.0f));
  r.AddEdge(ScoredEdge(1, 4, -2.0f));
  r.AddEdge(ScoredEdge(2, 4, -1.0f));  // evicts 0->4
  r.AddEdge(ScoredEdge(1, 4, -0.5f));
  r.AddEdge(ScoredEdge(2, 4, -0.75f));
  EXPECT_THAT(ToEnd(r, 5), ElementsAre(kToEndMin, -0.5f, -0.75f, kToEndMin, 0));
  // The evicted start comes back as a new edge when it is good enough.
  r.AddEdge(ScoredEdge(0, 4, -0.1f));
  // Start 0 has no index entry after its eviction, so this edge goes through the normal insertion.
  // At -0.1 it displaces the weakest kept edge, 2->4 at -0.75.
  EXPECT_THAT(ToEnd(r, 5), ElementsAre(-0.1f, -0.5f, kToEndMin, kToEndMin, 0));
}

TEST(LatticeBestPathToEndRecorderTest, ChainsAndNewLastVertices) {
  LatticeBestPathToEndRecorder r(4);
  r.AddEdge(ScoredEdge(0, 1, -1.0f));
  r.AddEdge(ScoredEdge(1, 2, -2.0f));
  r.AddEdge(ScoredEdge(0, 2, -5.0f));
  // From vertex 0 the chain gives -1 - 2 = -3, which beats the direct edge at -5.
  EXPECT_THAT(ToEnd(r, 3), ElementsAre(-3.0f, -2.0f, 0));
  r.AddEdge(ScoredEdge(2, 4, -1.0f));
  // The scores are now measured to vertex 4, so the earlier ones each drop by the -1 of 2->4.
  // Vertex 3 was skipped and leads nowhere.
  EXPECT_THAT(ToEnd(r, 5), ElementsAre(-4.0f, -3.0f, -1.0f, kToEndMin, 0));
}

TEST(LatticeBestPathToEndRecorderTest, RefusesEdgesEndingBeforeTheLastVertex) {
  LatticeBestPathToEndRecorder r(4);
  r.AddEdge(ScoredEdge(0, 3, -1.0f));
  LogCapture log;
  r.AddEdge(ScoredEdge(0, 2, -1.0f));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Can't add edge end_vertex_index equals to 2 smaller than 3"));
  EXPECT_THAT(ToEnd(r, 4), ElementsAre(-1.0f, kToEndMin, kToEndMin, 0));
}

TEST(LatticeBestPathToEndRecorderTest, ResetFromRebuildsTheLastVertexIndex) {
  LatticeBestPathToEndRecorder r(4);
  r.AddEdge(ScoredEdge(0, 2, -1.0f));
  r.AddEdge(ScoredEdge(1, 2, -3.0f));
  r.AddEdge(ScoredEdge(2, 5, -2.0f));
  r.ResetFrom(3);
  // Vertex 2 is last again and scores 0; the edge 2->5 is gone along with vertex 5.
  EXPECT_THAT(ToEnd(r, 4), ElementsAre(-1.0f, -3.0f, 0, kToEndMin));
  // The kept edge of start 1 into the last vertex 2 merges again.
  r.AddEdge(ScoredEdge(1, 2, -0.5f));
  EXPECT_FLOAT_EQ(r.GetBestScoreToEnd(1), -0.5f);
  r.ResetMaxInEdgeNum(0);
  r.AddEdge(ScoredEdge(0, 2, -1.0f));
  // A capacity of 0 keeps no edge, yet the edge still makes 2 the last vertex, hence its 0 beside
  // two unreachable starts.
  EXPECT_THAT(ToEnd(r, 3), ElementsAre(kToEndMin, kToEndMin, 0));
  LogCapture log;
  r.ResetFrom(7);
  EXPECT_THAT(log.Messages(), IsEmpty());
}

}  // namespace
}  // namespace i18n_input::engine::lib::lattice
