// Seed inputs of c_unescape_fuzzer, csv_fuzzer, numbers_fuzzer.
#include <string>

#include "strings/split/join.h"
#include "strings/numbers/numbers.h"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::Seed;

}  // namespace

// Writes named starting inputs for three fuzz targets; each lambda fixes the target, so a seed
// must go through the one whose syntax it uses.
TOLVA_FUZZ_SEEDS(EscapingSeeds) {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("strings", "c_unescape_fuzzer", name, bytes);
  };
  seed("escapes", "\\x41\\u00e9\\n\\t\\\"\\'\\\\\\101\\U0001F600");
  seed("nul_escapes", "a\\0b\\x00c\\000");
  // Cut-off, out-of-range and surrogate escapes reach the error paths.
  seed("bad_escapes", "\\x\\u12\\U110000\\uD800\\8\\");
  seed("protected", "a\\,b\\;c\\\\d,e");
  seed("quoted_printable", "=41=3D=\r\nx_y=2");
  seed("base32", "MZXW6YTBOI======");
  seed("file_name", "a%2fb~c%zz");

  auto csv = [](const std::string& name, const std::string& bytes) {
    Seed("strings", "csv_fuzzer", name, bytes);
  };
  // Built by the joiner, so the seed follows its quoting rules.
  csv("joined", TOLVAx_strings::JoinCSVLine({"a b", "x,y", "q\"", " lead", ""}));
  // Doubled quotes, text after a closing quote and a quote that never closes.
  csv("quotes", "\"a\"\"b\",c,\"d\"junk,\"unterminated");
  csv("spaces", " a , b ,\t,");

  auto number = [](const std::string& name, const std::string& bytes) {
    Seed("strings", "numbers_fuzzer", name, bytes);
  };
  number("hex", "0x10");
  // One below the smallest 32-bit integer.
  number("negative", " -2147483649");
  number("kmgt", "5KB");
  number("double", "1.5e-05");
  number("range", "$3-$7");
  number("comparator", "<=5.5");
  // One above the largest unsigned 64-bit integer.
  number("overflow", "18446744073709551616");
  number("digits", "a9b010c");
  // Formatting it gives exactly the 16 digits StringToFp accepts.
  number("fingerprint", TOLVAx_strings::FpToString(0x0123456789abcdefull));
  number("bool", "  Yes");
}
