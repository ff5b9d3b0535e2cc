# The merged-dictionary file format (layout, bit streams, costs, checksums,
# segment validation) and the structural checks of loaded files.
tolva_library(NAME translating_native_app_dictionary_format
  SRCS mergeddictformat.cc mergeddictsanity.cc
  HDRS mergeddictformat.h mergeddictsanity.h
  DEPS absl::status absl::strings compat_absl_log)
