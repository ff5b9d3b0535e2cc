# The model container: buffer utilities, persisters, generic load and
# persist, checksums, base-128 decoding and the version header.
tolva_library(NAME i18n_input_engine_lib_storage_utils
  SRCS storage_persister.cc buffer_utils.cc storage_utils.cc coding_utils.cc
  HDRS storage_persister.h buffer_utils.h storage_utils.h coding_utils.h checksummer.h
       data_version_header.h
  DEPS i18n_input_engine_lib_memory_chunk util_hash_crc absl::strings
  PRIVATE_DEPS compat_absl_log)
tolva_test(NAME i18n_input_engine_lib_storage_utils_test
  SRCS storage_utils_test.cc
  DEPS i18n_input_engine_lib_storage_utils testing_memory_chunk_bytes testing_scratch_dir)
