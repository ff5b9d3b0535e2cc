tolva_library(NAME base_mutex_profile
  SRCS mutex_profile.cc
  HDRS mutex_profile.h
  DEPS absl::time)
