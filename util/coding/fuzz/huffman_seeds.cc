// Seed inputs of huffman_code_fuzzer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testing/fuzz/seed_support.h"
#include "util/coding/huffman_code.h"

namespace {

using tolva_fuzz::Seed;

}  // namespace

// Each seed is the saved form of a freshly built code, so the fuzzer starts from inputs with a
// valid header and check value.
TOLVA_FUZZ_SEEDS(HuffmanSeeds) {
  auto seed = [](const std::string& name, const std::vector<uint32_t>& counts, int max_length) {
    std::unique_ptr<HuffmanCode> code =
        HuffmanCode::Create(counts.data(), static_cast<int>(counts.size()), max_length);
    std::vector<uint8_t> saved;
    code->Save(&saved);
    Seed("util/coding", "huffman_code_fuzzer", name, std::string(saved.begin(), saved.end()));
  };
  seed("three", {1, 1, 2}, 27);
  // Unlimited, these doubling counts would give an 11-bit code, so the limit of 5 makes Create
  // retry with reduced counts.
  seed("skewed", {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048}, 5);
  seed("one", {5}, 27);
}
