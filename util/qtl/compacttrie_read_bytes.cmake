tolva_library(NAME util_qtl_compacttrie_read_bytes
  SRCS compacttrie_read_bytes.cc
  HDRS compacttrie_read_bytes.h
  DEPS strings_byte_sink)
tolva_test(NAME util_qtl_compacttrie_read_bytes_test
  SRCS compacttrie_read_bytes_test.cc
  DEPS util_qtl_compacttrie_read_bytes strings_cord absl::cord)
