# Where a word written against a sign is read as it is beside a space.
tolva_library(NAME translating_offline_prepostprocessor_sign_parting
  SRCS sign_parting.cc
  HDRS sign_parting.h
  DEPS absl::function_ref absl::span absl::strings
  PRIVATE_DEPS translating_offline_prepostprocessor_unknown_copies util_utf8_code_points
               util_utf8_grapheme_clusters
               ICU::uc)

tolva_test(NAME translating_offline_prepostprocessor_sign_parting_test
  SRCS sign_parting_test.cc
  DEPS translating_offline_prepostprocessor_sign_parting)
