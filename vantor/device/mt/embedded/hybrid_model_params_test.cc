/*
 * Pins the behaviour of the hybrid translator's parameter messages: their defaults, their exact
 * wire bytes, how their oneofs switch cases, and that parsing and serializing lose nothing.
 * Messages are filled through the generated setters and compared with literal byte strings, so a
 * changed field number or wire type shows up as a byte difference. The tests share no state.
 */
#include <string>

#include "gtest/gtest.h"
#include "testing/protos/proto_round_trip.h"
#include "vantor/device/mt/embedded/hybrid_model_params.pb.h"
#include "vantor/device/mt/embedded/sentence_piece_model_params.pb.h"

namespace translating::offline::translator::hybrid {
namespace {

TEST(HybridModelParamsTest, Defaults) {
  HybridModelParams params;
  ASSERT_TRUE(params.ParseFromString(""));
  EXPECT_EQ(params.source_tokenizer_params_case(), HybridModelParams::SOURCE_TOKENIZER_PARAMS_NOT_SET);
  EXPECT_EQ(params.target_tokenizer_params_case(), HybridModelParams::TARGET_TOKENIZER_PARAMS_NOT_SET);
  EXPECT_FALSE(params.is_single_graph_model());
  EXPECT_FALSE(params.is_transformer_model());
  EXPECT_TRUE(params.model_files().empty());

  // Reading an unset submessage gives its default instance. The values here that are neither zero
  // nor false, such as 1 thread and a dynamic size, have to be declared in the schema, as protobuf
  // would otherwise read 0 or false.
  const InferenceParams& inference = params.inference_params();
  EXPECT_EQ(inference.num_threads(), 1);
  EXPECT_EQ(inference.max_batch_size(), 1);
  EXPECT_EQ(inference.max_sequence_length(), 0);
  EXPECT_TRUE(inference.dynamic_size());
  EXPECT_FALSE(inference.batch_major());
  EXPECT_FALSE(inference.release_dynamic_tensors());
  EXPECT_EQ(inference.delegate_case(), InferenceParams::DELEGATE_NOT_SET);

  const DecoderParams& decoder = params.decoder_params();
  EXPECT_EQ(decoder.target_seq_len_param_case(), DecoderParams::TARGET_SEQ_LEN_PARAM_NOT_SET);
  EXPECT_FLOAT_EQ(decoder.beam_search_params().length_penalty_exponent(), 0.2f);

  // The full name includes the proto package, so moving a message to another package changes it
  // even where the C++ code still compiles.
  EXPECT_EQ(params.GetTypeName(), "translating.offline.translator.hybrid.HybridModelParams");
  EXPECT_EQ(prepostprocessor::SentencePieceModelParams().GetTypeName(),
            "translating.offline.prepostprocessor.SentencePieceModelParams");
}

// The mutable_ accessors mark a submessage as present even when nothing is set in it, so each
// empty one still writes a tag and a zero length. The map gets a single entry because protobuf
// does not fix the order in which several are written.
TEST(HybridModelParamsTest, TagBytes) {
  HybridModelParams params;
  params.mutable_source_wpm_params();
  params.mutable_target_wpm_params();
  params.mutable_decoder_params();
  params.mutable_inference_params();
  (*params.mutable_model_files())["encoder_0"] = "e";
  std::string wire = params.SerializeAsString();
  // The explicit length is needed because the literal holds zero bytes, at which a plain C string
  // would end. The literal is split before each "e" because that letter is a hex digit and would
  // be read as part of the escape before it.
  EXPECT_EQ(wire, std::string("\x0a\x00\x12\x00\x1a\x00\x22\x00"
                              "\x2a\x0e\x0a\x09"
                              "encoder_0\x12\x01"
                              "e",
                              24));
  // Bools left alone write nothing; set explicitly, even to false, they do.
  EXPECT_EQ(wire.find('\x40'), std::string::npos);
  EXPECT_EQ(wire.find('\x48'), std::string::npos);
  params.set_is_single_graph_model(false);
  params.set_is_transformer_model(false);
  EXPECT_EQ(params.SerializeAsString(), wire + std::string("\x40\x00\x48\x00", 4));

  HybridModelParams spm;
  spm.mutable_source_spm_params()->set_model_file("s");
  spm.mutable_target_spm_params()->set_extra_value("x");
  EXPECT_EQ(spm.SerializeAsString(), std::string("\x32\x03\x0a\x01s\x3a\x03\x12\x01x", 10));

  InferenceParams inference;
  inference.set_num_threads(2);
  inference.set_max_batch_size(3);
  inference.set_max_sequence_length(4);
  inference.mutable_tessal_params();
  inference.set_dynamic_size(false);
  inference.set_batch_major(true);
  inference.add_batch_sizes(5);
  inference.add_sequence_lengths(6);
  inference.set_release_dynamic_tensors(true);
  EXPECT_EQ(inference.SerializeAsString(),
            std::string("\x08\x02\x10\x03\x18\x04\x22\x00\x28\x00\x30\x01"
                        "\x3a\x01\x05\x42\x01\x06\x48\x01",
                        20));
  // Choosing this delegate drops the other one's two bytes and adds two at the end. The total
  // stays 20, but the bytes after the dropped pair move up, so the last four start at 16.
  inference.mutable_coreml_params();
  EXPECT_EQ(inference.SerializeAsString().substr(16), std::string("\x48\x01\x52\x00", 4));
  tolva_testing::ExpectRoundTrips(inference);

  DecoderParams decoder;
  decoder.set_target_seq_len_ratio(2);
  decoder.mutable_beam_search_params();
  EXPECT_EQ(decoder.SerializeAsString(), std::string("\x08\x02\x12\x00", 4));
  // The length and the ratio share a oneof: setting the length removes the ratio's bytes from the
  // front and writes its own after the beam search's.
  decoder.set_target_seq_len(9);
  EXPECT_EQ(decoder.SerializeAsString(), std::string("\x12\x00\x18\x09", 4));
}

TEST(HybridModelParamsTest, OneofsHoldOneCase) {
  InferenceParams inference;
  inference.mutable_tessal_params()->set_first_value(1);
  inference.mutable_coreml_params()->set_value(2);
  EXPECT_EQ(inference.delegate_case(), InferenceParams::kCoremlParams);
  EXPECT_FALSE(inference.has_tessal_params());
  // The message takes ownership of the raw pointer and clears the case that was set before;
  // clear_delegate below then frees it.
  inference.set_allocated_tessal_params(new TessalParams);
  EXPECT_FALSE(inference.has_coreml_params());
  inference.clear_delegate();
  EXPECT_EQ(inference.delegate_case(), InferenceParams::DELEGATE_NOT_SET);

  HybridModelParams params;
  params.mutable_source_spm_params()->set_model_file("spm.model");
  params.mutable_target_wpm_params()->set_vocab_file("vocab");
  // Source SentencePiece with target word pieces: each side keeps its case.
  EXPECT_EQ(params.source_tokenizer_params_case(), HybridModelParams::kSourceSpmParams);
  EXPECT_EQ(params.target_tokenizer_params_case(), HybridModelParams::kTargetWpmParams);
  // An absent word-piece side reads as empty parameters.
  EXPECT_EQ(params.source_wpm_params().model_file(), "");

  auto* wpm = new vantor::device::ops::WpmProcessorParams;
  wpm->set_model_file("wpm.model");
  params.set_allocated_source_wpm_params(wpm);
  EXPECT_EQ(params.source_tokenizer_params_case(), HybridModelParams::kSourceWpmParams);
  EXPECT_FALSE(params.has_source_spm_params());

  // Merging replaces another case with the source's case.
  HybridModelParams other;
  other.mutable_target_spm_params()->set_model_file("t.model");
  params.MergeFrom(other);
  EXPECT_EQ(params.target_tokenizer_params_case(), HybridModelParams::kTargetSpmParams);
  EXPECT_EQ(params.target_spm_params().model_file(), "t.model");

  params.clear_source_tokenizer_params();
  // Clearing one member empties the oneof only while that member is the case set, which the merge
  // above made sure of. Clearing the oneof by its own name, as for the source, works whatever the
  // case.
  params.clear_target_spm_params();
  EXPECT_EQ(params.source_tokenizer_params_case(), HybridModelParams::SOURCE_TOKENIZER_PARAMS_NOT_SET);
  EXPECT_EQ(params.target_tokenizer_params_case(), HybridModelParams::TARGET_TOKENIZER_PARAMS_NOT_SET);
}

TEST(HybridModelParamsTest, RoundTrips) {
  HybridModelParams unknown;
  ASSERT_TRUE(unknown.ParseFromString(std::string("\x48\x01\x78\x07", 4)));
  EXPECT_TRUE(unknown.is_transformer_model());
  // All four bytes must come back although the flag accounts for two of them: what the parser
  // reads beyond the flag has to be kept, not dropped.
  EXPECT_EQ(unknown.SerializeAsString(), std::string("\x48\x01\x78\x07", 4));

  HybridModelParams params;
  params.set_is_transformer_model(true);
  (*params.mutable_model_files())["decoder_step_0"] = "step.tflite";
  (*params.mutable_model_files())["encoder_0"] = "enc.tflite";
  params.mutable_decoder_params()->mutable_beam_search_params()->set_num_hyps_per_beam(4);
  params.mutable_inference_params()->add_batch_sizes(8);
  params.mutable_source_spm_params()->set_model_file("spm.model");
  tolva_testing::ExpectRoundTrips(params);
}

}  // namespace
}  // namespace translating::offline::translator::hybrid
