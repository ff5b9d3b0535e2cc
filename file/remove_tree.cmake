# Removal of whole trees, however deep, with a bounded number of descriptors.
tolva_library(NAME file_remove_tree
  SRCS remove_tree.cc
  HDRS remove_tree.h
  DEPS absl::status absl::strings
  PRIVATE_DEPS file_unique_fd)
tolva_test(NAME file_remove_tree_test SRCS remove_tree_test.cc
  DEPS file_remove_tree testing_scratch_dir testing_read_file absl::strings)
