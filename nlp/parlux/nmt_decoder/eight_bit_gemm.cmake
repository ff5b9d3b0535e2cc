# The 8-bit matrix product of the legacy decoder on gemmlowp (header-only,
# libgemmlowp-dev). gemmlowp picks its kernels when compiled, and the build
# targets plain x86-64, where it has only its reference kernel: each path's
# file is compiled with its own instruction set, outside unity batches so its
# flags stay its own, and eight_bit_gemm.cc picks one by the running
# processor.
find_path(TOLVA_GEMMLOWP_INCLUDE_DIR gemmlowp/public/gemmlowp.h REQUIRED)
tolva_library(NAME nlp_parlux_nmt_decoder_eight_bit_gemm OWN_TARGET
  SRCS eight_bit_gemm.cc
       internal/eight_bit_gemm_portable.cc
       internal/eight_bit_gemm_sse4.cc
       internal/eight_bit_gemm_avx2.cc
  HDRS eight_bit_gemm.h internal/eight_bit_gemm_paths.h
  DEPS Threads::Threads
  PRIVATE_DEPS compat_absl_log)
target_include_directories(nlp_parlux_nmt_decoder_eight_bit_gemm SYSTEM PRIVATE
  ${TOLVA_GEMMLOWP_INCLUDE_DIR})
set_source_files_properties(internal/eight_bit_gemm_portable.cc
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
set_source_files_properties(internal/eight_bit_gemm_sse4.cc
  PROPERTIES COMPILE_OPTIONS "-msse4.1" SKIP_UNITY_BUILD_INCLUSION ON)
set_source_files_properties(internal/eight_bit_gemm_avx2.cc
  PROPERTIES COMPILE_OPTIONS "-mavx2" SKIP_UNITY_BUILD_INCLUSION ON)

tolva_test(NAME nlp_parlux_nmt_decoder_eight_bit_gemm_test
  SRCS eight_bit_gemm_test.cc
  DEPS nlp_parlux_nmt_decoder_eight_bit_gemm)

# Baseline: gemmlowp called directly, as the build compiles it.
tolva_benchmark(NAME nlp_parlux_nmt_decoder_eight_bit_gemm_benchmark
  SRCS eight_bit_gemm_benchmark.cc
  DEPS nlp_parlux_nmt_decoder_eight_bit_gemm
  INCLUDES ${TOLVA_GEMMLOWP_INCLUDE_DIR})
