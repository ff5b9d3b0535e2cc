tolva_library(NAME base_parsed_process_stat
  SRCS parsed_process_stat.cc
  HDRS parsed_process_stat.h
  DEPS absl::status absl::statusor absl::strings)
tolva_test(NAME base_parsed_process_stat_test SRCS parsed_process_stat_test.cc
  DEPS base_parsed_process_stat)
