# tolva-app, built as build/app/tolva-app.
tolva_binary(NAME tolva-app SRCS main.cc
  DEPS app_shell app_translation_plugin platform_dispatch platform_ui platform_webcontainer
       sdk_translate_model_loader)

tolva_test(NAME app_tolva_app_test SRCS tolva_app_test.cc
  DEPS platform_crypto testing_http_test_server testing_zip_writer testing_read_file absl::strings
  DEFINES TOLVA_APP_BINARY="$<TARGET_FILE:tolva-app>"
  BUILD_AFTER tolva-app)
