tolva_library(NAME util_utf8_deprecated_utf8
  SRCS deprecated_utf8.cc
  HDRS deprecated_utf8.h
  DEPS util_utf8_unilib util_utf8_offsetmap absl::strings compat_absl_log)
