// Seed inputs of file_utils_unzip_fuzzer.
#include <string>

#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::Seed;
using tolva_fuzz::Zip;

}  // namespace

// Gives the fuzzer well-formed archives to mutate: one with a directory entry, one with a nested
// path, and two whose names leave the destination, through ".." and as an absolute path.
TOLVA_FUZZ_SEEDS(MobstoreUnzipSeeds) {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed(TOLVA_SEED_FOLDER, "file_utils_unzip_fuzzer", name, bytes);
  };
  seed("package", Zip({{"model.bin", "weights"}, {"vocab/", ""}, {"vocab/de.txt", "Haus\n"}}));
  seed("stored", Zip({{"a/b/c.bin", "stored bytes"}}, false));
  seed("parent", Zip({{"ok", "1"}, {"../escape", "2"}}));
  seed("absolute", Zip({{"/etc/x", "2"}}));
}
