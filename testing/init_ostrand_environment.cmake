# Linked whole: its static registration adds the test environment.
tolva_library(NAME testing_init_ostrand_environment
  SRCS init_ostrand_environment.cc
  DEPS base_init_ostrand GTest::gtest
  ALWAYSLINK)
