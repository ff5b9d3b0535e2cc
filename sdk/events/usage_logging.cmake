# Usage events of the SDK: the log transports, the language-processing and
# general usage-event loggers, the translator's events, the
# remote-configuration event contexts and the service project's identity.
tolva_library(NAME sdk_usage_logging
  SRCS tlv_analytics_logger.cc tlv_log_transport.cc tlv_nl_analytics_logger.cc
       tlv_remote_config_logger.cc tlv_remote_config_project.cc tlv_translator_logger.cc
  HDRS tlv_analytics_logger.h tlv_analytics_logging.h tlv_log_transport.h
       tlv_nl_analytics_logger.h tlv_remote_config_logger.h tlv_remote_config_project.h
       tlv_translator_logger.h
  DEPS sdk platform_usage_log platform_usage_log_proto platform_foundation absl::synchronization
       absl::function_ref
  PRIVATE_DEPS absl::strings absl::str_format)

tolva_test(NAME sdk_usage_logging_test
  SRCS tlv_usage_logging_test.cc
  DEPS sdk_usage_logging platform_system_log testing_tolva_home absl::synchronization)
