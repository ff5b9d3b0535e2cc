// The pre/post-processing messages and the component specifications.
#include "schemas/prepostprocess.pb.h"

#include "gtest/gtest.h"
#include "schemas/prepostprocess_component.pb.h"
#include "testing/protos/proto_round_trip.h"
#include "testing/protos/proto_schema_checks.h"

namespace nlp::nmt::translator::prepostprocess {
namespace {

using ::google::protobuf::Message;
using ::nlp::nmt::translator::prepostprocess::component::SubwordProcessorSpec;
using ::nlp::nmt::translator::prepostprocess::component::VNMTProcessorSpec;
using ::nlp::nmt::translator::prepostprocess::component::VNMTTokenizerSpec;
using ::tolva_testing::As;
using ::tolva_testing::Made;
using ::tolva_testing::Parses;

TEST(PrepostprocessSchemaTest, Bytes) {
  // Two kinds of field meet in these cases. Those without presence are left out when they hold
  // zero, false or an empty string; those with presence are written once set, whatever the value.
  // A tag is the field number times 8 plus the wire type, so a2 06, which decodes to 802, is field
  // 100 with a length.
  tolva_testing::ExpectWrittenCases({
      {"decoding is not written",
       Made<PrepostprocessorSpec>([](auto& s) { s.set_mode(PrepostprocessorSpec::DECODING); }), ""},
      {"training", Made<PrepostprocessorSpec>([](auto& s) { s.set_mode(PrepostprocessorSpec::TRAINING); }),
       "1801"},
      {"a mode without a name is kept", Made<PrepostprocessorSpec>([](auto& s) {
         // This enumeration is open, so the number 7 is stored in the field itself and not among
         // the unknown fields.
         s.set_mode(static_cast<PrepostprocessorSpec::Mode>(7));
       }),
       "1807",
       [](const Message& m) {
         EXPECT_EQ(As<PrepostprocessorSpec>(m).mode(), 7);
         // The generated name function returns an empty string for a number it does not know.
         EXPECT_EQ(PrepostprocessorSpec::Mode_Name(As<PrepostprocessorSpec>(m).mode()), "");
       }},
      {"a negative component setting takes ten bytes",
       Made<PrepostprocessorComponentSpec>([](auto& s) {
         // A negative number is widened to 64 bits before it is written as a varint of seven bits
         // a byte. That gives nine bytes of ff and a last 01, after the tag 10 of field 2.
         s.set_enum_2(static_cast<PrepostprocessorSpec::Mode>(-1));
       }),
       "10ffffffffffffffffff01"},
      {"empty data sources are written", Made<PreprocessInput>([](auto& p) { p.set_data_sources(""); }),
       "5a00", [](const Message& m) { EXPECT_TRUE(As<PreprocessInput>(m).has_data_sources()); }},
      {"a false flag with presence is written",
       Made<ProcessedText>([](auto& t) { t.set_flag_4(false); }), "2000"},
      {"a false flag without presence is not",
       Made<PrepostprocessorOptions>([](auto& o) { o.set_flag_1(false); }), ""},
      {"an empty extension point",
       Made<TokenizerComponentSpec>([](auto& s) { s.mutable_spec(); }), "a20600"},
      {"the input's fields in number order, whatever the order of setting",
       Made<PreprocessInput>([](auto& p) {
         // The calls run from field 11 down to field 1, so the expected bytes show that the order
         // comes from the writer. The empty target is a list element and therefore appears as 22
         // 00, as do the empty messages of fields 5 to 7 with their own tags.
         p.set_data_sources("d");
         p.add_multi_targets("t");
         p.add_multi_sources("s");
         p.mutable_translation_context();
         p.mutable_preprocess_output();
         p.mutable_options();
         p.add_target("");
         p.set_source("c");
         p.set_target_language("b");
         p.set_source_language("a");
       }),
       "0a0161" "120162" "1a0163" "2200" "2a00" "3200" "3a00" "420173" "4a0174" "5a0164"},
      {"an unset VNMT processor", Made<VNMTProcessorSpec>([](auto&) {}), ""},
      {"a false flag 18 is written",
       Made<VNMTProcessorSpec>([](auto& s) { s.set_flag_18(false); }), "900100"},
      {"a cleared flag 18 is not", Made<VNMTProcessorSpec>([](auto& s) {
         // Clearing removes presence, which is different from setting false: the case before this
         // one writes 90 01 00 for the false flag.
         s.set_flag_18(false);
         s.clear_flag_18();
       }),
       ""},
      {"flag 12", Made<VNMTProcessorSpec>([](auto& s) { s.set_flag_12(true); }), "6001"},
      {"flag 15", Made<VNMTProcessorSpec>([](auto& s) { s.set_flag_15(true); }), "7801"},
      {"a normalizer component",
       Made<VNMTProcessorSpec>([](auto& s) { s.add_normalizer_components("nc"); }), "8a01026e63"},
      {"a normalizer step of a pair", Made<VNMTProcessorSpec::Config>([](auto& c) {
         // The bytes 82 01 decode to 130, which is field 16 with a length; 02 is the length of the
         // two letters.
         c.add_normalizer_todos("ab");
       }),
       "8201026162"},
      {"an empty step stays in its list", Made<VNMTProcessorSpec::Config>([](auto& c) {
         // The empty language is a single field without presence and leaves no trace, while the
         // empty step counts as an element and is written as 2a 00.
         c.set_source_language("");
         c.add_postproc_todos("");
       }),
       "2a00"},
      {"subword flag 3", Made<SubwordProcessorSpec>([](auto& s) { s.set_flag_3(true); }), "1801"},
      {"an empty tokenizer component",
       Made<SubwordProcessorSpec>([](auto& s) { s.mutable_tokenizer_component(); }), "5200"},
  });
  // The tokenizer spec receives number 1 twice with different wire types; both land in the unknown
  // fields and are written back in the order of arrival. A string field that must be UTF-8 makes
  // the whole parse fail on the byte ff. Where just a required field is missing, the bytes can
  // still be read, which is what the partial cases expect.
  tolva_testing::ExpectReadCases({
      {"a tokenizer spec keeps whatever arrives", &VNMTTokenizerSpec::default_instance(),
       "08010a0178", [](const Message& m) { EXPECT_EQ(m.GetReflection()->GetUnknownFields(m).field_count(), 2); },
       "08010a0178"},
      {"a mirrel map that is not UTF-8", &VNMTProcessorSpec::default_instance(), "5a01ff", nullptr,
       nullptr, Parses::kNot},
      {"a post-processing batch of an input without decoder output",
       &PostprocessBatchInput::default_instance(), "0a00",
       [](const Message& m) { EXPECT_EQ(As<PostprocessBatchInput>(m).inputs_size(), 1); }, "0a00"},
      {"a pre-processing input whose context lacks a preceding word's text",
       &PreprocessInput::default_instance(), "3a041a022200",
       [](const Message& m) {
         // The bytes unfold as field 7 with 4 bytes, in it the gender context as field 3 with 2
         // bytes, and in that a preceding text as field 4 with length 0. That innermost message
         // lacks its required text, yet what surrounds it is filled in.
         EXPECT_TRUE(As<PreprocessInput>(m).translation_context().has_gender_context());
       },
       "3a041a022200", Parses::kPartially},
      {"the same inside a batch", &PreprocessBatchInput::default_instance(), "0a063a041a022200",
       [](const Message& m) { EXPECT_EQ(As<PreprocessBatchInput>(m).inputs_size(), 1); },
       "0a063a041a022200", Parses::kPartially},
  });
}

TEST(PrepostprocessSchemaTest, MergeAppendsAndCopiesOnlyWhatIsSet) {
  VNMTProcessorSpec into;
  into.set_mirrel_map("kept");
  into.set_flag_12(true);
  // A config without content still counts, so one from each side must add up to two.
  into.add_configs();
  VNMTProcessorSpec from;
  // The flag has presence, so its false value is carried over and the target ends up with the flag
  // set.
  from.set_flag_18(false);
  from.add_configs();
  into.MergeFrom(from);
  EXPECT_EQ(into.mirrel_map(), "kept");
  EXPECT_TRUE(into.flag_12());
  EXPECT_EQ(into.configs_size(), 2);
  EXPECT_TRUE(into.has_flag_18());

  ProcessedText text;
  text.set_text("kept");
  text.add_tokens();
  ProcessedText more;
  // The source sets no text, so the target's text must outlast the merge although the flag and the
  // token come across.
  more.set_flag_4(false);
  more.add_tokens();
  text.MergeFrom(more);
  EXPECT_EQ(text.text(), "kept");
  EXPECT_EQ(text.tokens_size(), 2);
  EXPECT_TRUE(text.has_flag_4());
}

TEST(PrepostprocessSchemaTest, EveryMessageAndEnumeration) {
  // The messages are spread over two schema files, and the checks work on one file at a time.
  for (const auto* file :
       {PrepostprocessorSpec::descriptor()->file(), VNMTProcessorSpec::descriptor()->file()}) {
    // Both files run through the same checks, so a failure needs the file's name to be traced.
    SCOPED_TRACE(file->name());
    tolva_testing::ExpectDefaultsWhileAbsent(file, {});
    tolva_testing::ExpectFilledMessagesRoundTrip(file);
  }
  // The sample number 7 has an empty name here although a message can hold it, as the byte cases
  // show: validity is a matter of the helpers, not of storage.
  tolva_testing::ExpectEnumHelpers(
      PrepostprocessorSpec::descriptor()->file(),
      {{TOLVA_ENUM_HELPERS(PrepostprocessorSpec_Mode),
        {{0, 2}},
        {{0, "DECODING"}, {1, "TRAINING"}, {2, "DECODING_AND_TRAINING"}, {7, ""}}}});
}

}  // namespace
}  // namespace nlp::nmt::translator::prepostprocess
