tolva_library(NAME testing_approx_stream_writer SRCS
                  approx_stream_writer.cc HDRS approx_stream_writer.h DEPS
                      nlp_approx_map_input_reader absl::strings compat_absl_log)
