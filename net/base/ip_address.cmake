# IPv4 and IPv6 addresses, socket addresses, address lists and ranges.
tolva_library(NAME net_base_ip_address
  SRCS ip_address.cc ip_range.cc
  HDRS ip_address.h ip_range.h
  DEPS absl::int128 absl::status absl::statusor absl::strings absl::span
  PRIVATE_DEPS absl::random_random strings_hostport util_hash util_status compat_absl_log)
tolva_test(NAME net_base_ip_address_test
  SRCS ip_address_test.cc ip_range_test.cc
  DEPS net_base_ip_address testing_log_capture)
if(TOLVA_BENCHMARKS)
  tolva_benchmark(NAME net_base_ip_address_benchmark SRCS ip_address_benchmark.cc
    DEPS net_base_ip_address)
endif()
