# The common calendar date message.
tolva_proto_library(NAME schemas_date_proto
  PROTOS date.proto)
