# Storage backends: the POSIX backend for "file" URIs, the descriptor backend
# for "fd" URIs, the forwarding base, and file URIs.
tolva_library(NAME mobstore_file_backends
  SRCS file_descriptor_backend.cc file_uri.cc forwarding_backend.cc path_util.cc
       posix_backend.cc posix_file.cc scoped_fd.cc pellum.cc
  HDRS file_descriptor_backend.h file_uri.h forwarding_backend.h path_util.h
       posix_backend.h posix_file.h scoped_fd.h pellum.h
  DEPS mobstore_file search_common_ostrand_uri util_path util_status util_status_builder
       compat_absl_log absl::flat_hash_set absl::status absl::statusor absl::strings absl::span)
tolva_test(NAME mobstore_file_backends_test
  SRCS backend_defaults_test.cc file_descriptor_backend_test.cc file_uri_test.cc
       forwarding_backend_test.cc posix_backend_test.cc pellum_test.cc
  DEPS mobstore_file_backends testing_scratch_dir testing_read_file testing_log_capture)
