# Sensitivity flags of words from Bloom filters of their fingerprints.
# ALWAYSLINK: it registers in the data-model registry.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_bloom_filter_blacklist
  SRCS bloom_filter_blacklist.cc
  HDRS bloom_filter_blacklist.h
  DEPS i18n_input_engine_hmm_public_data_model_interface
       i18n_input_engine_lib_existence_filter i18n_input_engine_lib_memory_chunk
       i18n_input_engine_lib_storage_utils util_hash absl::status absl::statusor
       absl::str_format absl::strings
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_bloom_filter_blacklist_test
  SRCS bloom_filter_blacklist_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_bloom_filter_blacklist
       i18n_input_engine_hmm_internal_storage_data_manager testing_memory_chunk_bytes)
if(TOLVA_BENCHMARKS)
  # No outside baseline: the fingerprint alone, beside the full look-up.
  tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_bloom_filter_blacklist_benchmark
    SRCS bloom_filter_blacklist_benchmark.cc
    DEPS i18n_input_engine_hmm_internal_storage_bloom_filter_blacklist util_hash)
endif()
