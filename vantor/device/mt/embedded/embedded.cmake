# The parameters of translation models that run as TensorFlow Lite graphs,
# with their tokenisers'.
tolva_proto_library(NAME vantor_device_mt_embedded_model_params_proto
  PROTOS sentence_piece_model_params.proto hybrid_model_params.proto
  DEPS vantor_device_ops_params_proto)

# The model settings of "translation_model.pb", the batches handed to
# every runner with the hypotheses they return, and the read-only model-file
# handle.
tolva_proto_library(NAME vantor_device_mt_embedded_translation_model_spec_proto
  PROTOS translation_model_spec.proto
  DEPS schemas_date_proto vantor_device_mt_embedded_model_params_proto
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

# The checks every model's settings pass before a model is built from it.
tolva_library(NAME vantor_device_mt_embedded_translation_model_spec_check
  SRCS translation_model_spec_check.cc
  HDRS translation_model_spec_check.h
  DEPS vantor_device_mt_embedded_translation_model_spec_proto vantor_device_ops_params_proto
       absl::status absl::strings
  PRIVATE_DEPS file_package_dir util_status_builder)

tolva_test(NAME vantor_device_mt_embedded_test
  SRCS batch_test.cc decoded_sequence_test.cc hybrid_model_params_test.cc
       translation_model_spec_test.cc translation_model_spec_check_test.cc
  DEPS vantor_device_mt_embedded_batch vantor_device_mt_embedded_decoded_sequence
       vantor_device_mt_embedded_translation_model_spec_proto
       vantor_device_mt_embedded_translation_model_spec_check testing_proto_round_trip)

# The embedded translation model: its encoder and decoder, each driving the
# inference sessions of its pipelines on the model's scheduler.
tolva_library(NAME vantor_device_mt_embedded_model
  SRCS pipeline_part.cc encoder.cc decoder.cc model.cc
  HDRS pipeline_part.h encoder.h decoder.h model.h
  DEPS vantor_device_inference_session vantor_device_inference_scheduler
       vantor_device_inference_tensor vantor_device_inference_types
       vantor_device_mt_embedded_batch vantor_device_mt_embedded_decoded_sequence
       vantor_device_mt_embedded_file_handle vantor_device_mt_embedded_translation_model_spec_proto
       vantor_device_mt_embedded_translation_model_spec_check
       absl::status absl::statusor absl::span absl::strings absl::synchronization
  PRIVATE_DEPS vantor_device_inference_command_encoder vantor_device_ops_beam_search
       util_ret_check util_status_builder compat_absl_log)
tolva_test(NAME vantor_device_mt_embedded_model_test
  SRCS model_test.cc
  DEPS vantor_device_mt_embedded_model vantor_device_inference_driver_tflite
       testing_pipeline_file_writer testing_tflite_model_writer testing_scratch_dir compat_tflite
       absl::strings)
