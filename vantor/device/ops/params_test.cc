/*
 * Pins down the wire bytes and defaults of two protocol buffer messages, so that a change to a
 * field number, type or default shows up as a failed comparison. The tests build a message through
 * setters or from raw bytes, then compare the getters, the serialized string, or both. Expected
 * bytes are spelled out by hand, with an explicit length wherever they contain a zero byte.
 */
#include <string>

#include "gtest/gtest.h"
#include "testing/protos/proto_round_trip.h"
#include "vantor/device/ops/beam_search_params.pb.h"
#include "vantor/device/ops/wpm_processor_params.pb.h"

namespace vantor {
namespace device {
namespace ops {
namespace {

TEST(BeamSearchParamsTest, Defaults) {
  BeamSearchParams params;
  ASSERT_TRUE(params.ParseFromString(""));
  // Presence and value are separate: nothing was set, yet the getter returns the declared default
  // of 0.2.
  EXPECT_FALSE(params.has_coverage_weight());
  EXPECT_FLOAT_EQ(params.coverage_weight(), 0.2f);
  EXPECT_FLOAT_EQ(params.length_penalty_exponent(), 0.2f);
  EXPECT_EQ(params.batch_size(), 0);
  EXPECT_EQ(params.num_hyps_per_beam(), 0);
  EXPECT_EQ(params.termination_margin(), 0);
  EXPECT_EQ(params.lm_weight(), 0);
  EXPECT_EQ(params.eos_margin(), 0);
  EXPECT_EQ(params.start_id(), 0);
  EXPECT_EQ(params.eos_id(), 0);
  EXPECT_EQ(params.secondary_eos_id(), 0);
  // Defaults are not written.
  EXPECT_EQ(params.SerializeAsString(), "");
}

TEST(BeamSearchParamsTest, FloatsAreFixed32) {
  BeamSearchParams params;
  params.set_coverage_weight(1.0f);
  // Set after field 9 but written before it, since fields are serialized by number. The tag 0x40
  // is 8 * 8 + 0, and -1 is sign-extended to 64 bits, hence ten varint bytes. The tag 0x4d is 9 *
  // 8 + 5, followed by 1.0f in little-endian order.
  params.set_secondary_eos_id(-1);
  // Field 8 as a ten-byte varint, field 9 with wire type 5.
  EXPECT_EQ(params.SerializeAsString(),
            std::string("\x40\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"
                        "\x4d\x00\x00\x80\x3f",
                        16));
  params.set_length_penalty_exponent(0.6f);
  params.set_eos_margin(2.5f);
  params.set_num_hyps_per_beam(4);
  tolva_testing::ExpectRoundTrips(params);
}

TEST(WpmProcessorParamsTest, NormalizationStepsUnpackedOnWritePackedOrNotOnRead) {
  WpmProcessorParams params;
  params.add_normalization_steps(WpmProcessorParams::LOWERCASE);
  params.add_normalization_steps(WpmProcessorParams::NONE);
  // Tag 0x18 is field 3 as a varint, repeated for each element. The length argument keeps the
  // final zero byte, at which a plain C string would end.
  const std::string unpacked("\x18\x01\x18\x00", 4);
  EXPECT_EQ(params.SerializeAsString(), unpacked);

  // The second form has tag 0x1a, field 3 with wire type 2, then a length of 2 and both values
  // together.
  for (const std::string& wire : {unpacked, std::string("\x1a\x02\x01\x00", 4)}) {
    WpmProcessorParams parsed;
    ASSERT_TRUE(parsed.ParseFromString(wire));
    ASSERT_EQ(parsed.normalization_steps_size(), 2);
    EXPECT_EQ(parsed.normalization_steps(0), WpmProcessorParams::LOWERCASE);
    EXPECT_EQ(parsed.normalization_steps(1), WpmProcessorParams::NONE);
  }

  EXPECT_EQ(WpmProcessorParams_NormalizationStep_Name(WpmProcessorParams::LOWERCASE),
            "LOWERCASE");
  EXPECT_EQ(WpmProcessorParams_NormalizationStep_Name(2), "");
  WpmProcessorParams_NormalizationStep step;
  EXPECT_TRUE(WpmProcessorParams_NormalizationStep_Parse("NONE", &step));
  EXPECT_EQ(step, WpmProcessorParams::NONE);
  // Names are matched with their case.
  EXPECT_FALSE(WpmProcessorParams_NormalizationStep_Parse("lowercase", &step));
}

// The value 5 names no step, so it goes to the unknown fields instead of the list, which keeps one
// element. Writing the message puts it back after the known fields, and as it also came last in
// the input, the bytes are equal.
TEST(WpmProcessorParamsTest, UnknownStepsStayUnknown) {
  WpmProcessorParams params;
  ASSERT_TRUE(params.ParseFromString(std::string("\x18\x01\x18\x05", 4)));
  ASSERT_EQ(params.normalization_steps_size(), 1);
  EXPECT_EQ(params.SerializeAsString(), std::string("\x18\x01\x18\x05", 4));

  WpmProcessorParams known;
  known.set_model_file("wpm.model");
  known.set_vocab_file("vocab.txt");
  known.add_normalization_steps(WpmProcessorParams::LOWERCASE);
  tolva_testing::ExpectRoundTrips(known);
}

}  // namespace
}  // namespace ops
}  // namespace device
}  // namespace vantor
