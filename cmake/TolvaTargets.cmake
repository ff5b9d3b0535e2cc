# Helpers that keep a folder's CMakeLists.txt to a few lines.
#
#   tolva_library(NAME util_status SRCS status.cc HDRS status.h DEPS absl::status)
#   tolva_library(NAME util_registration ... ALWAYSLINK)   # keeps static registrations
#   tolva_proto_library(NAME schemas_service_proto PROTOS service.proto DEPS ...)
#   tolva_proto_library(NAME x_proto PROTOS x.proto ALWAYSLINK)  # extensions always register
#   tolva_proto_library(NAME x_proto PROTOS x.proto SPEED)  # fast form in a compact folder
#   tolva_flatbuffers_library(NAME x_fbs SCHEMAS x.fbs DEPS ...)   # flatc headers
#   tolva_library(NAME fst_user ... NO_PCH)   # macros that must precede headers
#   tolva_library(NAME x ... OWN_TARGET) # target settings of its own: not
#                                       # compiled with the folder's others
#   tolva_library(NAME x ... CXX_STANDARD 17)  # another language standard: an
#                                       # own target without precompiled headers
#   tolva_test(NAME util_status_test SRCS status_test.cc DEPS util_status)
#                                     # joins the folder's one test executable
#   tolva_benchmark(NAME util_hash_benchmark SRCS hash_benchmark.cc DEPS util_hash)
#   tolva_binary(NAME tolva-app SRCS main.cc DEPS app)
#
# Include paths are the source root and the build root (for generated code),
# so every header is included by its path from the top of the tree.

# What the build costs is watched with tools/build-cost. The choices below
# were measured with it (clean build and tests):
# - The tests of the folders under one top folder are one executable,
#   compiled in unity batches (building every test program took a fifth less
#   processor time than with one per folder: 701 against 846 and 888 CPU-s);
#   libraries are compiled in unity batches too.
# - Test code itself is not optimised: its compile time is mostly code
#   generation, and the libraries it tests keep their own optimisation.
# - The application shell, the SDK layer, the platform stand-ins and the
#   test helpers are glue around files, queues and HTTP: -O1 serves them and
#   compiles a fifth faster. Engine and support code keep -O2.
# - Precompiled headers (TOLVA_PCH) are on by default with clang, which
#   reads only what a compilation uses of one, and off with GCC 12, where
#   loading one (90 MB for the standard, Abseil and GoogleTest headers) costs
#   more processor time than parsing saves once sources are batched.
# - A new build folder compiles with clang (see the top CMakeLists.txt): on
#   the slowest unity batches clang 14 with precompiled headers takes under
#   half the processor time of GCC 12 (test code at -O0 a third), clang
#   without them about 0.6.
set(TOLVA_TEST_OPTIONS $<$<CONFIG:Release>:-O0>)
set(TOLVA_GLUE_FOLDERS app sdk platform testing)
set(TOLVA_GLUE_OPTIONS $<$<CONFIG:Release>:-O1>)
# - Message code generated for these folders is compact (protoc's code_size:
#   parsing, serialising, merging and sizing go through reflection, with the
#   same results): its largest sources compile in half the time, and with
#   the generated sources in unity batches all generated code in two thirds.
#   The engine's messages, which the package loader parses in bulk and
#   translations copy, keep the fast form, as do targets marked SPEED and
#   every file that declares a map field: protobuf 3.21's reflection writes a
#   map entry read without its value under a length that leaves the value
#   out, so the value's bytes land in the enclosing message.
#   Generated code stays at -O2: -O1 saved nothing measurable, its time
#   being mostly instruction selection and register allocation.
set(TOLVA_COMPACT_PROTO_FOLDERS file i18n/input net platform schemas security util)

# Fuzzing: with TOLVA_BUILD_FUZZERS (clang only, tools/fuzz configures it)
# every target is compiled with coverage feedback and the address and
# undefined-behaviour sanitizers, and tolva_fuzzer() makes libFuzzer programs.
# Without it the targets join one plain program that replays the committed
# corpora as tests.
option(TOLVA_BUILD_FUZZERS "Build libFuzzer targets (clang)" OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Clang 14 leaves sized deallocation off, which GCC turns on for C++14 on.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fsized-deallocation>)
endif()
if(TOLVA_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR
            "TOLVA_BUILD_FUZZERS needs clang (CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  if(NOT TOLVA_BUILD_TESTS)
    message(FATAL_ERROR "TOLVA_BUILD_FUZZERS needs TOLVA_BUILD_TESTS (the targets use testing/)")
  endif()
  # A sanitizer report must end the run, so that libFuzzer keeps the input.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=address,undefined)
endif()

# With TOLVA_SANITIZE (tools/sanitize configures it) everything is compiled
# with the address and undefined-behaviour sanitizers, and a report of
# undefined behaviour ends the process as the other sanitizers do. Engine
# code is optimised at -O1, which compiles faster than -O2 under the
# sanitizers and is the level they are usually run at.
option(TOLVA_SANITIZE "Compile with ASan and UBSan" OFF)
if(TOLVA_SANITIZE)
  if(TOLVA_BUILD_FUZZERS)
    message(FATAL_ERROR "TOLVA_SANITIZE and TOLVA_BUILD_FUZZERS are two builds")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=address,undefined)
  string(REPLACE "-O2" "-O1" CMAKE_C_FLAGS_RELEASE "${CMAKE_C_FLAGS_RELEASE}")
  string(REPLACE "-O2" "-O1" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
endif()

# -pthread everywhere: it defines _REENTRANT, and a precompiled header is
# only used by compilations whose predefined macros match its own.
set(TOLVA_COMMON_OPTIONS -Wall -Wno-sign-compare -Wno-unused-parameter -pthread)

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT TOLVA_BUILD_FUZZERS)
  set(_tolva_pch_default ON)
else()
  set(_tolva_pch_default OFF)
endif()
option(TOLVA_PCH "Compile with precompiled headers" ${_tolva_pch_default})
if(TOLVA_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Without its timestamp a precompiled header is the same file each time it
  # is built, which lets ccache hit the compilations that use it.
  list(APPEND TOLVA_COMMON_OPTIONS "SHELL:-Xclang -fno-pch-timestamp")
endif()
if(TOLVA_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  # ccache hashes the precompiled header itself; these let it ignore the
  # macros and file times it would otherwise refuse to cache with.
  # A shell script sets them: launching `cmake -E env` for each compilation
  # cost more processor time than a tenth of the compilations themselves.
  list(JOIN CMAKE_CXX_COMPILER_LAUNCHER "\" \"" _tolva_launcher)
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/tolva-ccache" CONTENT [[#!/bin/sh
CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_SLOPPINESS
exec "@_tolva_launcher@" "$@"
]] @ONLY)
  file(CHMOD "${PROJECT_BINARY_DIR}/tolva-ccache" PERMISSIONS OWNER_READ OWNER_WRITE
       OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${PROJECT_BINARY_DIR}/tolva-ccache")
endif()
option(TOLVA_UNITY "Compile in unity batches" ON)
# Needs TOLVA_UNITY: see the ALWAYSLINK libraries in tolva_library().
option(TOLVA_FOLDER_LIBRARIES "Compile the libraries of a folder as one" ON)
# A process per test case costs more than most cases (loading the shared
# libraries alone): by default each folder's executable is one CTest test.
# Turn this on to list and run every case on its own.
option(TOLVA_TEST_PER_CASE "One CTest test per test case" OFF)
# A test program per top folder rather than per folder (see tolva_test).
option(TOLVA_TEST_GROUPS "One test program per top folder" ON)
# Folders whose tests stay a program of their own: they count what start-up
# registrations or flags a program holds (file/base wants no file factory
# registered, while file/memfile's start-up module registers one), or share a
# test suite's name with tests of another folder under the same top folder.
set(TOLVA_OWN_TEST_PROGRAM_FOLDERS
  base/memory base/sync base/time base/flags base/logging base/context base/system base/init
  base/profiling compat/absl_log file/base/options file/base/streams file/base/interface
  file/base/formats i18n/cjk/ja/i18n_kenro/converter nlp/common nlp/components
  nlp/kestrin/base nlp/kestrin/mt nlp/pomar/components/common/mobile nlp/quend/utils
  nlp/pomar/components/dependencies/mobile nlp/pomar/components/reordering/sort/mobile
  nlp/pomar/components/segmentation/mobile translating/offline/dictionary)
set(TOLVA_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch")

# Two donor targets compile the shared headers once: cmake/pch/library.h
# for libraries (-fPIC) and cmake/pch/test.h for test executables (-fPIE).
# Every other target reuses them, so all must share compile options.
function(tolva_precompiled_headers)
  if(NOT TOLVA_PCH)
    return()
  endif()
  set(donor "${PROJECT_SOURCE_DIR}/cmake/pch/donor.cc")
  add_library(tolva_pch_library STATIC "${donor}")
  _tolva_common(tolva_pch_library PUBLIC)
  target_link_libraries(tolva_pch_library PRIVATE compat_absl_log absl::strings
    absl::status absl::statusor absl::synchronization protobuf::libprotobuf)
  target_precompile_headers(tolva_pch_library PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/library.h>")
  if(TOLVA_BUILD_TESTS)
    add_executable(tolva_pch_test "${donor}" "${PROJECT_SOURCE_DIR}/cmake/pch/main.cc")
    _tolva_common(tolva_pch_test PRIVATE)
    target_compile_options(tolva_pch_test PRIVATE ${TOLVA_TEST_OPTIONS})
    target_link_libraries(tolva_pch_test PRIVATE compat_absl_log absl::strings
      absl::status absl::statusor absl::synchronization protobuf::libprotobuf GTest::gmock
      GTest::gtest)
    target_precompile_headers(tolva_pch_test PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/test.h>")
  endif()
endfunction()

# Compiles in unity batches and, when asked, reuses a donor's precompiled
# header (pch = "" for none).
function(_tolva_speed_up target pch)
  if(TOLVA_PCH AND pch AND TARGET ${pch})
    target_precompile_headers(${target} REUSE_FROM ${pch})
    # Once the folder has set its source properties (a deferred call reads
    # variables when it runs: the name is written into it now).
    cmake_language(EVAL CODE
      "cmake_language(DEFER CALL _tolva_pch_skip_own_options [[${target}]])")
  endif()
  if(TOLVA_UNITY)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOLVA_UNITY_BATCH_SIZE})
  endif()
endfunction()

# A source with options of its own (an instruction set) cannot read a header
# precompiled without them.
function(_tolva_pch_skip_own_options target)
  get_target_property(srcs ${target} SOURCES)
  foreach(src IN LISTS srcs)
    get_source_file_property(options "${src}" COMPILE_OPTIONS)
    if(options)
      set_source_files_properties("${src}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

function(_tolva_common target scope)
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  if(NOT TOLVA_ABSL_HAS_LOG)
    # The precompiled headers hold our absl/log layer; every target must be
    # able to read the header text too.
    target_include_directories(${target} BEFORE ${scope} ${PROJECT_SOURCE_DIR}/compat/absl_log)
  endif()
  if(NOT scope STREQUAL "INTERFACE")
    target_compile_options(${target} PRIVATE ${TOLVA_COMMON_OPTIONS})
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REGEX REPLACE "/.*" "" top "${rel}")
    if(top IN_LIST TOLVA_GLUE_FOLDERS)
      target_compile_options(${target} PRIVATE ${TOLVA_GLUE_OPTIONS})
    endif()
  endif()
endfunction()

function(tolva_library)
  cmake_parse_arguments(T "ALWAYSLINK;NO_PCH;OWN_TARGET" "NAME;CXX_STANDARD" "SRCS;HDRS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(pch tolva_pch_library)
  if(T_CXX_STANDARD)
    # The precompiled headers are compiled for the tree's standard.
    set(T_NO_PCH TRUE)
  endif()
  if(T_NO_PCH)
    set(pch "")
  endif()
  if(NOT T_SRCS)
    add_library(${T_NAME} INTERFACE ${T_HDRS})
    _tolva_common(${T_NAME} INTERFACE)
    target_link_libraries(${T_NAME} INTERFACE ${T_DEPS})
    return()
  endif()
  if(TOLVA_FOLDER_LIBRARIES AND TOLVA_UNITY AND NOT T_ALWAYSLINK AND NOT T_NO_PCH AND NOT T_OWN_TARGET)
    # The name stays a target of its own, an interface to the folder's one
    # library, which compiles its sources with those of the folder's other
    # libraries.
    _tolva_folder_target_name(folder_lib _lib)
    add_library(${T_NAME} INTERFACE ${T_HDRS})
    target_link_libraries(${T_NAME} INTERFACE ${folder_lib})
    _tolva_absolute_paths(abs ${T_SRCS})
    set_property(DIRECTORY APPEND PROPERTY TOLVA_LIB_NAMES ${T_NAME})
    set_property(DIRECTORY APPEND PROPERTY TOLVA_LIB_SRCS ${abs})
    set_property(DIRECTORY APPEND PROPERTY TOLVA_LIB_DEPS ${T_DEPS})
    set_property(DIRECTORY APPEND PROPERTY TOLVA_LIB_PRIVATE_DEPS ${T_PRIVATE_DEPS})
    get_property(deferred DIRECTORY PROPERTY TOLVA_LIB_DEFERRED)
    if(NOT deferred)
      set_property(DIRECTORY PROPERTY TOLVA_LIB_DEFERRED TRUE)
      cmake_language(DEFER CALL _tolva_folder_library)
    endif()
    return()
  endif()
  if(T_ALWAYSLINK)
    # Objects that only register themselves at load time must not be dropped
    # by the linker. With unity batches the library is one object, holding an
    # anchor symbol that every consumer's link asks for; a whole archive
    # would be named twice, and so defined twice, where static libraries
    # depend on each other in a cycle, as a folder's one library can.
    add_library(${T_NAME}_archive STATIC ${T_SRCS} ${T_HDRS})
    _tolva_common(${T_NAME}_archive PUBLIC)
    target_link_libraries(${T_NAME}_archive PUBLIC ${T_DEPS} PRIVATE ${T_PRIVATE_DEPS})
    _tolva_speed_up(${T_NAME}_archive "${pch}")
    add_library(${T_NAME} INTERFACE)
    if(TOLVA_UNITY)
      set(anchor "tolva_link_anchor_${T_NAME}")
      set(anchor_src "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_link_anchor.cc")
      file(CONFIGURE OUTPUT "${anchor_src}" CONTENT
           "// Generated: consumers' links ask for this symbol, so that the\n// library's one object is linked.\nextern \"C\" {\nextern const char ${anchor};\nconst char ${anchor} = 0;\n}\n")
      target_sources(${T_NAME}_archive PRIVATE "${anchor_src}")
      set_target_properties(${T_NAME}_archive PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
      target_link_libraries(${T_NAME} INTERFACE ${T_NAME}_archive)
      target_link_options(${T_NAME} INTERFACE "LINKER:--undefined=${anchor}")
    else()
      target_link_libraries(${T_NAME} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${T_NAME}_archive>")
    endif()
    _tolva_cxx_standard(${T_NAME}_archive "${T_CXX_STANDARD}")
    return()
  endif()
  add_library(${T_NAME} STATIC ${T_SRCS} ${T_HDRS})
  _tolva_common(${T_NAME} PUBLIC)
  target_link_libraries(${T_NAME} PUBLIC ${T_DEPS} PRIVATE ${T_PRIVATE_DEPS})
  _tolva_speed_up(${T_NAME} "${pch}")
  _tolva_cxx_standard(${T_NAME} "${T_CXX_STANDARD}")
endfunction()

# A target compiled for another language standard than the tree's (such as
# C++17 for headers that C++20 no longer compiles); "" leaves it alone.
function(_tolva_cxx_standard target standard)
  if(standard)
    set_target_properties(${target} PROPERTIES CXX_STANDARD ${standard})
  endif()
endfunction()

# The name of a target the current folder makes once:
# <folder path with _><suffix>.
function(_tolva_folder_target_name out suffix)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" name "${rel}")
  set(${out} "${name}${suffix}" PARENT_SCOPE)
endfunction()

# The paths given, relative to the current source folder, made absolute.
function(_tolva_absolute_paths out)
  set(abs)
  foreach(src IN LISTS ARGN)
    get_filename_component(path "${src}" ABSOLUTE)
    list(APPEND abs "${path}")
  endforeach()
  set(${out} ${abs} PARENT_SCOPE)
endfunction()

# At the end of a folder's CMake code: its one library, from the sources of
# every tolva_library() of the folder. Links of the folder's libraries to
# each other are dropped: they are one archive now.
function(_tolva_folder_library)
  _tolva_folder_target_name(name _lib)
  get_property(names DIRECTORY PROPERTY TOLVA_LIB_NAMES)
  get_property(srcs DIRECTORY PROPERTY TOLVA_LIB_SRCS)
  get_property(deps DIRECTORY PROPERTY TOLVA_LIB_DEPS)
  get_property(private_deps DIRECTORY PROPERTY TOLVA_LIB_PRIVATE_DEPS)
  list(REMOVE_DUPLICATES deps)
  list(REMOVE_DUPLICATES private_deps)
  list(REMOVE_ITEM deps ${names})
  list(REMOVE_ITEM private_deps ${names} ${deps})
  add_library(${name} STATIC ${srcs})
  _tolva_common(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${deps} PRIVATE ${private_deps})
  _tolva_speed_up(${name} tolva_pch_library)
endfunction()

# Compiles .proto files (paths relative to the current folder) with protoc.
# Imports are written from the top of the tree ("schemas/foo.proto") or, for
# protobuf's own, as "google/protobuf/any.proto".
function(tolva_proto_library)
  cmake_parse_arguments(T "ALWAYSLINK;SPEED" "NAME" "PROTOS;DEPS" ${ARGN})
  set(srcs)
  set(hdrs)
  set(compact_folder OFF)
  if(NOT T_SPEED)
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    foreach(compact IN LISTS TOLVA_COMPACT_PROTO_FOLDERS)
      if(folder STREQUAL compact OR folder MATCHES "^${compact}/")
        set(compact_folder ON)
      endif()
    endforeach()
  endif()
  foreach(proto IN LISTS T_PROTOS)
    get_filename_component(abs "${proto}" ABSOLUTE)
    set(cpp_out "${PROJECT_BINARY_DIR}")
    if(compact_folder)
      # A map field keeps its file in the fast form (see above); a changed
      # file is looked at again.
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${abs}")
      file(READ "${abs}" proto_text)
      if(NOT proto_text MATCHES "(^|[ \t\n])map[ \t]*<")
        set(cpp_out "code_size:${PROJECT_BINARY_DIR}")
      endif()
    endif()
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${abs}")
    string(REGEX REPLACE "\\.proto$" "" base "${rel}")
    set(cc "${PROJECT_BINARY_DIR}/${base}.pb.cc")
    set(h "${PROJECT_BINARY_DIR}/${base}.pb.h")
    add_custom_command(
      OUTPUT "${cc}" "${h}"
      COMMAND protobuf::protoc
              --cpp_out=${cpp_out}
              -I${PROJECT_SOURCE_DIR}
              -I${Protobuf_INCLUDE_DIRS}
              "${abs}"
      DEPENDS "${abs}" protobuf::protoc
      COMMENT "protoc ${rel}"
      VERBATIM)
    list(APPEND srcs "${cc}")
    list(APPEND hdrs "${h}")
  endforeach()
  set(lib ${T_NAME})
  if(T_ALWAYSLINK)
    # Extensions register when their object is loaded: a program that links
    # the target gets every object, even one it names no symbol of.
    set(lib ${T_NAME}_archive)
  endif()
  add_library(${lib} STATIC ${srcs} ${hdrs})
  _tolva_common(${lib} PUBLIC)
  target_link_libraries(${lib} PUBLIC protobuf::libprotobuf ${T_DEPS})
  _tolva_speed_up(${lib} tolva_pch_library)
  if(TOLVA_UNITY)
    # Every source protoc writes declares the file-level arrays `schemas`
    # and `file_default_instances`: in a batch each source's pair gets a
    # name of its own. The protobuf header that has a member of the first
    # name is read before the renaming.
    set_target_properties(${lib} PROPERTIES
      UNITY_BUILD_UNIQUE_ID TOLVA_UNITY_ID
      UNITY_BUILD_CODE_BEFORE_INCLUDE [[#include "google/protobuf/generated_message_reflection.h"
#define TOLVA_PB_NAME3(name, id) name##_##id
#define TOLVA_PB_NAME2(name, id) TOLVA_PB_NAME3(name, id)
#define schemas TOLVA_PB_NAME2(schemas, TOLVA_UNITY_ID)
#define file_default_instances TOLVA_PB_NAME2(file_default_instances, TOLVA_UNITY_ID)]]
      UNITY_BUILD_CODE_AFTER_INCLUDE [[#undef schemas
#undef file_default_instances]])
  endif()
  if(T_ALWAYSLINK)
    add_library(${T_NAME} INTERFACE)
    target_link_libraries(${T_NAME} INTERFACE
                          "$<LINK_LIBRARY:WHOLE_ARCHIVE,${T_NAME}_archive>")
  endif()
endfunction()

# Compiles FlatBuffers schemas (paths relative to the current folder) with
# flatc into <name>_generated.h beside their path in the build tree. ROOT
# (default: the top of the tree) is the folder that include paths start from:
# its build-tree twin is put on the include path. Includes between schemas
# are written from the top of the tree.
#   tolva_flatbuffers_library(NAME compat_tflite_schema
#     SCHEMAS tensorflow/lite/schema/schema.fbs ROOT ${CMAKE_CURRENT_SOURCE_DIR})
function(tolva_flatbuffers_library)
  cmake_parse_arguments(T "" "NAME;ROOT" "SCHEMAS;DEPS" ${ARGN})
  if(NOT T_ROOT)
    set(T_ROOT "${PROJECT_SOURCE_DIR}")
  endif()
  file(RELATIVE_PATH root_rel "${PROJECT_SOURCE_DIR}" "${T_ROOT}")
  set(root_bin "${PROJECT_BINARY_DIR}/${root_rel}")
  set(hdrs)
  foreach(schema IN LISTS T_SCHEMAS)
    get_filename_component(abs "${schema}" ABSOLUTE)
    file(RELATIVE_PATH rel "${T_ROOT}" "${abs}")
    get_filename_component(rel_dir "${rel}" DIRECTORY)
    get_filename_component(stem "${rel}" NAME_WE)
    set(h "${root_bin}/${rel_dir}/${stem}_generated.h")
    add_custom_command(
      OUTPUT "${h}"
      COMMAND flatbuffers::flatc --cpp -o "${root_bin}/${rel_dir}"
              -I "${PROJECT_SOURCE_DIR}" "${abs}"
      DEPENDS "${abs}" flatbuffers::flatc
      COMMENT "flatc ${rel}"
      VERBATIM)
    list(APPEND hdrs "${h}")
  endforeach()
  add_custom_target(${T_NAME}_gen DEPENDS ${hdrs})
  # Targets that link the library are built after the headers exist.
  add_library(${T_NAME} INTERFACE ${hdrs})
  add_dependencies(${T_NAME} ${T_NAME}_gen)
  _tolva_common(${T_NAME} INTERFACE)
  target_include_directories(${T_NAME} INTERFACE "${root_bin}")
  target_link_libraries(${T_NAME} INTERFACE flatbuffers::flatbuffers ${T_DEPS})
endfunction()

# Tests of one folder (its CMakeLists.txt and *.cmake fragments) are one
# CTest test, <folder path with _>_test. The tests of all folders under one
# top folder build into one executable, <top folder>_tests (such as
# build/util/util_tests), compiled in unity batches: one link instead of one
# per folder, and fewer, fuller batches. Each folder's CTest test runs that
# program with TOLVA_TEST_FOLDER set, so that only the folder's own tests run
# (testing/fixtures/folder_test_main.cc), from the folder's build directory as before,
# and the test <top folder>_tests_folders checks that every test of the
# program belongs to one of its folders. With TOLVA_TEST_GROUPS off (or
# TOLVA_TEST_PER_CASE on) each folder's tests are an executable of their own,
# <folder path with _>_test. NAME only documents the group of sources.
#   DEFINES   compile definitions for these sources only
#   BUILD_AFTER targets the executable needs built first (a program it runs)
#   CXX_STANDARD another language standard: the sources build into an
#             executable of their own, named NAME
#   ENABLE_EXPORTS the executable exports its symbols (for dlsym)
function(tolva_test)
  if(NOT TOLVA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "ENABLE_EXPORTS" "NAME;TIMEOUT;CXX_STANDARD" "SRCS;DEPS;DATA;DEFINES;BUILD_AFTER" ${ARGN})
  _tolva_absolute_paths(abs ${T_SRCS})
  if(T_DEFINES)
    # Also where the top folder's program is made: source properties belong
    # to a directory.
    _tolva_test_group(top top_dir)
    set_source_files_properties(${abs} DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" "${top_dir}"
                                PROPERTIES COMPILE_DEFINITIONS "${T_DEFINES}")
  endif()
  if(T_CXX_STANDARD)
    if(NOT T_TIMEOUT)
      set(T_TIMEOUT 300)
    endif()
    _tolva_test_executable(${T_NAME} "" ${T_TIMEOUT} "${abs}" "${T_DEPS}" "${T_BUILD_AFTER}")
    _tolva_cxx_standard(${T_NAME} ${T_CXX_STANDARD})
    if(T_ENABLE_EXPORTS)
      set_target_properties(${T_NAME} PROPERTIES ENABLE_EXPORTS ON)
    endif()
    return()
  endif()
  # ENABLE_EXPORTS: the folder's test program exports its symbols, so that
  # dlsym(RTLD_DEFAULT, ...) finds what its tests define.
  if(T_ENABLE_EXPORTS)
    set_property(DIRECTORY PROPERTY TOLVA_TEST_ENABLE_EXPORTS TRUE)
  endif()
  set_property(DIRECTORY APPEND PROPERTY TOLVA_TEST_SRCS ${abs})
  set_property(DIRECTORY APPEND PROPERTY TOLVA_TEST_DEPS ${T_DEPS})
  set_property(DIRECTORY APPEND PROPERTY TOLVA_TEST_BUILD_AFTER ${T_BUILD_AFTER})
  if(T_TIMEOUT)
    set_property(DIRECTORY APPEND PROPERTY TOLVA_TEST_TIMEOUTS ${T_TIMEOUT})
  endif()
  get_property(deferred DIRECTORY PROPERTY TOLVA_TEST_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY TOLVA_TEST_DEFERRED TRUE)
    cmake_language(DEFER CALL _tolva_folder_test)
  endif()
endfunction()

# The name of the current folder's test executable.
function(tolva_folder_test_name out)
  _tolva_folder_target_name(name _test)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(_tolva_folder_test)
  get_property(srcs DIRECTORY PROPERTY TOLVA_TEST_SRCS)
  get_property(deps DIRECTORY PROPERTY TOLVA_TEST_DEPS)
  get_property(after DIRECTORY PROPERTY TOLVA_TEST_BUILD_AFTER)
  get_property(timeouts DIRECTORY PROPERTY TOLVA_TEST_TIMEOUTS)
  tolva_folder_test_name(name)
  list(REMOVE_DUPLICATES deps)
  set(timeout 300)
  foreach(t IN LISTS timeouts)
    if(t GREATER timeout)
      set(timeout ${t})
    endif()
  endforeach()
  get_property(exports DIRECTORY PROPERTY TOLVA_TEST_ENABLE_EXPORTS)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT TOLVA_TEST_GROUPS OR TOLVA_TEST_PER_CASE OR rel IN_LIST TOLVA_OWN_TEST_PROGRAM_FOLDERS)
    _tolva_test_executable(${name} tolva_pch_test ${timeout} "${srcs}" "${deps}" "${after}")
    if(exports)
      set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
    endif()
    return()
  endif()
  _tolva_test_group(top top_dir)
  set(program ${top}_tests)
  set(prefix TOLVA_TEST_GROUP_${top})
  get_property(folders GLOBAL PROPERTY ${prefix}_FOLDERS)
  # Folders below this one have added their tests already (a folder's calls
  # are deferred to its end): their tests are theirs, not this folder's.
  set(below ${folders})
  list(FILTER below INCLUDE REGEX "^${rel}/")
  list(JOIN below ":" below)
  if(NOT folders)
    # Once every folder below the top one has added its tests (a deferred
    # call reads variables when it runs: the name is written into it now).
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${top_dir}]] CALL _tolva_test_group_soon [[${top}]])")
  endif()
  set_property(GLOBAL APPEND PROPERTY ${prefix}_FOLDERS ${rel})
  set_property(GLOBAL APPEND PROPERTY ${prefix}_SRCS ${srcs})
  set_property(GLOBAL APPEND PROPERTY ${prefix}_DEPS ${deps})
  set_property(GLOBAL APPEND PROPERTY ${prefix}_BUILD_AFTER ${after})
  if(exports)
    set_property(GLOBAL PROPERTY ${prefix}_ENABLE_EXPORTS TRUE)
  endif()
  # The whole folder runs in one process; its cases share the time.
  math(EXPR timeout "${timeout} * 4")
  add_test(NAME ${name} COMMAND $<TARGET_FILE:${program}>
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout}
    ENVIRONMENT "TOLVA_SOURCE_DIR=${PROJECT_SOURCE_DIR};TOLVA_TEST_FOLDER=${rel};TOLVA_TEST_FOLDERS_BELOW=${below}")
endfunction()

# The top folder of the current one (its first path component) and its path.
function(_tolva_test_group out_top out_dir)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REGEX REPLACE "/.*" "" top "${rel}")
  set(${out_top} ${top} PARENT_SCOPE)
  set(${out_dir} "${PROJECT_SOURCE_DIR}/${top}" PARENT_SCOPE)
endfunction()

# At the end of the top folder, after the calls deferred before it (the top
# folder's own tests).
function(_tolva_test_group_soon top)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _tolva_test_group_program [[${top}]])")
endfunction()

# The one test program of the folders under `top`.
function(_tolva_test_group_program top)
  set(prefix TOLVA_TEST_GROUP_${top})
  set(program ${top}_tests)
  get_property(folders GLOBAL PROPERTY ${prefix}_FOLDERS)
  get_property(after GLOBAL PROPERTY ${prefix}_BUILD_AFTER)
  get_property(exports GLOBAL PROPERTY ${prefix}_ENABLE_EXPORTS)
  _tolva_collected_program(${program} ${prefix} tolva_pch_test GTest::gmock GTest::gtest
                           testing_folder_test_main)
  if(after)
    add_dependencies(${program} ${after})
  endif()
  if(exports)
    set_target_properties(${program} PROPERTIES ENABLE_EXPORTS ON)
  endif()
  list(JOIN folders ":" folder_list)
  add_test(NAME ${program}_folders COMMAND ${program})
  set_tests_properties(${program}_folders PROPERTIES TIMEOUT 60
    ENVIRONMENT "TOLVA_SOURCE_DIR=${PROJECT_SOURCE_DIR};TOLVA_TEST_FOLDERS=${folder_list}")
endfunction()

# One test executable and its CTest tests.
function(_tolva_test_executable name pch timeout srcs deps after)
  add_executable(${name} ${srcs})
  _tolva_common(${name} PRIVATE)
  target_compile_options(${name} PRIVATE ${TOLVA_TEST_OPTIONS})
  target_link_libraries(${name} PRIVATE ${deps} GTest::gmock GTest::gtest_main)
  if(after)
    add_dependencies(${name} ${after})
  endif()
  _tolva_speed_up(${name} "${pch}")
  if(TOLVA_TEST_PER_CASE)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${timeout}
                 ENVIRONMENT "TOLVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  else()
    # The whole folder runs in one process; its cases share the time.
    math(EXPR timeout "${timeout} * 4")
    add_test(NAME ${name} COMMAND ${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout}
      ENVIRONMENT "TOLVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# Benchmarks. With TOLVA_BUILD_BENCHMARKS each is a program of its own,
# optimised as its figures need. The build that tools/test makes has them
# off: there nobody runs them, and as programs of their own they cost a tenth
# of that build. So that a benchmark cannot rot unnoticed, every one then
# joins one program, tolva_benchmark_check, compiled in unity batches like
# the tests, and the test of that name runs each benchmark once.
#   INCLUDES  include folders of its own (system headers, warnings off)
#   CXX_STANDARD another language standard: a program of its own in either
#             build, which the check build runs once as a test of its name
function(tolva_benchmark)
  cmake_parse_arguments(T "" "NAME;CXX_STANDARD" "SRCS;DEPS;INCLUDES" ${ARGN})
  if(NOT TOLVA_BENCHMARKS)
    return()
  endif()
  if(TOLVA_BUILD_BENCHMARKS OR T_CXX_STANDARD)
    add_executable(${T_NAME} ${T_SRCS})
    _tolva_common(${T_NAME} PRIVATE)
    target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} benchmark::benchmark_main)
    if(T_INCLUDES)
      target_include_directories(${T_NAME} SYSTEM PRIVATE ${T_INCLUDES})
    endif()
    _tolva_cxx_standard(${T_NAME} "${T_CXX_STANDARD}")
    if(NOT TOLVA_BUILD_BENCHMARKS)
      add_test(NAME ${T_NAME} COMMAND ${T_NAME} --benchmark_min_time=0)
      set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 600
        ENVIRONMENT "TOLVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    endif()
    return()
  endif()
  get_property(listed GLOBAL PROPERTY TOLVA_BENCHMARK_CHECK_SRCS)
  if(NOT listed)
    cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _tolva_benchmark_check)
  endif()
  _tolva_absolute_paths(abs ${T_SRCS})
  set_property(GLOBAL APPEND PROPERTY TOLVA_BENCHMARK_CHECK_SRCS ${abs})
  set_property(GLOBAL APPEND PROPERTY TOLVA_BENCHMARK_CHECK_DEPS ${T_DEPS})
  set_property(GLOBAL APPEND PROPERTY TOLVA_BENCHMARK_CHECK_INCLUDES ${T_INCLUDES})
endfunction()

# At the end of the top folder: the one program of every benchmark, and the
# test that runs each of them for a single iteration (its figures mean
# nothing; that it builds, starts and runs does).
function(_tolva_benchmark_check)
  get_property(srcs GLOBAL PROPERTY TOLVA_BENCHMARK_CHECK_SRCS)
  get_property(deps GLOBAL PROPERTY TOLVA_BENCHMARK_CHECK_DEPS)
  get_property(includes GLOBAL PROPERTY TOLVA_BENCHMARK_CHECK_INCLUDES)
  list(REMOVE_DUPLICATES deps)
  add_executable(tolva_benchmark_check ${srcs})
  _tolva_common(tolva_benchmark_check PRIVATE)
  target_link_libraries(tolva_benchmark_check PRIVATE ${deps} benchmark::benchmark_main)
  if(includes)
    list(REMOVE_DUPLICATES includes)
    target_include_directories(tolva_benchmark_check SYSTEM PRIVATE ${includes})
  endif()
  # Its figures are never read, so it is compiled as cheaply as glue code,
  # with the libraries' precompiled header (position-independent like them).
  target_compile_options(tolva_benchmark_check PRIVATE ${TOLVA_GLUE_OPTIONS})
  if(TOLVA_PCH)
    target_compile_options(tolva_benchmark_check PRIVATE -fPIC)
  endif()
  _tolva_speed_up(tolva_benchmark_check tolva_pch_library)
  if(NOT TOLVA_SANITIZE)
    add_test(NAME tolva_benchmark_check
      COMMAND tolva_benchmark_check --benchmark_min_time=0)
    set_tests_properties(tolva_benchmark_check PROPERTIES TIMEOUT 600
      ENVIRONMENT "TOLVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    return()
  endif()
  # Under the sanitizers the program runs many times slower (allocation-heavy
  # set-ups most of all, which testing/inputs/benchmark_size.h shrinks there):
  # its benchmarks run in shards, in parallel, each with a timeout of its own
  # and enough of them that each stays well inside it on a slow machine.
  set(shards 16)
  math(EXPR last "${shards} - 1")
  foreach(k RANGE ${last})
    add_test(NAME tolva_benchmark_check_${k}
      COMMAND ${PROJECT_SOURCE_DIR}/tools/run-benchmark-shard
              $<TARGET_FILE:tolva_benchmark_check> ${k} ${shards})
    set_tests_properties(tolva_benchmark_check_${k} PROPERTIES TIMEOUT 1800
      ENVIRONMENT "TOLVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endforeach()
endfunction()

# One fuzz target: SRCS define its entry point with TOLVA_FUZZ_TARGET(NAME)
# (testing/fuzz/fuzz_support.h). The seed corpus is fuzz/corpus/<NAME>/
# beside the sources, the dictionary <NAME>.dict when present.
#   tolva_fuzzer(NAME zip_extractor_fuzzer SRCS zip_extractor_fuzzer.cc DEPS file_zip)
# With TOLVA_BUILD_FUZZERS the target is a libFuzzer program (tools/fuzz runs
# it). Otherwise every target joins one plain program, tolva_fuzz_replay,
# compiled in unity batches like the tests, and the test <NAME>_corpus
# replays the corpus through it, so that a fixed crash stays fixed.
function(tolva_fuzzer)
  # The targets link testing/ helpers, which exist only with the tests.
  if(NOT TOLVA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME" "SRCS;DEPS" ${ARGN})
  set(corpus "${CMAKE_CURRENT_SOURCE_DIR}/corpus/${T_NAME}")
  if(NOT IS_DIRECTORY "${corpus}")
    message(FATAL_ERROR "fuzz target ${T_NAME} has no seed corpus ${corpus}")
  endif()
  get_property(listed GLOBAL PROPERTY TOLVA_FUZZERS)
  if(NOT listed)
    cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _tolva_fuzzers_done)
  endif()
  set_property(GLOBAL APPEND PROPERTY TOLVA_FUZZERS "${T_NAME}=${CMAKE_CURRENT_SOURCE_DIR}")
  if(TOLVA_BUILD_FUZZERS)
    add_executable(${T_NAME} ${T_SRCS})
    _tolva_common(${T_NAME} PRIVATE)
    target_compile_definitions(${T_NAME} PRIVATE TOLVA_FUZZ_ENGINE)
    target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} testing_fuzz)
    target_link_options(${T_NAME} PRIVATE -fsanitize=fuzzer)
    return()
  endif()
  _tolva_absolute_paths(abs ${T_SRCS})
  set_property(GLOBAL APPEND PROPERTY TOLVA_FUZZ_REPLAY_SRCS ${abs})
  set_property(GLOBAL APPEND PROPERTY TOLVA_FUZZ_REPLAY_DEPS ${T_DEPS})
  add_test(NAME ${T_NAME}_corpus COMMAND tolva_fuzz_replay ${T_NAME} "${corpus}")
  set_tests_properties(${T_NAME}_corpus PROPERTIES TIMEOUT 120 LABELS fuzz_corpus)
endfunction()

# Seed writers of the fuzz targets of this folder: SRCS register writers
# with TOLVA_FUZZ_SEEDS (testing/fuzz/seed_support.h), DEPS are what they
# use. Every writer joins one program, tolva_fuzz_seeds, which
# `tools/fuzz seeds` runs to rewrite the seed_* inputs of the corpora.
#   tolva_fuzz_seeds(SRCS zip_seeds.cc DEPS testing_zip_writer)
# Without the tests nothing reads what is collected here.
function(tolva_fuzz_seeds)
  cmake_parse_arguments(T "" "" "SRCS;DEPS" ${ARGN})
  _tolva_absolute_paths(abs ${T_SRCS})
  set_property(GLOBAL APPEND PROPERTY TOLVA_FUZZ_SEED_SRCS ${abs})
  set_property(GLOBAL APPEND PROPERTY TOLVA_FUZZ_SEED_DEPS ${T_DEPS})
endfunction()

# At the end of the top folder: build/fuzzers.txt, one "<target>=<source
# folder>" line per fuzz target, which tools/fuzz reads; the seed program of
# all seed writers; and without the fuzz engine the replay program of all
# targets.
function(_tolva_fuzzers_done)
  get_property(listed GLOBAL PROPERTY TOLVA_FUZZERS)
  list(SORT listed)
  list(JOIN listed "\n" text)
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/fuzzers.txt" CONTENT "${text}\n" @ONLY)
  _tolva_collected_program(tolva_fuzz_seeds TOLVA_FUZZ_SEED "" testing_fuzz_seeds
                           testing_fuzz_seeds_main)
  # Where `tools/fuzz seeds` runs it.
  set_target_properties(tolva_fuzz_seeds PROPERTIES EXCLUDE_FROM_ALL TRUE
                        RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/testing/fuzz")
  if(TOLVA_BUILD_FUZZERS)
    return()
  endif()
  _tolva_collected_program(tolva_fuzz_replay TOLVA_FUZZ_REPLAY "" testing_fuzz
                           testing_fuzz_replay_main)
endfunction()

# A program of the sources and libraries collected in the global properties
# <PREFIX>_SRCS and <PREFIX>_DEPS, linking the libraries after the
# precompiled-header donor (pch, "" for none) as well. It is test code:
# compiled as cheaply as the tests.
function(_tolva_collected_program name prefix pch)
  get_property(srcs GLOBAL PROPERTY ${prefix}_SRCS)
  get_property(deps GLOBAL PROPERTY ${prefix}_DEPS)
  list(REMOVE_DUPLICATES deps)
  add_executable(${name} ${srcs})
  _tolva_common(${name} PRIVATE)
  target_compile_options(${name} PRIVATE ${TOLVA_TEST_OPTIONS})
  target_link_libraries(${name} PRIVATE ${deps} ${ARGN})
  _tolva_speed_up(${name} "${pch}")
endfunction()

function(tolva_binary)
  cmake_parse_arguments(T "" "NAME" "SRCS;DEPS" ${ARGN})
  add_executable(${T_NAME} ${T_SRCS})
  _tolva_common(${T_NAME} PRIVATE)
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS})
  target_link_options(${T_NAME} PRIVATE ${TOLVA_PROGRAM_LINK_OPTIONS})
  if("-fuse-ld=bfd" IN_LIST TOLVA_PROGRAM_LINK_OPTIONS)
    set_target_properties(${T_NAME} PROPERTIES TOLVA_GNU_LD ON)
  endif()
endfunction()

# A folder's CMakeLists.txt calls tolva_folder(): it includes the folder's
# *.cmake files (one per library, so that libraries of one folder are added
# independently) and adds every subfolder that has a CMakeLists.txt.
macro(tolva_folder)
  file(GLOB _tolva_fragments CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cmake")
  list(SORT _tolva_fragments)
  foreach(_tolva_fragment IN LISTS _tolva_fragments)
    include(${_tolva_fragment})
  endforeach()
  file(GLOB _tolva_children LIST_DIRECTORIES true CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  list(SORT _tolva_children)
  foreach(_tolva_child IN LISTS _tolva_children)
    get_filename_component(_tolva_child_dir "${_tolva_child}" DIRECTORY)
    add_subdirectory(${_tolva_child_dir})
  endforeach()
endmacro()
