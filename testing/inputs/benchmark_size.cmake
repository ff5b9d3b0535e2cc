tolva_library(NAME testing_benchmark_size
  HDRS benchmark_size.h)
