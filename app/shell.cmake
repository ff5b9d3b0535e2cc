# The application shell: delegates registered by class name, so linked whole.
tolva_library(NAME app_shell ALWAYSLINK
  SRCS app_delegate.cc scene_delegate.cc resource_symbols.cc
  HDRS app_delegate.h scene_delegate.h resource_symbols.h
  DEPS platform_ui platform_webcontainer platform_foundation)

tolva_test(NAME app_shell_test SRCS app_shell_test.cc
  DEPS app_shell absl::hash)
