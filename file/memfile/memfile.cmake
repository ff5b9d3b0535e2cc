# Files over bytes, Cords, data buffers and strings in memory, made without
# a name.
tolva_library(NAME file_memfile_memory_file
  SRCS memory_file.cc
  HDRS memory_file.h
  DEPS file_base_file file_base_options iobuffer strings_cord strings_memblock absl::cord
       absl::status absl::synchronization compat_absl_log)
# The factory "mem-file" over names under /memfile, the mounting of embedded
# tables and the start-up module "mem" that makes the factory (hence linked
# whole).
tolva_library(NAME file_memfile
  SRCS memfile.cc
  HDRS memfile.h
  DEPS file_memfile_memory_file file_base_file util_path base_ostrand_initializer absl::cord
       absl::status absl::strings absl::synchronization compat_absl_log
  ALWAYSLINK)
tolva_test(NAME file_memfile_test SRCS memory_file_test.cc memfile_test.cc
  DEPS file_memfile file_base_file_module file_memfile_test_table base_singleton
       stats_io_exported_variable
       testing_init_ostrand_environment testing_log_capture)
