# The answer table: stored answers of the demo directions (answer_table.jsonl).
tolva_test(NAME app_answer_table_test SRCS answer_table_test.cc
  DEPS testing_http_test_server testing_read_file testing_demo_package util_utf8_rune
       nlohmann_json::nlohmann_json absl::strings
  DEFINES TOLVA_APP_BINARY="$<TARGET_FILE:tolva-app>" TOLVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  BUILD_AFTER tolva-app)
