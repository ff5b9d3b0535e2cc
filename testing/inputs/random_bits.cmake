tolva_library(NAME testing_random_bits
  HDRS random_bits.h)
