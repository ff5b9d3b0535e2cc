# The justification options join the credential schemas' target above.
tolva_test(NAME security_credentials_justifications_test
  SRCS data_access_justifications_test.cc
  DEPS security_credentials_proto testing_proto_fields testing_proto_round_trip
       testing_proto_schema_checks)
