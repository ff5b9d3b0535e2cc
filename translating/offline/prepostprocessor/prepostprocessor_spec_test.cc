/*
 * Checks the messages of the processor spec at the level of their serialised bytes and of merging,
 * since specs are read from package files: field numbers, the order of list entries, the absence
 * of unset strings and the survival of unknown fields all have to hold.
 */
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/protos/proto_round_trip.h"
#include "translating/offline/prepostprocessor/prepostprocessor_spec.pb.h"

namespace translating {
namespace offline {
namespace prepostprocessor {
namespace {

using ::testing::ElementsAre;

TEST(PrePostProcessorSpecTest, WireFormKeepsOrderAndLeavesEmptyStringsOut) {
  PrePostProcessorSpec spec;
  spec.add_source_languages("de");
  spec.add_target_languages("en");
  PrePostProcessorSpec::Config* config = spec.add_configs();
  config->add_preproc_source_todos("b");
  config->add_preproc_source_todos("a");
  config->add_postproc_todos("p");
  spec.add_preproc_components("C/c");
  EXPECT_EQ(spec.SerializeAsString(), std::string("\x0A\x02" "de"
                                                  "\x12\x02" "en"
                                                  "\x1A\x09" "\x1A\x01" "b" "\x1A\x01" "a"
                                                  "\x22\x01" "p"
                                                  "\x22\x03" "C/c"));
  tolva_testing::ExpectRoundTrips(spec);

  // Unknown fields survive a round trip.
  PrePostProcessorSpec unknown;
  // \x28\x07 is field 5 as a varint with value 7, a number the spec does not declare.
  ASSERT_TRUE(unknown.ParseFromString(std::string("\x0A\x01" "x" "\x28\x07", 5)));
  EXPECT_EQ(unknown.SerializeAsString(), std::string("\x0A\x01" "x" "\x28\x07", 5));
}

TEST(PrePostProcessorSpecTest, MergeAppendsListsAndKeepsSetStrings) {
  PrePostProcessorSpec a;
  a.add_source_languages("de");
  PrePostProcessorSpec b;
  b.add_source_languages("fr");
  a.MergeFrom(b);
  EXPECT_THAT(a.source_languages(), ElementsAre("de", "fr"));

  PrePostProcessorSpec::Config set;
  set.set_source_language("de");
  set.set_target_language("en");
  // An empty string in the merged-in message counts as unset, so it must not clear the codes
  // already there.
  set.MergeFrom(PrePostProcessorSpec::Config());
  EXPECT_EQ(set.source_language(), "de");
  EXPECT_EQ(set.target_language(), "en");
}

}  // namespace
}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating
