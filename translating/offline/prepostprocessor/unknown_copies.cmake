# What a translation copies of the source pieces its model does not know.
tolva_library(NAME translating_offline_prepostprocessor_unknown_copies
  SRCS unknown_copies.cc
  HDRS unknown_copies.h
  DEPS absl::function_ref absl::span absl::strings
  PRIVATE_DEPS util_utf8_code_points util_utf8_grapheme_clusters ICU::uc)

tolva_test(NAME translating_offline_prepostprocessor_unknown_copies_test
  SRCS unknown_copies_test.cc
  DEPS translating_offline_prepostprocessor_unknown_copies)
