// Seed inputs of flag_text_fuzzer: flag-file texts.
#include <string>

#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(FlagTextSeeds) {
  auto seed = [](const std::string& name, const std::string& text) {
    tolva_fuzz::Seed("base", "flag_text_fuzzer", name, text);
  };
  seed("comments", "  # a comment\n\n--silent_init=false\n");
  seed("program_sections", "other\n--nice_priority_level=1\nprog\n--uid=u\n");
  // The middle line sets false despite "=true": the "no" form ignores its value.
  seed("bool_forms", "--silent_init\n--nosilent_init=true\n-silent_init=0\n");
  seed("bad_value", "--nice_priority_level=abc\n");
  // nice_priority_level is an int32, so its "no" form counts as an unknown name.
  seed("unknown", "--no_such_flag_here=1\n--nonice_priority_level\n");
}
