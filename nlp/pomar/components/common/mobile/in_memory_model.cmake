# Memory images, their data store, in-memory models and their registry.
tolva_proto_library(NAME nlp_pomar_components_common_mobile_memory_image_proto
  PROTOS memory_image.proto data_store.proto)
tolva_library(NAME nlp_pomar_components_common_mobile_in_memory_model
  SRCS memory_image_reader.cc in_memory_model.cc
  HDRS memory_image_reader.h in_memory_model.h
  DEPS nlp_pomar_components_common_mobile_memory_image_proto
       nlp_pomar_components_common_mobile_messages_proto
       nlp_pomar_components_common_mobile_task_context absl::strings
  PRIVATE_DEPS base_singleton compat_absl_log strings_log_excerpt absl::synchronization)
tolva_test(NAME nlp_pomar_components_common_mobile_in_memory_model_test
  SRCS in_memory_model_test.cc
  DEPS nlp_pomar_components_common_mobile_in_memory_model testing_guarded_buffer
       testing_log_capture testing_memory_image_writer)
