// Seed inputs of package_dir_fuzzer: honest names, names that leave the
// package each way, and names through its links.
#include <string>

#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(PackageDirSeeds) {
  auto seed = [](const std::string& name, const std::string& bytes) {
    tolva_fuzz::Seed("file", "package_dir_fuzzer", name, bytes);
  };
  seed("file", "model.bin");
  seed("nested", "sub//./deep.bin");
  seed("dots", "a..b.bin");
  seed("parent", "sub/../../outside/secret.bin");
  seed("absolute", "/etc/passwd");
  seed("scheme", "fd:3");
  seed("link", "secret.bin");
  seed("directory_link", "out/secret.bin");
  seed("nul", std::string("model.bin\0x", 11));
  seed("newline", "model.bin\n2026-01-01 E forged");
}
