// Seed inputs of zip_extractor_fuzzer.
#include <string>

#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::Seed;
using tolva_fuzz::Zip;

}  // namespace

TOLVA_FUZZ_SEEDS(ZipSeeds) {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("file/zip", "zip_extractor_fuzzer", name, bytes);
  };
  // The multiplier is 138 modulo 251, so the bytes run 0, 138, 25 and repeat after 251 positions.
  std::string pattern(600, '\0');
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7919 % 251);
  const std::string package = Zip({{"a.txt", "alpha"}, {"empty/", ""}, {"./sub//b.bin", pattern}});
  seed("package", package);
  seed("stored", Zip({{"model/x.bin", "stored bytes"}, {"d/inner", "through a link"}}, false));
  seed("parent", Zip({{"ok", "1"}, {"../escape", "2"}}));
  seed("absolute", Zip({{"/etc/x", "2"}}));
  seed("symlink", Zip({{"link", "/etc/passwd", 0120777}}));
  seed("scheme", Zip({{"ok", "1"}, {"fd:3", "2"}}));
  seed("dots", Zip({{"a..b.bin", "an honest name"}}));
  // Repeating "d/" 2,100 times gives a 4,200-byte prefix.
  std::string deep;
  for (int i = 0; i < 2100; ++i) deep += "d/";
  seed("deep", Zip({{deep + "f", "2,100 directories down"}}));
  // A zip's central directory sits at its end, so the first half lacks it.
  seed("truncated", package.substr(0, package.size() / 2));
  // Stored uncompressed so that the content can be found in the archive bytes and altered; the
  // recorded CRC still belongs to "abcdef".
  std::string bad_crc = Zip({{"a", "abcdef"}}, false);
  bad_crc[bad_crc.find("abcdef")] = 'X';
  seed("bad_crc", bad_crc);
}
