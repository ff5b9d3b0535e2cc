# The pre/post-processing specification of "processor_spec.pb".
tolva_proto_library(NAME translating_offline_prepostprocessor_spec_proto
  PROTOS prepostprocessor_spec.proto)
