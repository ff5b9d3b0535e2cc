# Exported-variable messages: typed values and printed name/value pairs.
tolva_proto_library(NAME stats_io_expvar_proto PROTOS expvar.proto ev_keyvalue.proto)
# Exported variables, their registry, exporters and the sweep receiver; the
# flag registers at load time.
tolva_library(NAME stats_io_exported_variable
  SRCS exported_variable.cc
  HDRS exported_variable.h
  DEPS stats_io_expvar_proto iobuffer base_callback base_stack_trace absl::flags absl::strings
       absl::synchronization compat_absl_log PkgConfig::RE2 webutil_html absl::str_format
  ALWAYSLINK)
tolva_test(NAME stats_io_exported_variable_test SRCS exported_variable_test.cc expvar_test.cc
  DEPS stats_io_exported_variable stats_io_expvar_proto testing_log_capture absl::flags
       PkgConfig::RE2)
# Exported maps of numbers keyed by text, and averages over two of them.
tolva_library(NAME stats_io_exported_map
  SRCS exported_map.cc
  HDRS exported_map.h
  DEPS stats_io_exported_variable iobuffer absl::strings absl::str_format absl::synchronization
       absl::node_hash_map absl::span
  PRIVATE_DEPS strings_split compat_absl_log)
tolva_test(NAME stats_io_exported_map_test SRCS exported_map_test.cc
  DEPS stats_io_exported_map testing_log_capture)
# The formats that render swept variables.
tolva_library(NAME stats_io_expvar_format
  SRCS expvar_format.cc
  HDRS expvar_format.h
  DEPS stats_io_exported_variable stats_io_expvar_proto iobuffer
  PRIVATE_DEPS webutil_html strings_split absl::strings PkgConfig::RE2)
# The sweeps that choose variables and the print and extract operations over
# them (static members of ExportedVariableList).
tolva_library(NAME stats_io_expvar_select
  SRCS exported_variable_select.cc
  DEPS stats_io_exported_variable stats_io_expvar_proto iobuffer PkgConfig::RE2
  PRIVATE_DEPS stats_io_expvar_format iobuffer_message_stream webutil_html absl::flat_hash_set
       absl::flags)
tolva_benchmark(NAME stats_io_expvar_select_benchmark SRCS exported_variable_select_benchmark.cc
  DEPS stats_io_expvar_select stats_io_exported_variable iobuffer absl::strings)
tolva_test(NAME stats_io_expvar_select_test SRCS exported_variable_select_test.cc
  DEPS stats_io_expvar_select stats_io_expvar_format iobuffer_message_stream absl::flags
       PkgConfig::RE2)
# The variables that describe the program itself and its resource limits.
tolva_library(NAME stats_io_global_exported_variables
  SRCS global_exported_variables.cc
  HDRS global_exported_variables.h
  DEPS base_commandlineflags stats_io_expvar_proto absl::strings
  PRIVATE_DEPS stats_io_exported_variable stats_io_exported_variable_map base_build_data
       base_callback base_to_callback base_commandline base_cycle_timer absl::synchronization compat_absl_log
       PkgConfig::RE2
  ALWAYSLINK)
tolva_test(NAME stats_io_global_exported_variables_test SRCS global_exported_variables_test.cc
  DEPS stats_io_global_exported_variables stats_io_expvar_select stats_io_exported_variable
       base_commandline testing_log_capture PkgConfig::RE2)
tolva_test(NAME stats_io_expvar_format_test SRCS expvar_format_test.cc
  DEPS stats_io_expvar_format stats_io_exported_map ZLIB::ZLIB)
# Maps whose entries print through callbacks.
tolva_library(NAME stats_io_exported_variable_map
  SRCS exported_variable_map.cc
  HDRS exported_variable_map.h
  DEPS stats_io_exported_variable iobuffer base_callback base_to_callback absl::strings
       absl::synchronization absl::span
  PRIVATE_DEPS stats_io_exported_map compat_absl_log)
tolva_test(NAME stats_io_exported_variable_map_test SRCS exported_variable_map_test.cc
  DEPS stats_io_exported_variable_map absl::synchronization absl::time)
