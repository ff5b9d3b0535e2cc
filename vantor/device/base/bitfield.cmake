# Text of bit-field values as "|"-joined names with any leftover bits in hex.
tolva_library(NAME vantor_device_base_bitfield
  SRCS bitfield.cc
  HDRS bitfield.h
  DEPS absl::span absl::strings)
tolva_test(NAME vantor_device_base_bitfield_test SRCS bitfield_test.cc
  DEPS vantor_device_base_bitfield)
