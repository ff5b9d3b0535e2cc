# The SDK's resource bundle stays in the source tree; the build tree links to
# it as build/resources, where executables under build/ find it by walking up
# from their own directory (platform/foundation/bundle.h).
file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/resources" "${PROJECT_BINARY_DIR}/resources"
     SYMBOLIC COPY_ON_ERROR)
