# The model-file utilities: memory maps, whole-file reads, existence tests
# and zip extraction through one storage with the "file" and "fd" backends.
tolva_library(NAME translating_offline_mobstore
  SRCS file_utils.cc
  HDRS file_utils.h
  DEPS mobstore_file mobstore_file_backends search_common_ostrand_uri util_status
       util_status_builder compat_absl_log absl::status absl::statusor absl::strings
       absl::cleanup
  PRIVATE_DEPS PkgConfig::MINIZIP)
tolva_test(NAME translating_offline_mobstore_test
  SRCS file_utils_test.cc file_utils_unzip_test.cc
  DEPS translating_offline_mobstore testing_scratch_dir testing_read_file testing_zip_writer)
tolva_benchmark(NAME translating_offline_mobstore_benchmark SRCS file_utils_benchmark.cc
  DEPS translating_offline_mobstore)
