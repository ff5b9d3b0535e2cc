# Build stamps, fixed when the build is configured.
tolva_library(NAME base_build_data OWN_TARGET
  SRCS build_data.cc
  HDRS build_data.h)
string(TIMESTAMP _tolva_build_timestamp "%Y-%m-%d %H:%M:%S UTC" UTC)
target_compile_definitions(base_build_data PRIVATE
  "TOLVA_BUILD_TIMESTAMP=\"${_tolva_build_timestamp}\""
  "TOLVA_BUILD_INFO=\"${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\""
  "TOLVA_BUILD_TARGET_NAME=\"${PROJECT_NAME}\""
  "TOLVA_BUILD_TOOL=\"CMake ${CMAKE_VERSION} (${CMAKE_GENERATOR})\""
  "TOLVA_BUILD_TARGET=\"${CMAKE_SYSTEM_PROCESSOR}-${CMAKE_SYSTEM_NAME} ${CMAKE_BUILD_TYPE}\"")
