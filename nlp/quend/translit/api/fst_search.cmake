# Searches over transducers from outside, each on the budget of the call that
# asked (C++17: names OpenFst types).
tolva_library(NAME nlp_quend_translit_api_fst_search CXX_STANDARD 17
  SRCS fst_search.cc
  HDRS fst_search.h
  DEPS absl::status absl::statusor absl::strings tolva_openfst
  PRIVATE_DEPS util_status_builder)
tolva_test(NAME nlp_quend_translit_api_fst_search_test CXX_STANDARD 17
  SRCS fst_search_test.cc
  DEPS nlp_quend_translit_api_fst_search absl::status tolva_openfst ${CMAKE_DL_LIBS})
