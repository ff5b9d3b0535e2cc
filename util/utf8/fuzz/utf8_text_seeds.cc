// Seed inputs of normalize_utf8_fuzzer, utf8_strutil_fuzzer.
#include <string>

#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(Utf8TextSeeds) {
  // Both fuzzers get the same text, but the first one's input starts with one extra byte, while
  // normalize_utf8_fuzzer reads its whole input as text.
  auto utf8 = [](const std::string& name, const std::string& text) {
    Seed("i18n/utf8", "utf8_strutil_fuzzer", name, std::string(1, '\x35') + text);
    Seed("util/utf8", "normalize_utf8_fuzzer", name, text);
  };
  utf8("spaces",
       " \t Stra\xC3\x9F"
       "e \xE3\x80\x80 \xC3\x84pfel\xC2\xA0 ");
  utf8("cjk", "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x80\x81\xED\x95\x9C \xE0\xB8\x81");
  // An overlong form, a surrogate, a value above 10FFFF and a cut sequence, in that order.
  utf8("invalid",
       "a\xC0\xAF"
       "b\xED\xA0\x80"
       "c\xF4\x90\x80\x80"
       "d\xE2\x82");
  utf8("html", "&amp; &#x41; &#65 &eacute &notanentity; \xEF\xBC\x9C\xEF\xBC\x86");
  utf8("digits",
       "\xD9\xA3\xDB\xB4 \xEF\xBC\x91\xEF\xBC\x92 \xE2\x80\xAE"
       "abc\xE2\x80\xAC");
}
