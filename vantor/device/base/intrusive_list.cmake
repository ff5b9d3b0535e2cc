# Doubly linked lists threaded through their elements.
tolva_library(NAME vantor_device_base_intrusive_list
  HDRS intrusive_list.h
  DEPS compat_absl_log)
tolva_test(NAME vantor_device_base_intrusive_list_test SRCS intrusive_list_test.cc
  DEPS vantor_device_base_intrusive_list)
