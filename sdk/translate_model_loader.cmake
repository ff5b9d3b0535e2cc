# Where translate packages live, per language and context.
tolva_library(NAME sdk_translate_model_loader
  SRCS tlv_translate_model_loader.cc
  HDRS tlv_translate_model_loader.h
  DEPS sdk platform_foundation absl::strings)
