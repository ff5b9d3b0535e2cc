// Seed inputs of split_compact_fst_fuzzer: files of both types, aligned and
// not, of a chain, a transducer with loops and parallel arcs, and an empty
// one; the same descriptions for the round trip.
#include <string>

#include "speech/portable/fst/compact/fuzz/split_compact_fst_probe.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(SplitCompactFstSeeds) {
  const struct {
    const char* name;
    std::string description;
  } kDescriptions[] = {
      {"chain", std::string("\x02\x00\x01\x09\x09\x64\x03\x02\x0A\x0A\x6B", 11)},
      {"loops", std::string("\x05\x00\x01\x09\x0C\x64\x01\x01\x0A\x0A\x6B\x02\x00\x0B\x05\xFF"
                            "\x00\x01\x0C\x0D\x70\x03\x04\x0E\x0F\x64\x04\x02\x10\x10\x64",
                            31)},
      {"empty", ""},
  };
  for (const auto& d : kDescriptions) {
    for (int kind = 0; kind < 4; ++kind) {
      const bool float16 = kind & 1, align = kind & 2;
      const std::string suffix = std::string(float16 ? "_flt16" : "_unweighted") +
                                 (align ? "_aligned" : "");
      tolva_fuzz::Seed("speech/portable/fst/compact", "split_compact_fst_fuzzer",
                       std::string(d.name) + suffix,
                       std::string(1, '\0') + split_compact_fuzz::FileOf(d.description, float16, align));
    }
    tolva_fuzz::Seed("speech/portable/fst/compact", "split_compact_fst_fuzzer",
                     std::string(d.name) + "_mapped",
                     std::string(1, '\1') + split_compact_fuzz::FileOf(d.description, true, true));
    tolva_fuzz::Seed("speech/portable/fst/compact", "split_compact_fst_fuzzer",
                     std::string(d.name) + "_round_trip",
                     std::string(1, static_cast<char>(0x80 | 2)) + d.description);
  }
}
