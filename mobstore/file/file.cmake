# The model-file storage: backend, stream and transform interfaces, and the
# storage that routes each URI to its backend.
tolva_library(NAME mobstore_file
  SRCS backend.cc file_storage.cc null_backend.cc transform.cc
  HDRS backend.h file_storage.h null_backend.h registry.h stream.h transform.h
  DEPS search_common_ostrand_uri util_status_builder compat_absl_log
       absl::status absl::statusor absl::strings absl::span absl::flat_hash_map
       absl::function_ref)
tolva_binary(NAME mobstore_executable_path_probe SRCS executable_path_probe.cc DEPS mobstore_file)
tolva_test(NAME mobstore_file_test
  SRCS executable_path_test.cc file_storage_test.cc
  DEPS mobstore_file mobstore_file_backends testing_scratch_dir testing_read_file
  DEFINES MOBSTORE_EXECUTABLE_PATH_PROBE="$<TARGET_FILE:mobstore_executable_path_probe>"
  BUILD_AFTER mobstore_executable_path_probe)
