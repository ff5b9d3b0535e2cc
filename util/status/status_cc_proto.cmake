tolva_proto_library(NAME util_status_cc_proto
  PROTOS message_set.proto status.proto rpc_status.proto)
