# The translator's runner for embedded pipeline models.
tolva_library(NAME translating_offline_translator_vnmtv2_model
  SRCS model.cc
  HDRS model.h
  DEPS translating_offline_translator_base_mt_model vantor_device_mt_embedded_model
       vantor_device_inference_scheduler vantor_device_mt_embedded_file_handle
       vantor_device_mt_embedded_translation_model_spec_proto absl::status absl::statusor
  PRIVATE_DEPS util_status_builder)

tolva_benchmark(NAME translating_offline_translator_vnmtv2_model_benchmark
  SRCS model_benchmark.cc
  DEPS translating_offline_translator_vnmtv2_model
       translating_offline_translator_vnmtv2_tflite_driver_register
       translating_offline_translator_transformer_model
       translating_offline_prepostprocessor_spm_processor
       translating_offline_prepostprocessor_wpm_processor vantor_device_inference_scheduler
       testing_demo_package absl::strings)
