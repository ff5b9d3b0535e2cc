tolva_library(NAME testing_folder_test_main
  SRCS folder_test_main.cc
  DEPS GTest::gtest absl::strings
  OWN_TARGET)
