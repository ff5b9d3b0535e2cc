# The toolkit's common layer: its logger, text helpers, Hash32, the task
# context and workspaces.
tolva_library(NAME nlp_pomar_components_common_mobile_task_context
  SRCS pomar_logging.cc lite_strings.cc hash.cc task_context.cc workspace.cc
  HDRS pomar_logging.h lite_strings.h hash.h task_context.h workspace.h
  DEPS absl::strings)
tolva_test(NAME nlp_pomar_components_common_mobile_task_context_test
  SRCS task_context_test.cc
  DEPS nlp_pomar_components_common_mobile_task_context)
tolva_benchmark(NAME nlp_pomar_components_common_mobile_hash_benchmark
  SRCS hash_benchmark.cc
  DEPS nlp_pomar_components_common_mobile_task_context)
