tolva_library(NAME security_util_digests
  SRCS openssl_hash.cc
  HDRS merkledamgaard.h md5.h sha1.h sha224.h sha256.h sha384.h sha512.h
  DEPS absl::flags absl::strings OpenSSL::Crypto compat_absl_log)
tolva_library(NAME security_util_hmac
  SRCS hmac.cc
  HDRS hmac.h
  DEPS compat_tink security_coredump_sanitization OpenSSL::Crypto compat_absl_log)
tolva_library(NAME security_util_constant_time
  SRCS constant_time.cc
  HDRS constant_time.h
  DEPS security_coredump_sanitization OpenSSL::Crypto)
tolva_test(NAME security_util_digests_test
  SRCS digests_test.cc
  DEPS security_util_digests security_util_hmac security_util_constant_time
       absl::flags absl::strings testing_log_capture)
tolva_benchmark(NAME security_util_sha256_benchmark
  SRCS sha256_benchmark.cc
  DEPS security_util_digests OpenSSL::Crypto)
