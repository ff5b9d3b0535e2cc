// Wire forms and defaults of the decoder specification.
#include <string>

#include "gtest/gtest.h"
#include "nlp/kestrin/mt/decoder_spec.pb.h"

namespace kestrin_mt {
namespace {

TEST(DecoderSpecConfigTest, NoBytesReadAsTheDefaultsAndWriteNothing) {
  DecoderSpec_Config config;
  ASSERT_TRUE(config.ParseFromString(""));
  EXPECT_EQ(config.max_jump_width(), 4);
  EXPECT_EQ(config.beamsize_cardinality(), 100);
  EXPECT_EQ(config.beamsize_coverage(), 10);
  EXPECT_EQ(config.max_phrase_bigrams(), -1);
  // Compared unsigned, -1 is a budget that never runs out.
  EXPECT_EQ(static_cast<uint64_t>(config.max_phrase_bigrams()), UINT64_MAX);
  EXPECT_EQ(config.cardinality_factor(), 2);
  EXPECT_EQ(config.max_covered_runs(), 2);
  EXPECT_EQ(config.max_traceback_arcs(), 100);
  EXPECT_EQ(config.search_mode(), 0);
  // 1e20 has no exact float form, so the expected value is narrowed in the same way as the field;
  // compared as a double it would differ.
  EXPECT_EQ(config.beam_threshold(), static_cast<float>(1e20));
  EXPECT_TRUE(config.use_rest_cost());
  EXPECT_FALSE(config.single_best_decoding_only());
  EXPECT_FALSE(config.release_stacks());
  // Reading a field through its getter does not mark it as set, so the checks above leave nothing
  // behind to serialise.
  EXPECT_EQ(config.SerializeAsString(), "");
}

TEST(DecoderSpecConfigTest, ExplicitFieldsAreWrittenInNumberOrder) {
  DecoderSpec_Config config;
  // The value equals the default, yet an explicit set marks the field as present and so it is
  // written.
  config.set_max_phrase_bigrams(-1);
  // Tag 0x10 and a ten-byte varint.
  EXPECT_EQ(config.SerializeAsString(),
            std::string("\x10\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11));

  // Clear also drops the presence of the field set above; otherwise its eleven bytes would turn up
  // in the next string.
  config.Clear();
  // The setters run in another order than the expected bytes: label is set last and comes first,
  // so call order cannot pass for number order.
  config.add_ffs()->set_name("m");
  config.set_use_rest_cost(false);
  config.set_max_traceback_arcs(7);
  config.set_label("l");
  EXPECT_EQ(config.SerializeAsString(),
            std::string("\x0a\x01l\x40\x07\x60\x00\x72\x03\x0a\x01m", 12));
}

TEST(DecoderSpecTest, FeatureSpecAndConfigs) {
  DecoderSpec spec;
  EXPECT_TRUE(spec.IsInitialized());
  spec.mutable_ff_spec()->add_ff()->set_name("OFFLINE_LM");
  spec.add_config()->set_label("a");
  spec.add_config()->set_label("b");
  DecoderSpec copy;
  ASSERT_TRUE(copy.ParseFromString(spec.SerializeAsString()));
  ASSERT_EQ(copy.config_size(), 2);
  EXPECT_EQ(copy.config(1).label(), "b");
  EXPECT_EQ(copy.ff_spec().ff(0).name(), "OFFLINE_LM");
  EXPECT_FALSE(copy.has_reserved_3());
  // Clearing a submessage removes its presence as well as its contents.
  copy.clear_ff_spec();
  EXPECT_FALSE(copy.has_ff_spec());
}

}  // namespace
}  // namespace kestrin_mt
