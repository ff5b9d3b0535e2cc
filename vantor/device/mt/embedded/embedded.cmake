# The model specification of "translation_model.pb", the batches handed to
# every runner with the hypotheses they return, and the read-only model-file
# handle.
tolva_proto_library(NAME vantor_device_mt_embedded_translation_model_spec_proto
  PROTOS translation_model_spec.proto
  DEPS schemas_date_proto translating_offline_translator_hybrid_params_proto
       vantor_device_inference_pipeline_ref_proto vantor_device_ops_params_proto)

tolva_library(NAME vantor_device_mt_embedded_batch
  SRCS batch.cc
  HDRS batch.h
  DEPS absl::status absl::statusor absl::strings
  PRIVATE_DEPS compat_absl_log)

tolva_library(NAME vantor_device_mt_embedded_decoded_sequence
  SRCS decoded_sequence.cc
  HDRS decoded_sequence.h
  PRIVATE_DEPS absl::strings)

tolva_library(NAME vantor_device_mt_embedded_file_handle
  SRCS file_handle.cc
  HDRS file_handle.h
  DEPS absl::flat_hash_map absl::strings)

tolva_test(NAME vantor_device_mt_embedded_test
  SRCS batch_test.cc decoded_sequence_test.cc translation_model_spec_test.cc
  DEPS vantor_device_mt_embedded_batch vantor_device_mt_embedded_decoded_sequence
       vantor_device_mt_embedded_translation_model_spec_proto testing_proto_round_trip)
