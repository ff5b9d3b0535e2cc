# The "Translation" plugin; linked whole so that its registration with the
# container stays in every program.
tolva_library(NAME app_translation_plugin ALWAYSLINK
  SRCS translation_plugin.cc translation.cc
  HDRS translation_plugin.h translation.h
  DEPS platform_webcontainer platform_foundation sdk sdk_translator sdk_translate_model_loader absl::synchronization
  PRIVATE_DEPS nlohmann_json::nlohmann_json)

tolva_test(NAME app_translation_plugin_test SRCS translation_plugin_test.cc
  DEPS app_translation_plugin platform_dispatch sdk sdk_translator testing_tolva_home
       nlohmann_json::nlohmann_json)
