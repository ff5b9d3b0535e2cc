# Term-frequency maps, mapped files and the text form of addresses with
# the registry of live model blocks.
tolva_library(NAME nlp_pomar_components_common_mobile_file_utils
  SRCS term_frequency_map.cc file_utils.cc pointer_text.cc
  HDRS term_frequency_map.h file_utils.h pointer_text.h
  DEPS absl::strings
  PRIVATE_DEPS nlp_pomar_components_common_mobile_task_context base_singleton strings_log_excerpt
               compat_absl_log
               absl::flat_hash_map absl::synchronization)
tolva_test(NAME nlp_pomar_components_common_mobile_file_utils_test
  SRCS file_utils_test.cc
  DEPS nlp_pomar_components_common_mobile_file_utils testing_log_capture testing_scratch_dir)
