# Parameters of translation models that run as TensorFlow Lite graphs, their
# normalisation, and the opening of their model files.
tolva_proto_library(NAME translating_offline_translator_hybrid_params_proto
  PROTOS sentence_piece_model_params.proto hybrid_model_params.proto
  DEPS vantor_device_ops_params_proto)

tolva_library(NAME translating_offline_translator_hybrid_process_inference_params
  SRCS process_inference_params.cc
  HDRS process_inference_params.h
  DEPS translating_offline_translator_hybrid_params_proto)

tolva_library(NAME translating_offline_translator_hybrid_model_files
  SRCS model_files.cc
  HDRS model_files.h
  DEPS translating_offline_translator_hybrid_params_proto vantor_device_mt_embedded_file_handle
       absl::status absl::statusor absl::strings
  PRIVATE_DEPS translating_offline_mobstore_file_handle file_package_dir util_status
               util_status_builder)

tolva_test(NAME translating_offline_translator_hybrid_test
  SRCS hybrid_model_params_test.cc process_inference_params_test.cc model_files_test.cc
  DEPS translating_offline_translator_hybrid_params_proto
       translating_offline_translator_hybrid_process_inference_params
       translating_offline_translator_hybrid_model_files testing_proto_round_trip
       testing_scratch_dir)

