/*
 * Checks how feature messages carry their extensions: through serialization and back, separately
 * for each extended message, and with defaults for what is unset. The round trips write a message
 * to bytes, parse them into a fresh message and read it through the same extension identifiers.
 * They therefore show that writing and reading agree, not that the bytes have a fixed form.
 */
#include <cstdint>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "nlp/kestrin/mt/ff_spec.pb.h"
#include "nlp/kestrin/mt/ff_spec_extensions.pb.h"

namespace kestrin_mt {
namespace {

TEST(FFSpecExtensionsTest, AConfigKeepsExtensions100And300) {
  FFSpec_FF_Config config;
  config.set_label("mttrain_srclang=en,mttrain_trglang=fr");
  config.MutableExtension(ff_lm_config_spec)->set_config_name("lm");
  config.MutableExtension(ff_offline_lm_spec)->set_ngram_order(3);

  FFSpec_FF_Config parsed;
  ASSERT_TRUE(parsed.ParseFromString(config.SerializeAsString()));
  ASSERT_TRUE(parsed.HasExtension(ff_lm_config_spec));
  ASSERT_TRUE(parsed.HasExtension(ff_offline_lm_spec));
  EXPECT_EQ(parsed.GetExtension(ff_lm_config_spec).config_name(), "lm");
  EXPECT_EQ(parsed.GetExtension(ff_offline_lm_spec).ngram_order(), 3u);
  // An extension that was not set must stay absent after parsing, even though its neighbours are
  // present.
  EXPECT_FALSE(parsed.HasExtension(ff_psd_config_spec));
}

// Numbers are per extended message: extension 100 of a feature is not
// extension 100 of its configurations.
TEST(FFSpecExtensionsTest, NumbersArePerExtendedMessage) {
  FFSpec_FF ff;
  ff.set_name("OFFLINE_LM");
  // 9 differs from the default of 6, and the limit of 4 below from its default of -2, so a lost
  // value cannot pass for a parsed one.
  ff.MutableExtension(ff_forced_spec)->set_forced_value(9);
  ff.add_config()->MutableExtension(ff_lm_config_spec)->set_limit(4);

  FFSpec_FF parsed;
  ASSERT_TRUE(parsed.ParseFromString(ff.SerializeAsString()));
  EXPECT_EQ(parsed.GetExtension(ff_forced_spec).forced_value(), 9);
  EXPECT_EQ(parsed.config(0).GetExtension(ff_lm_config_spec).limit(), 4);
  // The extension is present with only its limit set; presence is tracked for each field inside
  // it.
  EXPECT_FALSE(parsed.config(0).GetExtension(ff_lm_config_spec).has_config_name());
}

TEST(FFSpecExtensionsTest, DefaultsAreReadWithoutBeingWritten) {
  const FFLexReordSpec reord;
  EXPECT_EQ(reord.SerializeAsString(), "");
  EXPECT_EQ(reord.count_limit(), 500);
  EXPECT_EQ(reord.order(), 4);
  EXPECT_EQ(reord.scale(), 2.0);
  EXPECT_EQ(reord.max_entries(), std::numeric_limits<uint64_t>::max());
  // 20971520 is 20 * 1024 * 1024, and 52428800 on the next line is 50 * 1024 * 1024.
  EXPECT_EQ(reord.cache_bytes(), 20971520);
  EXPECT_EQ(reord.memory_bytes(), 52428800u);
  // The literal must be a float: EXPECT_EQ compares exactly, and 0.1 rounds differently as a
  // double.
  EXPECT_EQ(reord.threshold(), 0.1f);
  EXPECT_EQ(FFLMConfigSpec().limit(), -2);
  EXPECT_FALSE(FFLMConfigSpec().enabled());

  // An absent extension reads as its message's defaults.
  const FFSpec_FF ff;
  EXPECT_EQ(ff.GetExtension(ff_forced_spec).forced_value(), 6);
  EXPECT_EQ(ff.GetExtension(ff_lex_reord_spec).count_limit(), 500);
}

TEST(FFSpecExtensionsTest, OfflineLmSpecRoundTrips) {
  FFOfflineLmSpec spec;
  // The explicit length of 8 keeps the zero bytes. Built from the literal alone, the string would
  // end after its first byte.
  spec.set_lm_pointer(std::string("\x01\x00\x00\x00\xff\x7f\x00\x80", 8));
  spec.set_ngram_order(3);
  FFSpec_FF_Config config;
  *config.MutableExtension(ff_offline_lm_spec) = spec;

  FFSpec_FF_Config parsed;
  ASSERT_TRUE(parsed.ParseFromString(config.SerializeAsString()));
  const FFOfflineLmSpec& back = parsed.GetExtension(ff_offline_lm_spec);
  EXPECT_EQ(back.lm_pointer(), spec.lm_pointer());
  EXPECT_EQ(back.ngram_order(), 3u);
  EXPECT_FALSE(back.has_lm_file());
  // Comparing the bytes also covers fields that the checks above do not name.
  EXPECT_EQ(back.SerializeAsString(), spec.SerializeAsString());
}

}  // namespace
}  // namespace kestrin_mt
