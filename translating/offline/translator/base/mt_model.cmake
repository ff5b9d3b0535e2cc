# The interface every neural model runner presents to the offline translator.
tolva_library(NAME translating_offline_translator_base_mt_model
  SRCS mt_model.cc
  HDRS mt_model.h
  DEPS vantor_device_mt_embedded_batch vantor_device_mt_embedded_decoded_sequence
       absl::status)
