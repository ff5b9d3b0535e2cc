# tolva-app, built as build/app/tolva-app.
tolva_binary(NAME tolva-app SRCS main.cc
  DEPS app_shell app_translation_plugin platform_dispatch platform_ui platform_webcontainer
       sdk_custom_model_manager sdk_translate_model_loader absl::synchronization)

tolva_test(NAME app_tolva_app_test SRCS tolva_app_test.cc
  DEPS platform_crypto testing_http_test_server testing_noise_bytes testing_zip_writer
       testing_read_file testing_demo_package nlohmann_json::nlohmann_json absl::strings
       vantor_device_inference_pipeline_def_fbs vantor_device_mt_embedded_translation_model_spec_proto
  DEFINES TOLVA_APP_BINARY="$<TARGET_FILE:tolva-app>" TOLVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  BUILD_AFTER tolva-app)
