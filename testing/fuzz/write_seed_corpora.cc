// Writes the seed corpora of the fuzz targets: a few small valid inputs
// each (and a few near misses), made by the writers the tests use. The
// writers sit beside the targets they serve (fuzz/*_seeds.cc).
//
//   tolva_fuzz_seeds SOURCE_DIR
//
// Only files named seed_* are written; inputs kept from crashes stay.
#include <iostream>
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " SOURCE_DIR\n";
    return 2;
  }
  const std::string source_dir = argv[1];
  tolva_fuzz::SetSeedSourceDir(source_dir);
  tolva_fuzz::QuietLogs();
  tolva_fuzz::RunSeedWriters();
  std::cout << "seed corpora written under " << source_dir << "\n";
  return 0;
}
