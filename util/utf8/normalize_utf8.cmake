# Normalization for matching and display over ICU, with the "n4m" data
# built in util/utf8/n4m.
tolva_library(NAME util_utf8_normalize
  SRCS normalize_utf8.cc
  HDRS normalize_utf8.h
  DEPS util_utf8_n4m_data util_utf8_htmlutils util_utf8_offsetmap
       util_utf8_unilib util_icu_errorcode ICU::uc absl::strings)

tolva_test(NAME util_utf8_normalize_test
  SRCS normalize_utf8_test.cc htmlutils_test.cc
  DEPS util_utf8_normalize util_utf8_htmlutils util_utf8_offsetmap
       util_utf8_n4m_data testing_guarded_buffer ICU::uc)
