// Seed inputs of sharded_names_fuzzer: specs with a count, "*", a suffix
// and an extension, and shard file names with and without them.
#include <string>

#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(ShardedNamesSeeds) {
  const auto seed = [](const std::string& name, const std::string& text) {
    tolva_fuzz::Seed("file/base", "sharded_names_fuzzer", name, text);
  };
  seed("spec", "dir/data@10");
  seed("spec_suffix", "data@*_part.txt");
  seed("spec_last_at", "a@1.b@2");
  seed("filename", "/dir/data-00003-of-00010.txt");
  seed("filename_suffix", "data-000007-of-123456_x.tar.gz");
}
