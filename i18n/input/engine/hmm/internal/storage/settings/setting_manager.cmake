# The engine's setting store.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_setting_manager
  SRCS setting_manager.cc
  HDRS setting_manager.h
  DEPS i18n_input_engine_hmm_internal_storage_tagged_refcounted_ptr i18n_input_schemas_proto
       absl::btree absl::flat_hash_map absl::hash absl::strings absl::synchronization
       compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_setting_manager_test
  SRCS setting_manager_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_setting_manager testing_log_capture
       testing_proto_fill Threads::Threads)
tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_setting_manager_benchmark
  SRCS setting_manager_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_storage_setting_manager absl::flat_hash_map
       absl::synchronization)
