# Finds the packaged libraries the project builds on (tools/install-deps
# installs them).
find_package(Threads REQUIRED)
find_package(absl REQUIRED)
find_package(Protobuf REQUIRED)
find_package(FlatBuffers REQUIRED CONFIG)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n data)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(MARISA REQUIRED IMPORTED_TARGET marisa)
# Found here, so that the target is seen everywhere (benchmark baselines
# included, which tolva_benchmark_check links at the top of the tree).
find_package(Eigen3 3.3 REQUIRED NO_MODULE)

if(TOLVA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(TOLVA_BENCHMARKS)
  find_package(benchmark REQUIRED)
  # Baseline of the URI benchmarks.
  pkg_check_modules(URIPARSER REQUIRED IMPORTED_TARGET liburiparser)
endif()

# The packaged Abseil may lack absl/log; then our own layer stands in for it.
include(CheckIncludeFileCXX)
get_target_property(_absl_inc absl::base INTERFACE_INCLUDE_DIRECTORIES)
if(EXISTS "${_absl_inc}/absl/log/log.h")
  set(TOLVA_ABSL_HAS_LOG ON)
else()
  set(TOLVA_ABSL_HAS_LOG OFF)
endif()
