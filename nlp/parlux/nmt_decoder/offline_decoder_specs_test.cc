/*
 * Checks how OfflineBatchDecoderSpec fills itself and its nested greedy and graph specs from an
 * options message, and how that message serializes. Each test builds its own message, so nothing
 * passes from one to the next. The tests cover unset fields, then a different value for each
 * field, then the exact bytes, including a field the schema does not know.
 */
#include "nlp/parlux/nmt_decoder/offline_decoder_specs.h"

#include <string>

#include "gtest/gtest.h"
#include "nlp/parlux/nmt_decoder/nmt_decoder_options.pb.h"

namespace kestrin_nmt {
namespace {

TEST(DecoderSpecsTest, EmptyOptionsGiveZerosAndNoData) {
  const nlp::NMTDecoderOptions options;
  const OfflineBatchDecoderSpec spec(options);
  EXPECT_EQ(spec.num_buckets, 0);
  EXPECT_EQ(spec.min_length, 0);
  EXPECT_EQ(spec.log_length_factor, 0.0f);
  EXPECT_EQ(spec.max_batch_size, 0);
  EXPECT_EQ(spec.greedy_spec.max_length_factor, 0.0f);  // not the member default 2.0
  EXPECT_EQ(spec.greedy_spec.src_vocab_data, nullptr);
  EXPECT_EQ(spec.greedy_spec.trg_vocab_size, 0u);
  EXPECT_EQ(spec.greedy_spec.graph_spec.graph_data, nullptr);
  EXPECT_EQ(spec.greedy_spec.graph_spec.num_nodes, 0);
  EXPECT_EQ(OfflineGreedyDecoderSpec().max_length_factor, 2.0f);
}

TEST(DecoderSpecsTest, FieldsFeedTheirMembers) {
  // The checked numbers all differ, so two fields landing in each other's members would fail. 0.75
  // and 0.5 are exact in binary, which lets floats be compared with EXPECT_EQ.
  nlp::NMTDecoderOptions options;
  options.set_src_lang(7);
  options.set_preproc_todo("tokenize");
  options.set_num_lstms(2);
  options.set_num_nodes(256);
  options.set_src_vocab_size(8000);
  options.set_trg_vocab_size(9000);
  options.set_max_length_factor(0.75f);
  options.set_num_buckets(4);
  options.set_min_length(5);
  options.set_log_length_factor(0.5f);
  const OfflineBatchDecoderSpec spec(options);
  EXPECT_EQ(spec.greedy_spec.graph_spec.num_lstms, 2);
  EXPECT_EQ(spec.greedy_spec.graph_spec.num_nodes, 256);
  EXPECT_EQ(spec.greedy_spec.graph_spec.src_vocab_size, 8000);
  EXPECT_EQ(spec.greedy_spec.graph_spec.trg_vocab_size, 9000);
  EXPECT_EQ(spec.greedy_spec.max_length_factor, 0.75f);
  EXPECT_EQ(spec.num_buckets, 4);
  EXPECT_EQ(spec.min_length, 5);
  EXPECT_EQ(spec.log_length_factor, 0.5f);
  EXPECT_EQ(spec.max_batch_size, 0);  // field 12 absent
}

TEST(DecoderSpecsTest, OptionsWireFormKeepsFieldOrderAndUnknownFields) {
  nlp::NMTDecoderOptions options;
  // Set in the order 14, 8, 1, while the expected bytes run 1, 8, 14.
  options.set_dict_timestamp("T");
  options.set_max_length_factor(1.0f);
  options.set_src_lang(3);
  // Tags 8 (field 1 varint), 69 (field 8 fixed32), 114 (field 14 bytes).
  EXPECT_EQ(options.SerializeAsString(),
            std::string("\x08\x03\x45\x00\x00\x80\x3f\x72\x01T", 10));

  nlp::NMTDecoderOptions parsed;
  // The suffix is tag 168 (a8 01), field 21 as a varint, with value 5. It sorts after field 14, so
  // serializing again can give identical bytes.
  const std::string with_unknown = options.SerializeAsString() + std::string("\xa8\x01\x05", 3);
  ASSERT_TRUE(parsed.ParseFromString(with_unknown));
  EXPECT_EQ(parsed.src_lang(), 3);
  EXPECT_EQ(parsed.dict_timestamp(), "T");
  EXPECT_EQ(parsed.SerializeAsString(), with_unknown);
  EXPECT_FALSE(parsed.has_preproc_todo());
}

}  // namespace
}  // namespace kestrin_nmt
