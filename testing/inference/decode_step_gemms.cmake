# The products of a transformer decode step done directly with Eigen: the
# baseline of the benchmarks of the step graph.
if(NOT TARGET Eigen3::Eigen)
  find_package(Eigen3 3.3 REQUIRED NO_MODULE)
endif()
tolva_library(NAME testing_decode_step_gemms
  SRCS decode_step_gemms.cc
  HDRS decode_step_gemms.h
  DEPS compat_tflite
  PRIVATE_DEPS testing_tflite_kernel_harness Eigen3::Eigen)
