#include <string>

#include "gtest/gtest.h"
#include "nlp/parlux/decoder_options.pb.h"

namespace parlux {
namespace {

void ExpectModeDefaults(const DecoderModeOptions& m) {
  EXPECT_EQ(m.mode(), TEXT);
  EXPECT_EQ(m.pt_weight(), 1.0f);
  EXPECT_EQ(m.lm_weight_size(), 0);
  EXPECT_EQ(m.monotone_weight(), 0.0f);
  EXPECT_EQ(m.ngram_order(), 3);
  EXPECT_EQ(m.decoder_type(), KESTRIN_PB);
  EXPECT_EQ(m.jump_width(), 0u);
  EXPECT_EQ(m.beamsize_cardinality(), 5u);
  EXPECT_EQ(m.beamsize_coverage(), 5u);
  EXPECT_EQ(m.preproc_todo(), "");
  EXPECT_FALSE(m.mode_flag());
  EXPECT_EQ(m.spare_int_22(), 0);
  EXPECT_EQ(m.spare_int_23(), -1);
  EXPECT_EQ(m.spare_int_24(), 4);
  EXPECT_EQ(m.spare_int_25(), 0);
  EXPECT_EQ(m.spare_int_26(), 80);
  EXPECT_EQ(m.spare_int_27(), 30);
}

TEST(DecoderOptionsMessageTest, DefaultsAndClear) {
  const DecoderModeOptions empty;
  EXPECT_EQ(empty.SerializeAsString(), "");
  DecoderModeOptions read;
  ASSERT_TRUE(read.ParseFromString(empty.SerializeAsString()));
  ExpectModeDefaults(read);

  DecoderModeOptions set;
  set.set_mode(CAMERA);
  set.set_pt_weight(0.25f);
  set.set_ngram_order(5);
  set.set_beamsize_cardinality(9);
  set.set_beamsize_coverage(0);
  set.set_spare_int_23(7);
  set.set_spare_int_27(0);
  set.set_preproc_todo("lc");
  set.add_lm_weight(0.5f);
  set.Clear();
  ExpectModeDefaults(set);
  EXPECT_EQ(set.SerializeAsString(), "");

  const DecoderOptions options;
  EXPECT_EQ(options.src_lang(), 0);
  EXPECT_EQ(options.trg_lang(), 0);
  EXPECT_EQ(options.SerializeAsString(), "");
}

TEST(DecoderOptionsMessageTest, WireForm) {
  DecoderModeOptions m;
  m.add_lm_weight(1.0f);
  m.add_lm_weight(2.0f);
  m.add_lm_weight(3.0f);
  const std::string wire = m.SerializeAsString();
  ASSERT_EQ(wire.size(), 15u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(wire[i * 5], '\x1d') << i;
  m.Clear();
  m.add_spare_weight_4(1.0f);
  m.add_spare_weight_5(1.0f);
  EXPECT_EQ(m.SerializeAsString()[0], '\x25');
  EXPECT_EQ(m.SerializeAsString()[5], '\x2d');
  // Fields 15 and up have two-byte tags.
  m.Clear();
  m.set_jump_width(2);
  EXPECT_EQ(m.SerializeAsString(), std::string("\x78\x02", 2));
  m.Clear();
  m.set_beamsize_cardinality(1);
  EXPECT_EQ(m.SerializeAsString(), std::string("\x80\x01\x01", 3));
  m.Clear();
  m.set_mode_flag(true);
  m.set_spare_int_27(1);
  EXPECT_EQ(m.SerializeAsString(), std::string("\xa8\x01\x01\xd8\x01\x01", 6));
}

TEST(DecoderOptionsMessageTest, ClosedEnumerationsKeepUnknownNumbers) {
  EXPECT_TRUE(ProcessMode_IsValid(0));
  EXPECT_TRUE(ProcessMode_IsValid(2));
  EXPECT_FALSE(ProcessMode_IsValid(3));
  EXPECT_FALSE(ProcessMode_IsValid(-1));
  EXPECT_EQ(ProcessMode_Name(SPEECH), "SPEECH");
  ProcessMode mode;
  EXPECT_TRUE(ProcessMode_Parse("CAMERA", &mode));
  EXPECT_EQ(mode, CAMERA);
  EXPECT_FALSE(ProcessMode_Parse("camera", &mode));
  EXPECT_TRUE(DecoderType_IsValid(1));
  EXPECT_FALSE(DecoderType_IsValid(2));
  EXPECT_EQ(DecoderType_Name(static_cast<DecoderType>(2)), "");

  // mode = 7: not a ProcessMode, kept as an unknown field.
  DecoderModeOptions m;
  const std::string wire("\x08\x07", 2);
  ASSERT_TRUE(m.ParseFromString(wire));
  EXPECT_FALSE(m.has_mode());
  EXPECT_EQ(m.mode(), TEXT);
  EXPECT_EQ(m.SerializeAsString(), wire);
}

}  // namespace
}  // namespace parlux
