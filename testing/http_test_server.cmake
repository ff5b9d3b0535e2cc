# Debian builds cpp-httplib as a library; its compile definitions come from
# pkg-config and must match. GLOBAL so tests in other folders can link it.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)

tolva_library(NAME testing_http_test_server
  SRCS http_test_server.cc
  HDRS http_test_server.h
  DEPS absl::status absl::strings absl::time
  PRIVATE_DEPS PkgConfig::CPP_HTTPLIB absl::synchronization Threads::Threads)

tolva_test(NAME testing_http_test_server_test SRCS http_test_server_test.cc
  DEPS testing_http_test_server TIMEOUT 60)
# After cpp-httplib's header, Eigen's product kernels fail to compile with
# clang: keep this source out of the batch that may hold an Eigen user.
set_source_files_properties(http_test_server.cc PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
