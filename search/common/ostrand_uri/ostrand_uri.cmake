# URIs with percent encoding: the addresses of the model-file storage.
tolva_library(NAME search_common_ostrand_uri
  SRCS percent_encoder.cc uri.cc uri_builder.cc
  HDRS percent_encoder.h uri.h uri_builder.h
  DEPS absl::status absl::statusor absl::strings absl::span)
tolva_test(NAME search_common_ostrand_uri_test
  SRCS percent_encoder_test.cc uri_test.cc uri_builder_test.cc
  DEPS search_common_ostrand_uri)
tolva_benchmark(NAME search_common_ostrand_uri_benchmark SRCS uri_benchmark.cc
  DEPS search_common_ostrand_uri PkgConfig::URIPARSER)
