# The de->en demo package and make_demo_package, the program that writes it
# (run through tools/gen/make_demo_package).
tolva_library(NAME testing_demo_package
  SRCS demo_package.cc
  HDRS demo_package.h
  DEPS testing_zip_writer absl::status absl::statusor
  PRIVATE_DEPS testing_tflite_translation_graphs testing_merged_dict_writer
               translating_native_app_dictionary_format translating_native_app_dictionary_encoding
               compat_sentencepiece_proto compat_absl_log
               translating_offline_prepostprocessor_spec_proto
               vantor_device_mt_embedded_translation_model_spec_proto absl::strings)

tolva_binary(NAME make_demo_package SRCS make_demo_package.cc DEPS testing_demo_package)

tolva_test(NAME testing_demo_package_test SRCS demo_package_test.cc
  DEPS testing_demo_package testing_read_file testing_scratch_dir platform_zip
       compat_sentencepiece_spm_tools_for_test translating_native_app_dictionary_state
       translating_native_app_dictionary_lookup
       translating_offline_translator_api_translator
       translating_offline_prepostprocessor_spec_proto
       vantor_device_mt_embedded_translation_model_spec_proto absl::strings
  DEFINES MAKE_DEMO_PACKAGE_BINARY="$<TARGET_FILE:make_demo_package>"
  BUILD_AFTER make_demo_package)
