# Counted holders that the setting store and the data manager share values in.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_tagged_refcounted_ptr
  HDRS tagged_refcounted_ptr.h reffed_ptr.h)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_tagged_refcounted_ptr_test
  SRCS tagged_refcounted_ptr_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_tagged_refcounted_ptr Threads::Threads)
