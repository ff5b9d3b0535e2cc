# Finds the packaged libraries the project builds on (tools/install-deps
# installs them).
find_package(Threads REQUIRED)
find_package(absl REQUIRED)
find_package(Protobuf REQUIRED)
find_package(FlatBuffers REQUIRED CONFIG)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n data)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
# libcurl's headers only: platform/http loads the library when a transfer
# first needs it.
add_library(tolva_curl_headers INTERFACE)
target_include_directories(tolva_curl_headers INTERFACE ${CURL_INCLUDE_DIRS})
find_package(ZLIB REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(MARISA REQUIRED IMPORTED_TARGET marisa)
# OpenFst ships neither a pkg-config file nor a CMake package, and no static
# archive. Its fst/log.h defines LOG, VLOG and CHECK: only translation units
# that include none of our logging may include its headers.
find_library(TOLVA_FST_LIBRARY NAMES fst REQUIRED)
find_path(TOLVA_FST_INCLUDE_DIR NAMES fst/mapped-file.h REQUIRED)
add_library(tolva_openfst UNKNOWN IMPORTED GLOBAL)
set_target_properties(tolva_openfst PROPERTIES
  IMPORTED_LOCATION "${TOLVA_FST_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${TOLVA_FST_INCLUDE_DIR}")
# gperftools' CPU profiler, for registering threads with its profile
# handler. Only libprofiler: the process keeps the system allocator.
find_library(TOLVA_PROFILER_LIBRARY NAMES profiler REQUIRED)
find_path(TOLVA_PROFILER_INCLUDE_DIR NAMES gperftools/profiler.h REQUIRED)
add_library(tolva_profiler UNKNOWN IMPORTED GLOBAL)
set_target_properties(tolva_profiler PROPERTIES
  IMPORTED_LOCATION "${TOLVA_PROFILER_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${TOLVA_PROFILER_INCLUDE_DIR}")
# The n-gram extension, for its fst::BitmapIndex (rank over bit vectors).
find_library(TOLVA_FSTNGRAM_LIBRARY NAMES fstngram REQUIRED)
add_library(tolva_openfst_ngram UNKNOWN IMPORTED GLOBAL)
set_target_properties(tolva_openfst_ngram PROPERTIES
  IMPORTED_LOCATION "${TOLVA_FSTNGRAM_LIBRARY}"
  INTERFACE_LINK_LIBRARIES tolva_openfst)

# Points an imported shared library at the static archive beside it, when
# the package ships one.
function(tolva_link_static_archive target)
  get_target_property(_configs ${target} IMPORTED_CONFIGURATIONS)
  set(_properties IMPORTED_LOCATION)
  foreach(_config IN LISTS _configs)
    list(APPEND _properties IMPORTED_LOCATION_${_config})
  endforeach()
  foreach(_property IN LISTS _properties)
    get_target_property(_location ${target} ${_property})
    if(_location MATCHES "^(.*)\\.so(\\.[0-9.]+)?$")
      set(_archive "${CMAKE_MATCH_1}.a")
      if(EXISTS "${_archive}")
        set_target_properties(${target} PROPERTIES ${_property} "${_archive}")
      endif()
    endif()
  endforeach()
endfunction()
if(TOLVA_STATIC_DEPS)
  get_directory_property(_imported IMPORTED_TARGETS)
  foreach(_target IN LISTS _imported)
    if(_target MATCHES "^absl::" OR _target STREQUAL "protobuf::libprotobuf")
      get_target_property(_type ${_target} TYPE)
      if(_type MATCHES "^(SHARED|UNKNOWN)_LIBRARY$")
        tolva_link_static_archive(${_target})
      endif()
    endif()
  endforeach()
  foreach(_target PkgConfig::RE2 PkgConfig::MARISA PkgConfig::MINIZIP)
    get_target_property(_libraries ${_target} INTERFACE_LINK_LIBRARIES)
    set(_static "")
    foreach(_library IN LISTS _libraries)
      if(_library MATCHES "^(/.*)\\.so$")
        set(_archive "${CMAKE_MATCH_1}.a")
        if(EXISTS "${_archive}")
          set(_library "${_archive}")
        endif()
      endif()
      list(APPEND _static "${_library}")
    endforeach()
    set_target_properties(${_target} PROPERTIES INTERFACE_LINK_LIBRARIES "${_static}")
  endforeach()
  # The static minizip archive leaves its zlib calls to the program.
  set_property(TARGET PkgConfig::MINIZIP APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
endif()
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
