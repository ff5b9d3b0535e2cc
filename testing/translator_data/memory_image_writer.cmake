tolva_library(NAME testing_memory_image_writer
  SRCS memory_image_writer.cc
  HDRS memory_image_writer.h
  DEPS nlp_pomar_components_common_mobile_memory_image_proto
       nlp_pomar_components_common_mobile_messages_proto
  PRIVATE_DEPS nlp_pomar_components_common_mobile_in_memory_model)
