// Seed inputs of foundation_url_fuzzer.
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(FoundationUrlSeeds) {
  auto seed = [](const std::string& name, const std::string& bytes) {
    tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "foundation_url_fuzzer", name, bytes);
  };
  // One input with an upper-case scheme letter, an escape, a query and a fragment.
  seed("app_link", "Tolva://open/a%20b?lang=de#top");
  // The space, "#" and "%" here are bytes that FileUrl() has to escape.
  seed("absolute_path", "/data/my models/a#1%.zip");
  seed("relative_path", "home/a b/c?d");
  seed("double_slash", "//server/share/a");
  seed("file_url", "file:///a%20b?x=1#y");
}
