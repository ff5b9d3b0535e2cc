# Hardware delegates a model may ask for; this build carries none.
tolva_library(NAME translating_offline_translator_hybrid_delegates
  SRCS delegates.cc
  HDRS delegates.h
  DEPS vantor_device_mt_embedded_model_params_proto absl::status
  PRIVATE_DEPS vantor_device_mt_embedded_translation_model_spec_check file_package_dir
               util_status_builder)
