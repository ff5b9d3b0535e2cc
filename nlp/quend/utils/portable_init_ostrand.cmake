# Process initialisation on first use, and the start-up module that records
# that it ran (hence linked whole).
tolva_library(NAME nlp_quend_utils_portable_init_ostrand
  SRCS portable_init_ostrand.cc
  HDRS portable_init_ostrand.h
  DEPS base_init_ostrand base_ostrand_initializer absl::base
  ALWAYSLINK)
# Counts initialisations, so it must not run in a program whose main or test
# environment initialises the process first.
tolva_test(NAME nlp_quend_utils_portable_init_ostrand_test
  SRCS portable_init_ostrand_test.cc
  DEPS nlp_quend_utils_portable_init_ostrand base_init_ostrand base_ostrand_initializer)
