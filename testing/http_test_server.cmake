# Debian builds cpp-httplib as a library; its compile definitions come from
# pkg-config and must match. GLOBAL so tests in other folders can link it.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)

# OWN_TARGET: after httplib.h, clang cannot compile Eigen's product kernels,
# so this source must never share a unity batch with a writer that uses Eigen.
tolva_library(NAME testing_http_test_server OWN_TARGET
  SRCS http_test_server.cc
  HDRS http_test_server.h
  DEPS absl::status absl::strings absl::time
  PRIVATE_DEPS PkgConfig::CPP_HTTPLIB absl::synchronization Threads::Threads)

tolva_test(NAME testing_http_test_server_test SRCS http_test_server_test.cc
  DEPS testing_http_test_server TIMEOUT 60)
