// The table-driven CRC classes. A value of degree d is reflected: bit d-1
// is the constant term, and multiplying by x is a right shift followed,
// when a 1 was shifted out, by an exclusive-or with the polynomial.
#include <cstring>

#include "absl/base/internal/endian.h"
#include "util/hash/crc_check.h"
#include "util/hash/crc_internal.h"

namespace crc_internal {
namespace {

// Low 128 bits of the scramble constant.
constexpr uint64_t kScrambleLo = 0xF9CE60302E76E41Bull;
// CRC32 adds the low 32 bits of kScrambleLo and CRC64 all of it; only CRC128 puts this half above
// it.
constexpr uint64_t kScrambleHi = 0x4F1BBCDCBFA53E0Aull;

template <typename V>
V MultiplyByX(V v, V poly) {
  return (v & 1) ? (v >> 1) ^ poly : v >> 1;
}

// Walks a from its constant term at bit degree - 1 down to bit 0, adding b times the matching
// power of x for each set bit. Bits of a from `degree` upwards are not read. With degree 8 and a =
// 0x40, which is x, the first round adds nothing and the second adds b multiplied by x once.
template <typename V>
V Multiply(V a, V b, V poly, int degree) {
  V result = 0;
  for (int i = degree - 1; i >= 0; --i) {
    if ((a >> i) & 1) result ^= b;
    b = MultiplyByX(b, poly);
  }
  return result;
}

// tables[i][j]: the effect of byte j followed by i zero bytes, scaled so
// that entry 128 of table 0 is `last`.
template <typename V>
void FillWordTable(V poly, V last, int word_size, V (*tables)[256]) {
  for (int i = 0; i < word_size; ++i) {
    V* t = tables[i];
    t[0] = 0;
    // Entry 1 of the row before is its entry 128 times x^7, so one more factor x makes x^8, which
    // is one more zero byte.
    t[128] = i == 0 ? last : MultiplyByX(tables[i - 1][1], poly);
    // Each lower bit stands for the next higher power of x, so the single-bit entries come from
    // their neighbour above.
    for (int j = 64; j >= 1; j >>= 1) t[j] = MultiplyByX(t[2 * j], poly);
    // The map is linear over exclusive-or, so the other entries are sums of single-bit ones: t[5]
    // = t[4] ^ t[1].
    for (int a = 2; a <= 128; a <<= 1) {
      for (int m = 1; m < a; ++m) t[a + m] = t[a] ^ t[m];
    }
  }
}

// zeroes[15k + m - 1] = x^(2048 * m * 16^k): the effect of m * 256 * 16^k
// zero bytes.
template <typename V>
void FillZeroesTable(V poly, int degree, V* out) {
  // Bit degree - 1 is x^0, so degree - 2 is x. Eleven squarings raise it to x^2048, the 8 * 256
  // bits of 256 zero bytes.
  V z = V{1} << (degree - 2);  // x
  for (int i = 0; i < 11; ++i) z = Multiply(z, z, poly, degree);
  int j = 0;
  // n / 256 of a positive int64_t is below 2^55 and has at most 14 base-16 digits, so 14 * 15 =
  // 210 entries cover every length.
  for (int k = 0; k < 14; ++k) {
    V power = z;
    for (int m = 1; m <= 15; ++m) {
      out[j++] = power;
      power = Multiply(power, z, poly, degree);
    }
    z = power;  // z^16
  }
  TOLVA_CRC_CHECK(j <= 256, "j <= 256", "");
}

// The low 8 bits of the register hold its highest powers of x, those that overflow during the next
// byte. The message byte is added there, and the table returns the remainder of what is shifted
// out.
template <typename V>
V ByteStep(const V* table, V crc, uint8_t b) {
  return table[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

template <typename V>
V BytesStep(const V* table, V crc, const uint8_t* p, int64_t n) {
  for (int64_t i = 0; i < n; ++i) crc = ByteStep(table, crc, p[i]);
  return crc;
}

// crc extended by n zero bytes: the short rest byte by byte, then one
// multiplication per non-zero base-16 digit of n / 256.
template <typename V>
V ExtendByZeroesWith(const V* table, const V* zeroes_table, V poly, int degree,
                     V crc, int64_t n) {
  // A length of zero or less changes nothing. The byte-wise rest is at most 255 long, so the 256
  // bytes of `zeroes` suffice for it.
  if (n <= 0) return crc;
  crc = BytesStep(table, crc, zeroes, n % 256);
  if (n < 256) return crc;
  // For n = 5000 the rest was 136 bytes and q = 19 = 0x13: digit 3 multiplies by entry 2 (768
  // bytes), digit 1 by entry 15 (4096 bytes), and 136 + 768 + 4096 = 5000.
  uint64_t q = static_cast<uint64_t>(n) / 256;
  int base = 0;
  for (;;) {
    const int digit = q & 15;
    // Digit 0 adds no bytes and has no entry; each group of 15 starts at digit 1, hence the - 1 in
    // the index.
    if (digit != 0) {
      crc = Multiply(crc, zeroes_table[base + digit - 1], poly, degree);
    }
    if (q < 16) break;
    base += 15;
    q >>= 4;
  }
  return crc;
}

// Little-endian on every host, so that the first message byte lands in the low 8 bits, where
// ByteStep would add it.
template <typename V>
V LoadWord(const uint8_t* p) {
  if constexpr (sizeof(V) == 4) {
    return absl::little_endian::Load32(p);
  } else {
    return absl::little_endian::Load64(p);
  }
}

// Four independent lanes of V-sized words, 4 * sizeof(V) bytes per step.
// `word[i]` holds the effect of a byte followed by i zero bytes and by the
// three other lanes' words.
template <typename V>
V ExtendLanes(const V* table, const V (*word)[256], V crc, const uint8_t* p,
              int64_t n) {
  constexpr int kW = sizeof(V);
  constexpr int64_t kStep = 4 * kW;
  // Single bytes up to a 4-byte boundary; a short input may end here. 8-byte words are aligned to
  // 4 bytes only, so their loads must not assume more.
  while (n > 0 && (reinterpret_cast<uintptr_t>(p) & 3) != 0) {
    crc = ByteStep(table, crc, *p++);
    --n;
  }
  // One step fills the lanes and at least one more must follow, so the lanes start at 32 bytes for
  // 4-byte words and at 64 for 8-byte words.
  if (n >= 2 * kStep) {
    // The running register enters through the first lane alone. The others start as bare message
    // words, which linearity allows, since the fold at the end adds all four in message order.
    V lane[4] = {crc ^ LoadWord<V>(p), LoadWord<V>(p + kW),
                 LoadWord<V>(p + 2 * kW), LoadWord<V>(p + 3 * kW)};
    p += kStep;
    n -= kStep;
    auto advance = [word](V v) {
      V r = 0;
      // Byte k of a word has kW - 1 - k bytes after it in that word, which picks the row; the seed
      // of the tables accounts for the 3 * kW bytes of the other lanes. With kW = 4, byte 0 uses
      // row 3 and is carried over 3 + 12 = 15 following bytes.
      for (int k = 0; k < kW; ++k) r ^= word[kW - 1 - k][(v >> (8 * k)) & 0xFF];
      return r;
    };
    auto step = [&] {
      for (int i = 0; i < 4; ++i) {
        lane[i] = advance(lane[i]) ^ LoadWord<V>(p + i * kW);
      }
      p += kStep;
      n -= kStep;
    };
    // With more than 256 bytes left, the prefetched address is still inside the input. A round is
    // 64 bytes: four steps of 4-byte words or two of 8-byte words.
    while (n > 256) {
      __builtin_prefetch(p + 256, 0, 0);
      for (int s = 0; s < 64 / kStep; ++s) step();
    }
    while (n >= kStep) step();
    // Fold: each lane's last word runs through the byte table into the next.
    crc = 0;
    for (int i = 0; i < 4; ++i) {
      crc ^= lane[i];
      for (int k = 0; k < kW; ++k) crc = table[crc & 0xFF] ^ (crc >> 8);
    }
  }
  // Fewer than kStep bytes are left after the lanes, or fewer than 2 * kStep when the input was
  // too short for them.
  return BytesStep(table, crc, p, n);
}

// A shift by the full width of V is undefined, so a degree that fills the type needs its own case.
// Degree 12 gives 0xFFF.
template <typename V>
V Mask(int degree) {
  return degree == 8 * static_cast<int>(sizeof(V)) ? ~V{0}
                                                   : (V{1} << degree) - 1;
}

// Adds k modulo 2^degree, then rotates right within `degree` bits. With degree 8, rotate 5 and a
// low byte of k of 0x1B, crc 0 becomes 0x1B and then 0xD8.
template <typename V>
V ScrambleValue(V crc, V k, int degree, int rotate) {
  const V mask = Mask<V>(degree);
  const V v = (crc + k) & mask;
  return ((v >> rotate) | (v << (degree - rotate))) & mask;
}

// Undoes ScrambleValue in reverse order: rotate left, then subtract. 0xD8 goes back to 0x1B and to
// 0. crc is masked before the right shift, or bits above the degree would be moved down into the
// result.
template <typename V>
V UnscrambleValue(V crc, V k, int degree, int rotate) {
  const V mask = Mask<V>(degree);
  const V v = ((crc << rotate) | ((crc & mask) >> (degree - rotate))) & mask;
  return (v - k) & mask;
}

// roll[b] = effect of byte b leaving a window of roll_length bytes, plus
// the start value's share, so Roll needs one lookup per side.
template <typename V>
void FillRollTable(V poly, V empty_shifted, V start_term, V* roll) {
  V w[1][256];
  FillWordTable(poly, empty_shifted, 1, w);
  for (int b = 0; b < 256; ++b) roll[b] = w[0][b] ^ start_term;
}

}  // namespace

// Works for every degree up to 128, as Multiply looks only at the low `degree` bits of *a.
void PolyMultiply(uint128* a, uint128 b, uint128 poly, int degree) {
  *a = Multiply(*a, b, poly, degree);
}

// ---- CRC32 ----

void CRC32::InitTables() {
  // The order matters: BytesStep needs table0_, and ExtendByZeroesValue needs table0_ and zeroes_.
  // The polynomial, degree_ and roll_length_ must be set before the call.
  const uint32_t poly = static_cast<uint32_t>(poly_lo_);
  FillWordTable<uint32_t>(poly, poly, 1, &table0_);
  // Entry 128 moved on by 12 zero bytes, the three other 4-byte lanes, so that each row of table_
  // skips them.
  const uint32_t seed = BytesStep<uint32_t>(table0_, poly, zeroes, 12);
  FillWordTable<uint32_t>(poly, seed, 4, table_);
  FillZeroesTable<uint32_t>(poly, degree_, zeroes_);
  const uint32_t e = ExtendByZeroesValue(poly, roll_length_);
  // Roll appends the new byte first, which leaves the start value one byte too far along. Stepping
  // poly with 0x80 gives poly * x^8 + poly, and moving that over the window gives the term that
  // removes the start value at its old distance and puts it back at the right one.
  const uint32_t c = ExtendByZeroesValue(
      ByteStep<uint32_t>(table0_, poly, 0x80), roll_length_);
  FillRollTable<uint32_t>(poly, e, c, roll_);
}

uint32_t CRC32::ExtendValue(uint32_t crc, const uint8_t* p, int64_t n) const {
  return ExtendLanes<uint32_t>(table0_, table_, crc, p, n);
}

uint32_t CRC32::ExtendByZeroesValue(uint32_t crc, int64_t n) const {
  return ExtendByZeroesWith<uint32_t>(table0_, zeroes_,
                                      static_cast<uint32_t>(poly_lo_), degree_,
                                      crc, n);
}

// Works on the low 32 bits of *lo and leaves *hi as it was.
void CRC32::Extend(uint64_t* lo, uint64_t*, const void* bytes,
                   int64_t length) const {
  *lo = ExtendValue(static_cast<uint32_t>(*lo),
                    static_cast<const uint8_t*>(bytes), length);
}

void CRC32::ExtendByZeroes(uint64_t* lo, uint64_t*, int64_t length) const {
  *lo = ExtendByZeroesValue(static_cast<uint32_t>(*lo), length);
}

void CRC32::Scramble(uint64_t* lo, uint64_t*) const {
  *lo = ScrambleValue<uint32_t>(static_cast<uint32_t>(*lo),
                                static_cast<uint32_t>(kScrambleLo), degree_,
                                rotate_);
}

void CRC32::Unscramble(uint64_t* lo, uint64_t*) const {
  *lo = UnscrambleValue<uint32_t>(static_cast<uint32_t>(*lo),
                                  static_cast<uint32_t>(kScrambleLo), degree_,
                                  rotate_);
}

// Valid only while the value covers exactly roll_length bytes from Empty, with o_byte the oldest
// of them. The first lookup and the shift append i_byte; roll_ then cancels o_byte and corrects
// the start value.
void CRC32::Roll(uint64_t* lo, uint64_t*, uint8_t o_byte,
                 uint8_t i_byte) const {
  const uint32_t c = static_cast<uint32_t>(*lo);
  *lo = table0_[(c & 0xFF) ^ i_byte] ^ (c >> 8) ^ roll_[o_byte];
}

// ---- CRC64 ----

void CRC64::InitTables() {
  const uint64_t poly = poly_lo_;
  FillWordTable<uint64_t>(poly, poly, 1, &table0_);
  // The three other lanes are 8-byte words here, hence 24 zero bytes.
  const uint64_t seed = BytesStep<uint64_t>(table0_, poly, zeroes, 24);
  FillWordTable<uint64_t>(poly, seed, 8, table_);
  FillZeroesTable<uint64_t>(poly, degree_, zeroes_);
  // The same two roll terms as in CRC32::InitTables, so table0_ and zeroes_ must be filled by now.
  const uint64_t e = ExtendByZeroesWith<uint64_t>(table0_, zeroes_, poly,
                                                  degree_, poly, roll_length_);
  const uint64_t c = ExtendByZeroesWith<uint64_t>(
      table0_, zeroes_, poly, degree_, ByteStep<uint64_t>(table0_, poly, 0x80),
      roll_length_);
  FillRollTable<uint64_t>(poly, e, c, roll_);
}

uint64_t CRC64::ExtendValue(uint64_t crc, const uint8_t* p, int64_t n) const {
  return ExtendLanes<uint64_t>(table0_, table_, crc, p, n);
}

void CRC64::Extend(uint64_t* lo, uint64_t*, const void* bytes,
                   int64_t length) const {
  *lo = ExtendValue(*lo, static_cast<const uint8_t*>(bytes), length);
}

void CRC64::ExtendByZeroes(uint64_t* lo, uint64_t*, int64_t length) const {
  *lo = ExtendByZeroesWith<uint64_t>(table0_, zeroes_, poly_lo_, degree_, *lo,
                                     length);
}

void CRC64::Scramble(uint64_t* lo, uint64_t*) const {
  *lo = ScrambleValue<uint64_t>(*lo, kScrambleLo, degree_, rotate_);
}

void CRC64::Unscramble(uint64_t* lo, uint64_t*) const {
  *lo = UnscrambleValue<uint64_t>(*lo, kScrambleLo, degree_, rotate_);
}

void CRC64::Roll(uint64_t* lo, uint64_t*, uint8_t o_byte,
                 uint8_t i_byte) const {
  const uint64_t c = *lo;
  *lo = table0_[(c & 0xFF) ^ i_byte] ^ (c >> 8) ^ roll_[o_byte];
}

// ---- CRC128 ----

namespace {

uint128 Join(uint64_t lo, uint64_t hi) { return (uint128{hi} << 64) | lo; }

void Split(uint128 v, uint64_t* lo, uint64_t* hi) {
  *lo = static_cast<uint64_t>(v);
  *hi = static_cast<uint64_t>(v >> 64);
}

}  // namespace

void CRC128::InitTables() {
  const uint128 poly = Join(poly_lo_, poly_hi_);
  FillWordTable<uint128>(poly, poly, 1, &table0_);
  // A 128-bit register is wider than the 4-byte words it takes, so the
  // words go through one register (slicing by four) rather than in lanes.
  FillWordTable<uint128>(poly, poly, 4, table_);
  FillZeroesTable<uint128>(poly, degree_, zeroes_);
  const uint128 e = ExtendByZeroesWith<uint128>(table0_, zeroes_, poly,
                                                degree_, poly, roll_length_);
  const uint128 c = ExtendByZeroesWith<uint128>(
      table0_, zeroes_, poly, degree_, ByteStep<uint128>(table0_, poly, 0x80),
      roll_length_);
  FillRollTable<uint128>(poly, e, c, roll_);
}

uint128 CRC128::ExtendValue(uint128 crc, const uint8_t* p, int64_t n) const {
  while (n > 0 && (reinterpret_cast<uintptr_t>(p) & 3) != 0) {
    crc = ByteStep(table0_, crc, *p++);
    --n;
  }
  while (n >= 4) {
    // Only the low 32 bits of the register meet the word. The rest slides down by 32 bits, and the
    // first byte, with three more behind it, takes row 3.
    const uint128 v = crc ^ absl::little_endian::Load32(p);
    crc = (v >> 32) ^ table_[3][v & 0xFF] ^ table_[2][(v >> 8) & 0xFF] ^
          table_[1][(v >> 16) & 0xFF] ^ table_[0][(v >> 24) & 0xFF];
    p += 4;
    n -= 4;
  }
  return BytesStep(table0_, crc, p, n);
}

void CRC128::Extend(uint64_t* lo, uint64_t* hi, const void* bytes,
                    int64_t length) const {
  // Both halves are read into one value before Split writes them back, so updating in place is
  // sound.
  Split(ExtendValue(Join(*lo, *hi), static_cast<const uint8_t*>(bytes), length),
        lo, hi);
}

void CRC128::ExtendByZeroes(uint64_t* lo, uint64_t* hi, int64_t length) const {
  Split(ExtendByZeroesWith<uint128>(table0_, zeroes_, Join(poly_lo_, poly_hi_),
                                    degree_, Join(*lo, *hi), length),
        lo, hi);
}

void CRC128::Scramble(uint64_t* lo, uint64_t* hi) const {
  Split(ScrambleValue<uint128>(Join(*lo, *hi), Join(kScrambleLo, kScrambleHi),
                               degree_, rotate_),
        lo, hi);
}

void CRC128::Unscramble(uint64_t* lo, uint64_t* hi) const {
  Split(UnscrambleValue<uint128>(Join(*lo, *hi),
                                 Join(kScrambleLo, kScrambleHi), degree_,
                                 rotate_),
        lo, hi);
}

void CRC128::Roll(uint64_t* lo, uint64_t* hi, uint8_t o_byte,
                  uint8_t i_byte) const {
  const uint128 c = Join(*lo, *hi);
  Split(table0_[static_cast<uint8_t>(c) ^ i_byte] ^ (c >> 8) ^ roll_[o_byte],
        lo, hi);
}

}  // namespace crc_internal
