/*
 * Checks the feature base's defaults, the inline room of the score list, the registry's look-ups
 * and fatal paths, and how phrase features score. The two local feature classes are built directly
 * to show what a subclass inherits. The phrase feature comes from the registry by alias, so those
 * tests depend on its library being linked in. The scoring tests set the value offset before they
 * call GetFFScores, since the feature reads its value from there.
 */
#include "nlp/kestrin/mt/feature_function.h"

#include <cstdint>
#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/kestrin/mt/chart.h"
#include "nlp/kestrin/mt/ff_spec.pb.h"
#include "nlp/kestrin/mt/phrase_tablet.h"

namespace kestrin_mt {
namespace {

using ::testing::ElementsAre;

FFSpec_FF FeatureSpec(const std::string& name) {
  FFSpec_FF spec;
  spec.set_name(name);
  spec.add_config()->set_label("mttrain_srclang=en,mttrain_trglang=fr");
  return spec;
}

// Overrides only what the base leaves open, and records the calls that
// reach WaitForLookups.
class BareFeature : public FeatureFunction {
 public:
  using FeatureFunction::FeatureFunction;
  FFScores GetFFScores(const uint64_t*, const void*, FFSpec_Mode, uint64_t*) const override {
    return {};
  }
  std::string GetFFName() const override { return "BARE"; }
  int GetCategory() const override { return kEdgePair; }
  void WaitForLookups(bool* done) override { waited_with = done; }

  // Null until WaitForLookups runs, so a match with the caller's pointer proves that the call
  // arrived with its argument.
  bool* waited_with = nullptr;
};

class StatefulFeature : public BareFeature {
 public:
  using BareFeature::BareFeature;
  // GetNumExposedStates stays inherited, which lets the test see the base derive it from this 3.
  int GetNumStates() const override { return 3; }
};

// Registers BareFeature for the length of the call.
void Register(const char* name, const char* alias) {
  // The duplicate checks run while this object is constructed. Callers wrap the call in
  // EXPECT_DEATH, so the attempt takes place in a child process and the registry of the running
  // test is untouched.
  kestrin::base::RegistererWrapper<FeatureFunctionRegisterer> registration(
      name, alias, __FILE__, 0, &FeatureFunctionClasses::Create<BareFeature>);
}

TEST(FeatureFunctionTest, BaseDefaults) {
  BareFeature ff(FeatureSpec("BARE"));
  EXPECT_EQ(ff.spec().name(), "BARE");
  EXPECT_EQ(ff.GetValueSize(), 1);
  EXPECT_EQ(ff.GetNumStates(), 0);
  EXPECT_EQ(ff.GetNumExposedStates(), 0);
  EXPECT_FALSE(ff.HasBatchLookup());
  EXPECT_EQ(ff.value_offset(), 0);

  bool done = false;
  // BareFeature overrides WaitForLookups but not Wait, so this goes through the base's Wait and
  // shows that it forwards the pointer.
  ff.Wait(&done);
  EXPECT_EQ(ff.waited_with, &done);

  // Exposed states follow the states a feature declares.
  StatefulFeature stateful(FeatureSpec("S"));
  EXPECT_EQ(stateful.GetNumExposedStates(), 3);
}

TEST(FeatureFunctionTest, ScoreListHolds64ValuesInline) {
  // With 64 values data() must point inside the object itself. The 65th, pushed below, exceeds the
  // inline room and moves the values to the heap, outside that address range.
  FFScores scores(64, 1.0f);
  const char* begin = reinterpret_cast<const char*>(&scores);
  const char* data = reinterpret_cast<const char*>(scores.data());
  EXPECT_GE(data, begin);
  EXPECT_LT(data, begin + sizeof(scores));
  scores.push_back(2.0f);
  EXPECT_FALSE(reinterpret_cast<const char*>(scores.data()) >= begin &&
               reinterpret_cast<const char*>(scores.data()) < begin + sizeof(scores));
}

// The test plugin's feature is found by alias although nothing here names
// its class.
TEST(FeatureFunctionRegistryTest, ListsAndCreatesTheRegisteredFeatures) {
  // The match is exact, so linking another registered feature into this test makes it fail.
  EXPECT_THAT(FeatureFunctionRegisterer::GetAliases(), ElementsAre("TEST_PHRASE"));
  const FFSpec_FF spec = FeatureSpec("TEST_PHRASE");
  std::unique_ptr<FeatureFunction> ff =
      FeatureFunctionRegisterer::CreateByAlias("TEST_PHRASE", spec);
  ASSERT_NE(ff, nullptr);
  EXPECT_EQ(ff->GetFFName(), "TEST_PHRASE");
  EXPECT_EQ(ff->spec().SerializeAsString(), spec.SerializeAsString());
  EXPECT_EQ(ff->GetCategory(), FeatureFunction::kEdge);
}

TEST(FeatureFunctionRegistryTest, DuplicatesAndUnknownAliasesStopTheProcess) {
  // Each registration clashes in one key only: the first repeats a class name under a free alias,
  // the second a taken alias under a free name. That way each reaches its own message.
  EXPECT_DEATH(Register("TestPhraseFeature", "OTHER"),
               "Object TestPhraseFeature is defined in multiple files\\.");
  EXPECT_DEATH(Register("Other", "TEST_PHRASE"), "Alias TEST_PHRASE registered twice\\.");
  EXPECT_DEATH(FeatureFunctionRegisterer::CreateByAlias("X", FeatureSpec("X")),
               "Undefined alias \"X\"");
}

class PhraseFeatureTest : public ::testing::Test {
 protected:
  PhraseFeatureTest() {
    trg_.words = {"maison"};
    *trg_.ffs.mutable_dense() = {0.5, -1.25, 1e-3};
    // The edge holds a bare pointer, so trg_ has to live as long as the edge is scored; both are
    // members of the fixture for that.
    edge_.trg_phrase = &trg_;
    ff_ = FeatureFunctionRegisterer::CreateByAlias("TEST_PHRASE", FeatureSpec("TEST_PHRASE"));
  }

  TrgPhrase trg_;
  ChartEdge edge_;
  std::unique_ptr<FeatureFunction> ff_;
};

TEST_F(PhraseFeatureTest, ReturnsTheDenseValueAtItsOffset) {
  EXPECT_EQ(ff_->GetNumStates(), 0);
  EXPECT_EQ(ff_->GetNumExposedStates(), 0);
  EXPECT_FALSE(ff_->HasBatchLookup());
  // The state words are markers. A feature with no states must leave 11 and 12 in new_states as
  // they were.
  const uint64_t old_states[2] = {7, 8};
  for (int k = 0; k < 3; ++k) {
    ff_->set_value_offset(k);
    uint64_t new_states[2] = {11, 12};
    const FFScores scores = ff_->GetFFScores(old_states, &edge_, FFSpec::BATCH, new_states);
    // 1e-3 changes when narrowed to float, so the expected value takes the same cast as the code;
    // comparing with the double would fail.
    EXPECT_THAT(scores, ElementsAre(static_cast<float>(trg_.ffs.dense()[k]))) << k;
    EXPECT_EQ(new_states[0], 11u);
    EXPECT_EQ(new_states[1], 12u);
  }
}

TEST_F(PhraseFeatureTest, AnOffsetBeyondThePhrasesValuesStops) {
  // Three dense values make offsets 0 to 2 valid, so 3 is the first one past the end. Null state
  // pointers are fine here because phrase features never read them.
  ff_->set_value_offset(3);
  EXPECT_DEATH(ff_->GetFFScores(nullptr, &edge_, FFSpec::NORMAL, nullptr), "dense.size\\(\\)");
  ff_->set_value_offset(-1);
  EXPECT_DEATH(ff_->GetFFScores(nullptr, &edge_, FFSpec::NORMAL, nullptr), "value_offset_");
}

}  // namespace
}  // namespace kestrin_mt
