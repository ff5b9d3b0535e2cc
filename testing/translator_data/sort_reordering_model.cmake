tolva_library(NAME testing_sort_reordering_model
  SRCS sort_reordering_model.cc
  HDRS sort_reordering_model.h
  DEPS testing_memory_image_writer nlp_pomar_components_common_mobile_embedding_network_proto
       nlp_pomar_components_common_mobile_messages_proto)
