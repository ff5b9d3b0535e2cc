# Debian builds cpp-httplib as a library; its compile definitions come from
# pkg-config and must match. GLOBAL so tests in other folders can link it.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)

# A target of its own: httplib.h in a unity batch ahead of Eigen's headers
# breaks them, and the folder's batches shift whenever a file is added.
tolva_library(NAME testing_http_test_server OWN_TARGET
  SRCS http_test_server.cc
  HDRS http_test_server.h
  DEPS absl::status absl::strings absl::time
  PRIVATE_DEPS PkgConfig::CPP_HTTPLIB absl::synchronization Threads::Threads)

tolva_test(NAME testing_http_test_server_test SRCS http_test_server_test.cc
  DEPS testing_http_test_server TIMEOUT 60)
