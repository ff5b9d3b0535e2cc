# Build stamps, fixed when the build is configured.
tolva_library(NAME base_build_data OWN_TARGET
  SRCS build_data.cc
  HDRS build_data.h)
# Both forms of the time stamp name the same second: the text is made from
# the seconds through SOURCE_DATE_EPOCH, which string(TIMESTAMP) honours.
string(TIMESTAMP _tolva_build_timestamp_seconds "%s" UTC)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP _tolva_build_timestamp "%Y-%m-%d %H:%M:%S UTC" UTC)
else()
  set(ENV{SOURCE_DATE_EPOCH} "${_tolva_build_timestamp_seconds}")
  string(TIMESTAMP _tolva_build_timestamp "%Y-%m-%d %H:%M:%S UTC" UTC)
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
target_compile_definitions(base_build_data PRIVATE
  "TOLVA_BUILD_TIMESTAMP=\"${_tolva_build_timestamp}\""
  "TOLVA_BUILD_TIMESTAMP_SECONDS=${_tolva_build_timestamp_seconds}L"
  "TOLVA_BUILD_COMPILER_AND_CPU=\"${CMAKE_CXX_COMPILER_ID}-${CMAKE_CXX_COMPILER_VERSION}-${CMAKE_SYSTEM_PROCESSOR}\""
  "TOLVA_BUILD_INFO=\"${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\""
  "TOLVA_BUILD_TARGET_NAME=\"${PROJECT_NAME}\""
  "TOLVA_BUILD_TOOL=\"CMake ${CMAKE_VERSION} (${CMAKE_GENERATOR})\""
  "TOLVA_BUILD_TARGET=\"${CMAKE_SYSTEM_PROCESSOR}-${CMAKE_SYSTEM_NAME} ${CMAKE_BUILD_TYPE}\"")
