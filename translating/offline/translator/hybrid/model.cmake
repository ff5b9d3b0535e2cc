# The hybrid runner: the encoder graph, and the recurrent decoder's graphs
# driven by the beam search.
tolva_library(NAME translating_offline_translator_hybrid_model
  SRCS decoder.cc encoder.cc model.cc
  HDRS decoder.h encoder.h model.h
  DEPS translating_offline_translator_hybrid_graph_runner
  PRIVATE_DEPS file_package_dir compat_absl_log absl::strings)

tolva_test(NAME translating_offline_translator_hybrid_model_test
  SRCS decoder_test.cc model_test.cc
  DEPS translating_offline_translator_hybrid_model translating_offline_translator_hybrid_model_files
       testing_tflite_model_writer testing_tflite_translation_graphs testing_log_capture
       testing_scratch_dir compat_tflite)

tolva_benchmark(NAME translating_offline_translator_hybrid_decoder_benchmark
  SRCS decoder_benchmark.cc
  DEPS translating_offline_translator_hybrid_model testing_tflite_translation_graphs
       compat_tflite)
