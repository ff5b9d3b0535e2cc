tolva_library(NAME base_raw_printer
  HDRS raw_printer.h
  DEPS absl::str_format)
tolva_test(NAME base_raw_printer_test SRCS raw_printer_test.cc DEPS base_raw_printer)
