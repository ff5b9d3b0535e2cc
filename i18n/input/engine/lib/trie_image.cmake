# The checker of marisa-trie images, which the engine's tries and the
# offline dictionaries run before an image is mapped.
tolva_library(NAME i18n_input_engine_lib_trie_image
  SRCS trie_image.cc
  HDRS trie_image.h
  DEPS i18n_input_engine_lib_bit_vector absl::status
  PRIVATE_DEPS absl::endian)
tolva_test(NAME i18n_input_engine_lib_trie_image_test
  SRCS trie_image_test.cc
  DEPS i18n_input_engine_lib_trie_image PkgConfig::MARISA)
