tolva_library(NAME compat_tflite OWN_TARGET
  SRCS
    tensorflow/lite/allocation.cc
    tensorflow/lite/c/common.cc
    tensorflow/lite/core/api/error_reporter.cc
    tensorflow/lite/external_cpu_backend_context.cc
    tensorflow/lite/interpreter.cc
    tensorflow/lite/interpreter_builder.cc
    tensorflow/lite/kernels/binary_ops.cc
    tensorflow/lite/kernels/builtin_op_kernels.cc
    tensorflow/lite/kernels/conversion_ops.cc
    tensorflow/lite/kernels/cpu_backend_context.cc
    tensorflow/lite/kernels/internal/gemm.cc
    tensorflow/lite/kernels/internal/gemm_avx2.cc
    tensorflow/lite/kernels/internal/gemm_avx512.cc
    tensorflow/lite/kernels/internal/gemm_generic.cc
    tensorflow/lite/kernels/internal/kernel_helpers.cc
    tensorflow/lite/kernels/kernel_util.cc
    tensorflow/lite/kernels/layout_ops.cc
    tensorflow/lite/kernels/matmul_ops.cc
    tensorflow/lite/kernels/register.cc
    tensorflow/lite/kernels/shape_ops.cc
    tensorflow/lite/kernels/unary_ops.cc
    tensorflow/lite/model_builder.cc
    tensorflow/lite/mutable_op_resolver.cc
    tensorflow/lite/profiling/time.cc
  HDRS
    tensorflow/lite/allocation.h
    tensorflow/lite/c/builtin_op_data.h
    tensorflow/lite/c/common.h
    tensorflow/lite/core/api/error_reporter.h
    tensorflow/lite/core/api/op_resolver.h
    tensorflow/lite/core/api/profiler.h
    tensorflow/lite/external_cpu_backend_context.h
    tensorflow/lite/interpreter.h
    tensorflow/lite/interpreter_builder.h
    tensorflow/lite/interpreter_options.h
    tensorflow/lite/kernels/builtin_op_kernels.h
    tensorflow/lite/kernels/cpu_backend_context.h
    tensorflow/lite/kernels/internal/gemm.h
    tensorflow/lite/kernels/internal/kernel_helpers.h
    tensorflow/lite/kernels/kernel_util.h
    tensorflow/lite/kernels/register.h
    tensorflow/lite/model.h
    tensorflow/lite/model_builder.h
    tensorflow/lite/mutable_op_resolver.h
    tensorflow/lite/profiling/noop_profiler.h
    tensorflow/lite/profiling/profile_buffer.h
    tensorflow/lite/profiling/time.h
  DEPS compat_tflite_schema Threads::Threads
  PRIVATE_DEPS Eigen3::Eigen)
target_include_directories(compat_tflite PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# The build targets plain x86-64; the GEMM is compiled again for AVX2 with
# FMA and for AVX-512, and gemm.cc picks one by the running processor. These
# files stay out of unity batches so that their flags stay their own. GCC 12
# warns falsely inside its own AVX-512 intrinsics (_mm512_undefined_ps).
set(tflite_avx2_options "-mavx2;-mfma;-ffp-contract=fast")
set_source_files_properties(tensorflow/lite/kernels/internal/gemm_avx2.cc
  PROPERTIES COMPILE_OPTIONS "${tflite_avx2_options}" SKIP_UNITY_BUILD_INCLUSION ON)
set_source_files_properties(tensorflow/lite/kernels/internal/gemm_avx512.cc
  PROPERTIES COMPILE_OPTIONS
    "-mavx512f;-mavx512bw;-mavx512vl;-mavx512dq;-mavx2;-mfma;-ffp-contract=fast;-Wno-uninitialized;$<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>"
             SKIP_UNITY_BUILD_INCLUSION ON)
set_source_files_properties(tensorflow/lite/kernels/internal/gemm_generic.cc
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# A library of one file of matrix code built with the instruction-set flags
# `options`, outside unity batches so that the flags stay its own.
function(tflite_isa_library name source header options)
  tolva_library(NAME ${name} OWN_TARGET SRCS ${source} HDRS ${header}
    DEPS compat_tflite
    PRIVATE_DEPS Eigen3::Eigen)
  set_source_files_properties(${source}
    PROPERTIES COMPILE_OPTIONS "${options}" SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# The AVX-512 kernels compiled for AVX2, so that tests check their shapes on
# processors without AVX-512.
tflite_isa_library(compat_tflite_gemm_avx2_wide tensorflow/lite/kernels/internal/gemm_avx2_wide.cc
  tensorflow/lite/kernels/internal/gemm_avx2_wide.h "${tflite_avx2_options};-Wno-psabi")

tolva_test(NAME compat_tflite_test
  SRCS
    tensorflow/lite/c/common_test.cc
    tensorflow/lite/interpreter_test.cc
    tensorflow/lite/kernels/binary_ops_test.cc
    tensorflow/lite/kernels/conversion_ops_test.cc
    tensorflow/lite/kernels/layout_ops_test.cc
    tensorflow/lite/kernels/matmul_ops_test.cc
    tensorflow/lite/kernels/register_test.cc
    tensorflow/lite/kernels/shape_ops_test.cc
    tensorflow/lite/kernels/unary_ops_test.cc
    tensorflow/lite/model_builder_test.cc
    tensorflow/lite/public_format_test.cc
  DEPS compat_tflite compat_tflite_gemm_avx2_wide testing_tflite_model_writer
       testing_tflite_kernel_harness)

# OpenBLAS is a baseline of the benchmark only; nothing else links it.
if(TOLVA_BENCHMARKS)
  pkg_check_modules(OPENBLAS REQUIRED IMPORTED_TARGET GLOBAL openblas)
  tolva_benchmark(NAME compat_tflite_matmul_benchmark
    SRCS tensorflow/lite/kernels/matmul_benchmark.cc
    DEPS compat_tflite testing_tflite_kernel_harness testing_tflite_translation_graphs
         testing_decode_step_gemms PkgConfig::OPENBLAS Eigen3::Eigen)
  # Eigen compiled for AVX-512: the other baseline of the GEMM benchmark.
  tflite_isa_library(compat_tflite_eigen_avx512_gemm
    tensorflow/lite/kernels/internal/eigen_avx512_gemm.cc
    tensorflow/lite/kernels/internal/eigen_avx512_gemm.h
    "-mavx512f;-mavx512bw;-mavx512vl;-mavx512dq;-mavx2;-mfma;-Wno-uninitialized;-Wno-maybe-uninitialized")
  tolva_benchmark(NAME transformer_benchmark
    SRCS tensorflow/lite/kernels/transformer_benchmark.cc
    DEPS compat_tflite testing_transformer_benchmark_graphs)
  tolva_benchmark(NAME compat_tflite_gemm_benchmark
    SRCS tensorflow/lite/kernels/internal/gemm_benchmark.cc
    DEPS compat_tflite compat_tflite_eigen_avx512_gemm testing_tflite_kernel_harness
         PkgConfig::OPENBLAS)
endif()
