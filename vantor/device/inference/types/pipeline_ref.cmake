# Reference from a model specification to one of its pipeline files.
tolva_proto_library(NAME vantor_device_inference_pipeline_ref_proto
  PROTOS pipeline_ref.proto)
