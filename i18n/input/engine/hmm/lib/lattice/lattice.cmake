# Lattices of ranged edges with their connectivity bitmaps, stored paths and
# path matchers, and the best-path recorders.
tolva_library(NAME i18n_input_engine_hmm_lib_lattice
  SRCS lattice.cc
  HDRS lattice.h scored_edge.h object_sequence_buckets.h adjust_heap.h lattice_path.h
  DEPS i18n_input_engine_lib_top_n_vector compat_absl_log)
tolva_library(NAME i18n_input_engine_hmm_lib_lattice_best_path_recorder
  SRCS lattice_best_path_recorder.cc
  HDRS lattice_best_path_recorder.h
  DEPS i18n_input_engine_hmm_lib_lattice compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_lib_lattice_test
  SRCS lattice_test.cc object_sequence_buckets_test.cc lattice_path_test.cc
       lattice_best_path_recorder_test.cc
  DEPS i18n_input_engine_hmm_lib_lattice i18n_input_engine_hmm_lib_lattice_best_path_recorder
       testing_log_capture)
