// Seed inputs of offsetmap_fuzzer, unilib_fuzzer.
#include <string>

#include "testing/fuzz/seed_support.h"
#include "util/utf8/unicode/offsetmap.h"

namespace {

using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(Utf8Seeds) {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("util/utf8/unicode", "unilib_fuzzer", name, bytes);
  };
  seed("ascii", "Hello, World!\tline\r\n");
  // The literal is split because a hex escape takes in every hex digit that follows, and the e
  // would become part of it.
  seed("latin",
       "Stra\xc3\x9f"
       "e \xc3\x84pfel \xc3\xbc"
       "ber \xc4\xb0stanbul");
  seed("greek", "\xce\xa3\xce\xbf\xcf\x86\xce\xaf\xce\xb1 \xe1\xbe\xb3");
  seed("fullwidth",
       "\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\x91 \xef\xbd\xb6\xef\xbe\x9e\xef\xbe\x8a\xef\xbe\x9f");
  // In order: an overlong form, an encoded surrogate, a value above U+10FFFF, a character cut off
  // after two bytes, and two bytes that cannot start a character.
  seed("invalid",
       "a\xc0\xaf"
       "b\xed\xa0\x80"
       "c\xf4\x90\x80\x80"
       "d\xe2\x82"
       "e\x80\xff");
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  seed("controls", std::string("x\x01\x7f\xc2\x85\xef\xbf\xbe\0y", 10));
  seed("astral", "\xf0\x9f\x98\x80\xf0\x90\x90\x80 \xf0\x9d\x90\x80");
}

TOLVA_FUZZ_SEEDS(OffsetMapSeeds) {
  auto seed = [](const std::string& name, const OffsetMap& map) {
    Seed("util/utf8/unicode", "offsetmap_fuzzer", name, map.Serialize());
  };
  OffsetMap simple;
  simple.AddUnchanged(2);
  simple.AddReplace(1, 0);
  simple.AddUnchanged(1);
  simple.AddReplace(0, 3);
  seed("simple", simple);
  OffsetMap long_spans;
  // These lengths sit on the borders of the format: 190 is the last to fit in one byte, 191 the
  // first to need a varint, and 7 and 6 lie on either side of the limit for changes.
  long_spans.AddUnchanged(190);
  long_spans.AddReplace(7, 300);
  long_spans.AddUnchanged(191);
  long_spans.AddReplace(100000, 6);
  seed("long_spans", long_spans);
  // Eleven bytes are the prefix, a count of 4 and the first span, so reading ends at the missing
  // second span.
  Seed("util/utf8/unicode", "offsetmap_fuzzer", "cut", simple.Serialize().substr(0, 11));
}
