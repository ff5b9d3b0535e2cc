// The neural decoder's exchange messages and the metric.
#include "schemas/decoder_exchange.pb.h"

#include <cmath>

#include "gtest/gtest.h"
#include "schemas/metric.pb.h"
#include "testing/protos/proto_round_trip.h"
#include "testing/protos/proto_schema_checks.h"

namespace nlp::nmt::translator {
namespace {

using ::google::protobuf::Message;
using ::tolva_testing::As;
using ::tolva_testing::Made;
using ::tolva_testing::Parses;

TEST(DecoderExchangeSchemaTest, Bytes) {
  // A float is four little-endian bytes after its tag, so 0.5f, whose bits are 3f000000, ends in
  // 3f. Only all-zero bits count as absent; -0.0f has its sign bit set and is written.
  tolva_testing::ExpectWrittenCases({
      {"ids are packed", Made<DecoderInput>([](auto& d) {
         // A packed field is one tag, a byte length and the bare varints: 0a, 04, then 01, 02 and
         // ac02. 300 = 2 * 128 + 44 needs two bytes, so three ids make four bytes.
         d.add_source_ids(1);
         d.add_source_ids(2);
         d.add_source_ids(300);
       }),
       "0a040102ac02"},
      {"a negative id takes ten bytes", Made<DecoderInput>([](auto& d) { d.add_source_ids(-1); }),
       "0a0affffffffffffffffff01"},
      {"a half", Made<DecoderInput>([](auto& d) { d.set_value_6(0.5f); }), "350000003f"},
      {"negative zero is written", Made<DecoderInput>([](auto& d) { d.set_value_6(-0.0f); }),
       "3500000080"},
      {"positive zero is not", Made<DecoderInput>([](auto& d) { d.set_value_6(0.0f); }), ""},
      {"fields in number order, whatever the order of setting",
       Made<DecoderInput>([](auto& d) {
         // options is set first but written last: it is field 100, and 100 << 3 | 2 = 802 gives
         // the two-byte tag a206.
         d.mutable_options();
         d.mutable_stochastic_beam_search()->set_value_2(1);
         d.set_client_name("c");
         d.set_target_language("t");
         d.set_source_language("s");
         d.add_multi_source_inputs()->add_source_ids(3);
         d.add_target_ids(2);
         d.add_source_ids(1);
       }),
       "0a0101" "120102" "1a030a0103" "220173" "2a0174" "3a0163" "42021001" "a20600"},
      {"a metric of one", Made<Metric>([](auto& m) { m.set_value(1.0f); }), "150000803f"},
      {"an empty extension point", Made<Metric>([](auto& m) { m.mutable_options(); }), "a20600"},
      {"tensors and run options are carried",
       Made<DecoderBatchInput>([](auto& b) {
         b.mutable_tf_run_options();
         b.add_inputs();
       }),
       "0a00" "1200"},
      {"a hypothesis with its tensors", Made<DecoderOutput>([](auto& o) {
         // label_logp is field 2 and attention_prob field 3, so they swap places in the output.
         // Both are empty but present, which makes 1200 and 1a00, the four bytes counted by 1204.
         auto* result = o.add_results();
         result->mutable_attention_prob();
         result->mutable_label_logp();
         o.mutable_debug_output()->mutable_search_graph();
       }),
       "1204" "1200" "1a00" "1a02" "0a00"},
  });
  tolva_testing::ExpectReadCases({
      {"unpacked ids are read and written packed", &DecoderInput::default_instance(), "08050807",
       [](const Message& m) {
         // The input repeats the tag 08 before each id. Parsers accept both forms of a packable
         // field, while writing follows the schema and gives the packed one.
         const auto& input = As<DecoderInput>(m);
         ASSERT_EQ(input.source_ids_size(), 2);
         EXPECT_EQ(input.source_ids(0), 5);
         EXPECT_EQ(input.source_ids(1), 7);
       },
       "0a020507"},
      {"the fields of a tensor survive its empty stand-in",
       &DecoderOutput::Result::default_instance(), "120408011001",
       [](const Message& m) { EXPECT_TRUE(As<DecoderOutput::Result>(m).has_label_logp()); },
       "120408011001"},
      {"a client name that is not UTF-8", &DecoderInput::default_instance(), "3a01ff", nullptr,
       nullptr, Parses::kNot},
      {"a summary that is not UTF-8", &Metric::default_instance(), "2201ff", nullptr, nullptr,
       Parses::kNot},
  });
}

TEST(DecoderExchangeSchemaTest, MergeCopiesNegativeZeroButNotPositiveZero) {
  DecoderInput into;
  into.set_value_6(2.0f);
  DecoderInput positive;
  positive.set_value_6(0.0f);
  into.MergeFrom(positive);
  // Positive zero looks the same as an unset field, so a merge cannot reset a value to zero.
  EXPECT_EQ(into.value_6(), 2.0f);
  DecoderInput negative;
  negative.set_value_6(-0.0f);
  into.MergeFrom(negative);
  // -0.0f == 0.0f holds, so an equality check could not show that the sign was kept.
  EXPECT_TRUE(std::signbit(into.value_6()));
}

TEST(DecoderExchangeSchemaTest, EveryMessage) {
  // The metric has its own schema file, which a pass over the decoder's file alone would not
  // cover.
  for (const auto* file : {DecoderInput::descriptor()->file(), Metric::descriptor()->file()}) {
    SCOPED_TRACE(file->name());
    tolva_testing::ExpectDefaultsWhileAbsent(file, {});
    tolva_testing::ExpectFilledMessagesRoundTrip(file);
  }
}

}  // namespace
}  // namespace nlp::nmt::translator
