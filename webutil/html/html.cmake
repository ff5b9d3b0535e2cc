# The standard's character names: trie units and replacement texts, written
# by tools/gen/gen_char_name_trie from Python 3.11's html.entities.html5.
tolva_embed_files(NAME char_name_trie_embed
  FILES data/char_name_trie.dat data/char_name_trie_text.dat
  BASE_DIR data NAMESPACE webutil::html)

tolva_library(NAME webutil_html
  SRCS html.cc
  HDRS html.h
  DEPS absl::strings
  PRIVATE_DEPS char_name_trie_embed compat_darts_clone strings_utf8_char compat_absl_log)
tolva_test(NAME webutil_html_test SRCS html_test.cc DEPS webutil_html testing_log_capture)
# Baseline of the escaping benchmark: GLib's markup escaping.
if(TOLVA_BENCHMARKS)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET GLOBAL glib-2.0)
  tolva_benchmark(NAME webutil_html_benchmark SRCS html_benchmark.cc
    DEPS webutil_html PkgConfig::GLIB)
endif()

# The tag reader, the meta helpers and the page-text utilities.
tolva_library(NAME webutil_html_tag
  SRCS html_tag.cc
  HDRS html_tag.h
  DEPS base_arena
  PRIVATE_DEPS webutil_html absl::strings absl::flat_hash_set compat_absl_log)
tolva_library(NAME webutil_html_utils
  SRCS html_utils.cc
  HDRS html_utils.h
  DEPS base_commandlineflags
  PRIVATE_DEPS webutil_html_tag webutil_html webutil_url strings_si_prefix util_utf8_unilib
               util_utf8_unicodeprops absl::strings absl::flat_hash_set compat_absl_log)
tolva_test(NAME webutil_html_tag_test SRCS html_tag_test.cc html_utils_test.cc
  DEPS webutil_html_tag webutil_html_utils)
