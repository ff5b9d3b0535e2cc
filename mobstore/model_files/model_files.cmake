# The model-file utilities: memory maps, whole-file reads and existence tests
# through one storage with the "file" and "fd" backends, package files opened
# below their directory, and zip extraction through file/zip.
tolva_library(NAME mobstore_model_files
  SRCS file_utils.cc
  HDRS file_utils.h
  DEPS file_package_dir mobstore_file mobstore_file_backends search_common_ostrand_uri
       util_status util_status_builder compat_absl_log absl::status absl::statusor absl::strings
  PRIVATE_DEPS util_path file_unique_fd file_zip)
tolva_test(NAME mobstore_model_files_test
  SRCS file_utils_test.cc file_utils_unzip_test.cc
  DEPS mobstore_model_files testing_scratch_dir testing_read_file testing_zip_writer)
tolva_benchmark(NAME mobstore_model_files_benchmark SRCS file_utils_benchmark.cc
  DEPS mobstore_model_files)
