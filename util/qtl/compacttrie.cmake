# The double-array prefix trie that keeps the file factories' path prefixes.
tolva_library(NAME util_qtl_compacttrie
  SRCS compacttrie.cc
  HDRS compacttrie.h
  DEPS compat_absl_log absl::strings)
tolva_test(NAME util_qtl_compacttrie_test SRCS compacttrie_test.cc
  DEPS util_qtl_compacttrie absl::strings)
tolva_benchmark(NAME util_qtl_compacttrie_benchmark SRCS compacttrie_benchmark.cc
  DEPS util_qtl_compacttrie absl::strings)
