tolva_library(NAME testing_tiny_translator_package
  SRCS tiny_translator_package.cc
  HDRS tiny_translator_package.h
  DEPS translating_offline_prepostprocessor_spec_proto
       vantor_device_mt_embedded_translation_model_spec_proto absl::strings
  PRIVATE_DEPS testing_tflite_translation_graphs compat_sentencepiece_proto compat_absl_log)
