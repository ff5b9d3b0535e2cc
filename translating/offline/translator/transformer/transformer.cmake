# The transformer runner: the "encode" graph with the cross-attention keys
# and values, and the "decode_step" graph with its self-attention caches,
# driven by the beam search.
tolva_library(NAME translating_offline_translator_transformer_model
  SRCS decoder.cc encoder.cc model.cc
  HDRS decoder.h encoder.h model.h
  DEPS translating_offline_translator_hybrid_graph_runner
  PRIVATE_DEPS vantor_device_mt_embedded_translation_model_spec_check file_package_dir
               absl::strings)

tolva_test(NAME translating_offline_translator_transformer_model_test
  SRCS decoder_test.cc model_test.cc
  DEPS translating_offline_translator_transformer_model
       translating_offline_translator_hybrid_model_files testing_tflite_model_writer
       testing_tflite_translation_graphs testing_scratch_dir compat_tflite)

tolva_benchmark(NAME translating_offline_translator_transformer_model_benchmark
  SRCS model_benchmark.cc
  DEPS translating_offline_translator_transformer_model testing_tflite_translation_graphs
       testing_decode_step_gemms compat_tflite)
