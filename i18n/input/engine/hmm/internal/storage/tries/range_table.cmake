# The range table ("P-TABLE") of editable value lists and the fixed phrase
# table, both read from and written to the model container.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_range_table
  SRCS range_table.cc phrase_table.cc
  HDRS range_table.h phrase_table.h
  DEPS i18n_input_engine_lib_storage_utils)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_range_table_test
  SRCS range_table_test.cc phrase_table_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_range_table testing_memory_chunk_bytes)
