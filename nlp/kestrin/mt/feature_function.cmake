# The search's feature functions: their base classes, their registry by
# alias and the extension messages of their specifications. Libraries of
# features register themselves and are linked whole (ALWAYSLINK).
tolva_proto_library(NAME nlp_kestrin_mt_ff_spec_extensions_proto
  PROTOS ff_spec_extensions.proto ALWAYSLINK
  DEPS nlp_kestrin_mt_ff_spec_proto)

tolva_library(NAME nlp_kestrin_mt_feature_function
  SRCS feature_function.cc
  HDRS feature_function.h
  DEPS nlp_kestrin_mt_ff_spec_proto nlp_kestrin_mt_chart nlp_kestrin_base_registerer
       nlp_kestrin_nlp_census absl::inlined_vector absl::status
  PRIVATE_DEPS compat_absl_log)

if(TOLVA_BUILD_TESTS)
  # A feature registered from a library that no test code refers to.
  tolva_library(NAME nlp_kestrin_mt_feature_function_test_plugin
    SRCS feature_function_test_plugin.cc
    DEPS nlp_kestrin_mt_feature_function
    ALWAYSLINK)
  tolva_test(NAME nlp_kestrin_mt_feature_function_test
    SRCS feature_function_test.cc ff_spec_extensions_test.cc
    DEPS nlp_kestrin_mt_feature_function nlp_kestrin_mt_feature_function_test_plugin
         nlp_kestrin_mt_ff_spec_extensions_proto)
endif()
