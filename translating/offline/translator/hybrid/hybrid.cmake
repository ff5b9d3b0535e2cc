# The normalisation of the parameters of translation models that run as
# TensorFlow Lite graphs (vantor/device/mt/embedded holds their messages),
# and the opening of their model files.
tolva_library(NAME translating_offline_translator_hybrid_process_inference_params
  SRCS process_inference_params.cc
  HDRS process_inference_params.h
  DEPS vantor_device_mt_embedded_model_params_proto)

tolva_library(NAME translating_offline_translator_hybrid_model_files
  SRCS model_files.cc
  HDRS model_files.h
  DEPS vantor_device_mt_embedded_model_params_proto vantor_device_mt_embedded_file_handle
       absl::status absl::statusor absl::strings
  PRIVATE_DEPS translating_offline_mobstore_file_handle file_package_dir util_status
               util_status_builder)

tolva_test(NAME translating_offline_translator_hybrid_test
  SRCS process_inference_params_test.cc model_files_test.cc
  DEPS vantor_device_mt_embedded_model_params_proto
       translating_offline_translator_hybrid_process_inference_params
       translating_offline_translator_hybrid_model_files testing_proto_round_trip
       testing_scratch_dir)

