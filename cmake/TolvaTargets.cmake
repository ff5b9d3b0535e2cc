# Helpers that keep a folder's CMakeLists.txt to a few lines.
#
#   tolva_library(NAME util_status SRCS status.cc HDRS status.h DEPS absl::status)
#   tolva_library(NAME util_registration ... ALWAYSLINK)   # keeps static registrations
#   tolva_proto_library(NAME schemas_service_proto PROTOS service.proto DEPS ...)
#   tolva_test(NAME util_status_test SRCS status_test.cc DEPS util_status)
#   tolva_benchmark(NAME util_hash_benchmark SRCS hash_benchmark.cc DEPS util_hash)
#   tolva_binary(NAME tolva-app SRCS main.cc DEPS app)
#
# Include paths are the source root and the build root (for generated code),
# so every header is included by its path from the top of the tree.

set(TOLVA_COMMON_OPTIONS -Wall -Wno-sign-compare -Wno-unused-parameter)

function(_tolva_common target scope)
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  if(NOT scope STREQUAL "INTERFACE")
    target_compile_options(${target} PRIVATE ${TOLVA_COMMON_OPTIONS})
  endif()
endfunction()

function(tolva_library)
  cmake_parse_arguments(T "ALWAYSLINK" "NAME" "SRCS;HDRS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT T_SRCS)
    add_library(${T_NAME} INTERFACE ${T_HDRS})
    _tolva_common(${T_NAME} INTERFACE)
    target_link_libraries(${T_NAME} INTERFACE ${T_DEPS})
    return()
  endif()
  if(T_ALWAYSLINK)
    # The archive is linked whole, so that objects that only register
    # themselves at load time are not dropped by the linker.
    add_library(${T_NAME}_archive STATIC ${T_SRCS} ${T_HDRS})
    _tolva_common(${T_NAME}_archive PUBLIC)
    target_link_libraries(${T_NAME}_archive PUBLIC ${T_DEPS} PRIVATE ${T_PRIVATE_DEPS})
    add_library(${T_NAME} INTERFACE)
    target_link_libraries(${T_NAME} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${T_NAME}_archive>")
    return()
  endif()
  add_library(${T_NAME} STATIC ${T_SRCS} ${T_HDRS})
  _tolva_common(${T_NAME} PUBLIC)
  target_link_libraries(${T_NAME} PUBLIC ${T_DEPS} PRIVATE ${T_PRIVATE_DEPS})
endfunction()

# Compiles .proto files (paths relative to the current folder) with protoc.
# Imports are written from the top of the tree ("schemas/foo.proto") or, for
# protobuf's own, as "google/protobuf/any.proto".
function(tolva_proto_library)
  cmake_parse_arguments(T "" "NAME" "PROTOS;DEPS" ${ARGN})
  set(srcs)
  set(hdrs)
  foreach(proto IN LISTS T_PROTOS)
    get_filename_component(abs "${proto}" ABSOLUTE)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${abs}")
    string(REGEX REPLACE "\\.proto$" "" base "${rel}")
    set(cc "${PROJECT_BINARY_DIR}/${base}.pb.cc")
    set(h "${PROJECT_BINARY_DIR}/${base}.pb.h")
    add_custom_command(
      OUTPUT "${cc}" "${h}"
      COMMAND protobuf::protoc
              --cpp_out=${PROJECT_BINARY_DIR}
              -I${PROJECT_SOURCE_DIR}
              -I${Protobuf_INCLUDE_DIRS}
              "${abs}"
      DEPENDS "${abs}" protobuf::protoc
      COMMENT "protoc ${rel}"
      VERBATIM)
    list(APPEND srcs "${cc}")
    list(APPEND hdrs "${h}")
  endforeach()
  add_library(${T_NAME} STATIC ${srcs} ${hdrs})
  target_include_directories(${T_NAME} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${T_NAME} PUBLIC protobuf::libprotobuf ${T_DEPS})
endfunction()

function(tolva_test)
  if(NOT TOLVA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SRCS;DEPS;DATA" ${ARGN})
  add_executable(${T_NAME} ${T_SRCS})
  _tolva_common(${T_NAME} PRIVATE)
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} GTest::gmock GTest::gtest_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "TOLVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

function(tolva_benchmark)
  if(NOT TOLVA_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME" "SRCS;DEPS" ${ARGN})
  add_executable(${T_NAME} ${T_SRCS})
  _tolva_common(${T_NAME} PRIVATE)
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} benchmark::benchmark_main)
endfunction()

function(tolva_binary)
  cmake_parse_arguments(T "" "NAME" "SRCS;DEPS" ${ARGN})
  add_executable(${T_NAME} ${T_SRCS})
  _tolva_common(${T_NAME} PRIVATE)
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS})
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
