tolva_library(NAME sdk
  SRCS tlv_translate_language.cc
  HDRS tlv_translate_language.h
  DEPS absl::strings)

tolva_test(NAME sdk_test
  SRCS tlv_translate_language_test.cc
  DEPS sdk)
