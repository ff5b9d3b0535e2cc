# The toolkit's messages: sentences and tokens, task specifications, and
# the reordering result a sentence carries.
tolva_proto_library(NAME nlp_pomar_components_common_mobile_messages_proto
  PROTOS sentence.proto task_spec.proto reordering.proto)
tolva_test(NAME nlp_pomar_components_common_mobile_messages_test
  SRCS messages_test.cc
  DEPS nlp_pomar_components_common_mobile_messages_proto)
