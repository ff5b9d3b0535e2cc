# The one-byte request class and critical flag of file and storage requests.
tolva_library(NAME base_request_priority
  SRCS request_priority.cc
  HDRS request_priority.h)
