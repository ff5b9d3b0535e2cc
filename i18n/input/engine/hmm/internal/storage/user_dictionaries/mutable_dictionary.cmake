# The user dictionary's payload codecs.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_payload_encoder
  SRCS payload_encoder.cc
  HDRS payload_encoder.h
  DEPS i18n_input_engine_lib_memory_chunk)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_payload_encoder_test
  SRCS payload_encoder_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_payload_encoder testing_memory_chunk_bytes)
# Finding a dictionary's builder by the dictionary's name.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_dictionary_builder_factory
  SRCS dictionary_builder_factory.cc
  HDRS dictionary_builder_factory.h
  DEPS i18n_input_engine_hmm_public_dictionary_interface compat_absl_log)
# The editable two-trie and single-trie dictionaries, their iterators and
# builders. ALWAYSLINK: they register in the data-model and
# dictionary-builder registries.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_mutable_dictionary
  SRCS mutable_dictionary_utils.cc mutable_dictionary_base.cc mutable_dictionary.cc
       mutable_dictionary_iterators.cc single_trie_mutable_dictionary.cc
       single_trie_mutable_dictionary_iterators.cc mutable_dictionary_builder.cc
  HDRS mutable_dictionary_utils.h mutable_dictionary_base.h mutable_dictionary.h
       single_trie_mutable_dictionary.h mutable_dictionary_builder.h
  DEPS i18n_input_engine_hmm_public_dictionary_interface
       i18n_input_engine_hmm_internal_storage_trie
       i18n_input_engine_hmm_internal_storage_trie_builder
       i18n_input_engine_hmm_internal_storage_range_table
       i18n_input_engine_hmm_internal_storage_payload_encoder
       i18n_input_engine_hmm_internal_storage_quantizer
       i18n_input_engine_hmm_internal_storage_string_utils
       i18n_input_engine_hmm_lib_lattice_best_path_recorder
       i18n_input_engine_lib_storage_utils i18n_input_schemas_proto base_callback
       absl::status absl::statusor absl::strings compat_absl_log
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_mutable_dictionary_test
  SRCS mutable_dictionary_test.cc single_trie_mutable_dictionary_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_mutable_dictionary
       i18n_input_engine_hmm_internal_storage_dictionary_builder_factory
       testing_log_capture testing_memory_chunk_bytes testing_token_trie_writer
       i18n_input_schemas_proto)
# Adding and looking up 50k pairs beside absl::btree_multimap; merge-sort
# breadth-first look-ups beside the plain iterator sorted afterwards.
tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_mutable_dictionary_benchmark
  SRCS mutable_dictionary_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_storage_mutable_dictionary
       i18n_input_engine_hmm_internal_storage_dictionary_builder_factory absl::btree)
