# A table of the files under testdata/, for the tests of embedding and
# mounting.
if(TOLVA_BUILD_TESTS)
  tolva_embed_files(NAME file_memfile_test_table PREFIX tables BASE_DIR testdata
    FILES testdata/a.txt testdata/sub/empty testdata/sub/block.bin)
  tolva_test(NAME file_memfile_embedded_table_test SRCS embedded_table_test.cc
    DEPS file_memfile_test_table OpenSSL::Crypto absl::strings)
endif()
