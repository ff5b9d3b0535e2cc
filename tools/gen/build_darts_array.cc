// Reads "key<TAB>value" lines and writes the darts-clone units of the keys
// (little-endian 32-bit words), made by compat's builder.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "darts_test_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: build_darts_array OUT < keys.tsv\n";
    return 2;
  }
  std::vector<std::pair<std::string, uint32_t>> keys;
  std::string line;
  while (std::getline(std::cin, line)) {
    // Splits at the last tab, so a key may itself contain tabs.
    const size_t tab = line.rfind('\t');
    // A line without a tab, an empty one included, ends the run with status 1 before OUT is
    // opened.
    if (tab == std::string::npos) return 1;
    keys.emplace_back(line.substr(0, tab), std::stoul(line.substr(tab + 1)));
  }
  const std::vector<uint32_t> units = BuildDoubleArrayForTest(keys);
  FILE* out = std::fopen(argv[1], "wb");
  // The result of fclose counts too, since buffered words may be written only then and fail there.
  if (out == nullptr || std::fwrite(units.data(), 4, units.size(), out) != units.size() ||
      std::fclose(out) != 0) {
    std::cerr << "build_darts_array: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
