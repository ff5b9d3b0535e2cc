/*
 * Computes tables of base-2 logarithms and powers of two, in a float and a double form.
 * Floating-point entries are stored as their bit patterns so that they share one integer vector
 * with the integer entries. Sections are told apart by position alone, so their order and lengths
 * are part of the format: 640 entries for float, 577 for double.
 */
#include "i18n/input/engine/hmm/internal/storage/base/fast_math.h"

#include <cmath>

namespace i18n_input::engine::hmm {
namespace {

constexpr double kLn2 = 0.6931471805599453;

double Log2(double x) { return std::log(x) / kLn2; }

// The rise of log2 from table point i to i + 1, used for interpolating between them.
double Step(int i) { return Log2(1 + (i + 1) / 128.0) - Log2(1 + i / 128.0); }

uint32_t Truncated(double x) { return static_cast<uint32_t>(static_cast<int32_t>(x)); }

}  // namespace

std::vector<uint32_t> FastMathClass::GenerateTable() {
  std::vector<uint32_t> table;
  for (int i = 0; i < 128; ++i) {
    table.push_back(std::bit_cast<uint32_t>(static_cast<float>(Log2(1 + i / 128.0))));
  }
  for (int i = 0; i < 128; ++i) {
    table.push_back(std::bit_cast<uint32_t>(static_cast<float>(Step(i) / 65536.0)));
  }
  for (int i = 0; i < 128; ++i) {
    // The fraction of 2^(i/128) in units of 2^-23, a float's mantissa bits; i = 64 gives 3474675.
    table.push_back(Truncated((std::pow(2.0, i / 128.0) - 1) * 8388608.0));
  }
  for (int i = 0; i < 256; ++i) {
    // These exponents stop just short of 1/128, so they fill the gap between two neighbouring
    // powers above.
    table.push_back(std::bit_cast<uint32_t>(static_cast<float>(std::pow(2.0, i / 32768.0))));
  }
  return table;
}

std::vector<uint64_t> FastMathDClass::GenerateTable() {
  std::vector<uint64_t> table;
  for (int i = 0; i < 128; ++i) table.push_back(std::bit_cast<uint64_t>(Log2(1 + i / 128.0)));
  for (int i = 0; i < 128; ++i) table.push_back(std::bit_cast<uint64_t>(std::ldexp(Step(i), -13)));
  for (int i = 0; i < 128; ++i) table.push_back(std::bit_cast<uint64_t>(std::ldexp(Step(i), -44)));
  for (int w = 0; w < 64; ++w) {
    const uint64_t low = Truncated((std::pow(2.0, 2 * w / 128.0) - 1) * 1048576.0);
    const uint64_t high = Truncated((std::pow(2.0, (2 * w + 1) / 128.0) - 1) * 1048576.0);
    // Packs two neighbouring entries into one word, the even one low; w = 1 holds 11418 for 2/128
    // and 17173 for 3/128.
    table.push_back(low | (high << 32));
  }
  for (int i = 0; i < 128; ++i) table.push_back(std::bit_cast<uint64_t>(std::pow(2.0, i / 128.0)));
  // One slope for the first gap, from 1 to 2^(1/128), per 2^-31 of its width.
  table.push_back(std::bit_cast<uint64_t>((std::pow(2.0, 1 / 128.0) - 1) / 2147483648.0));
  return table;
}

}  // namespace i18n_input::engine::hmm
