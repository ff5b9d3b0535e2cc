// Seed inputs of static_exported_variables_fuzzer: flag values.
#include <string>

#include "testing/fuzz/seed_support.h"

// Registers four flag texts: one well formed, one whose second pair has no name, one ending in a
// comma, one with an unclosed brace.
TOLVA_FUZZ_SEEDS(StaticExportedVariablesSeeds) {
  auto seed = [](const std::string& name, const std::string& text) {
    tolva_fuzz::Seed("stats/io", "static_exported_variables_fuzzer", name, text);
  };
  seed("plain_and_labelled", "a=1,b{x=y}=two");
  seed("empty_name", "x=1,=2");
  seed("trailing_comma", "build=release,");
  seed("unclosed_label", "rpc{m=a=3");
}
