# Model information of translate packages, hashing and download bookkeeping,
# and the model downloader.
tolva_library(NAME sdk_model_download
  SRCS tlv_model_download_logger.cc tlv_model_download_utilities.cc tlv_model_downloader.cc
       tlv_model_hasher.cc tlv_model_hosts.cc tlv_model_manifest.cc
       tlv_model_preferences_manager.cc tlv_translate_model_info_retriever.cc
  HDRS tlv_model_download_logger.h tlv_model_download_utilities.h tlv_model_downloader.h
       tlv_model_hasher.h tlv_model_hosts.h tlv_model_info_retriever_interop.h
       tlv_model_manifest.h tlv_model_preferences_manager.h
       tlv_translate_model_info_retriever.h
  DEPS sdk sdk_usage_logging platform_usage_log_proto platform_dispatch platform_foundation platform_http absl::any_invocable
       absl::status absl::statusor absl::strings absl::synchronization absl::time
       nlohmann_json::nlohmann_json
  PRIVATE_DEPS sdk_files platform_crypto file_package_dir util_path absl::str_format
               compat_absl_log)

tolva_test(NAME sdk_model_download_test
  SRCS tlv_model_bookkeeping_test.cc tlv_translate_model_info_retriever_test.cc
       tlv_model_downloader_test.cc
  DEPS sdk_model_download sdk sdk_files platform_crypto platform_dispatch platform_foundation
       platform_system_log testing_http_test_server testing_zip_writer testing_read_file testing_tolva_home compat_absl_log
       absl::synchronization)
