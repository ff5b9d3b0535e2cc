tolva_library(NAME testing_noise_bytes HDRS noise_bytes.h)
