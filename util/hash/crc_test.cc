/*
 * Checks the CRC classes against independent sources: fixed expected values, zlib, a bit-at-a-time
 * reference and each other. Most tests take an object from CRC::Default or CRC::Standard, run a
 * checksum from its Empty value and compare both 64-bit halves. The shortcuts (ExtendByZeroes,
 * Concat, Roll, folding) are each compared with the plain computation they replace. The remaining
 * tests cover scrambling, ownership, the sharing of default objects between threads and the checks
 * that end the process. Random data comes from fixed seeds, so a failure repeats.
 */
#include "util/hash/crc.h"

#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "util/hash/crc_internal.h"

namespace {

using crc_internal::uint128;

// Both halves are compared, so a class of degree up to 64 that wrote to hi would fail too.
struct Value {
  uint64_t lo = 0, hi = 0;
  bool operator==(const Value& o) const { return lo == o.lo && hi == o.hi; }
};

std::ostream& operator<<(std::ostream& os, const Value& v) {
  return os << std::hex << "0x" << v.hi << ":" << v.lo;
}

Value EmptyOf(const CRC* crc) {
  Value v;
  crc->Empty(&v.lo, &v.hi);
  return v;
}

Value Checksum(const CRC* crc, const void* data, int64_t n) {
  Value v = EmptyOf(crc);
  crc->Extend(&v.lo, &v.hi, data, n);
  return v;
}

Value Checksum(const CRC* crc, const std::string& s) {
  return Checksum(crc, s.data(), s.size());
}

// The definition, one bit at a time: no tables, no lanes.
Value Reference(const CRC::Poly& poly, Value start, const uint8_t* p,
                size_t n) {
  // g and c use the classes' reflected form, held in 128 bits for every degree so that one loop
  // serves all.
  const uint128 g = (uint128{poly.hi} << 64) | poly.lo;
  uint128 c = (uint128{start.hi} << 64) | start.lo;
  for (size_t i = 0; i < n; ++i) {
    // The byte enters at the low bits, and eight shifts then move it through. Byte 0x80 in a zero
    // register reaches bit 0 after seven plain shifts, and the eighth leaves g.
    c ^= p[i];
    for (int b = 0; b < 8; ++b) c = (c & 1) ? (c >> 1) ^ g : c >> 1;
  }
  Value v{static_cast<uint64_t>(c), static_cast<uint64_t>(c >> 64)};
  // Classes of degree up to 64 leave hi alone, so the expected value carries over the caller's.
  if (poly.degree <= 64) v.hi = start.hi;
  return v;
}

std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// The Empty value of an object is its polynomial, so the generator can be read back from it.
CRC::Poly PolyOf(const CRC* crc, int degree) {
  Value e = EmptyOf(crc);
  return {e.lo, e.hi, degree};
}

TEST(CrcTest, DefaultPolynomialsAndPublishedValues) {
  EXPECT_EQ(EmptyOf(CRC::Default(16, 0)), (Value{0x9F18, 0}));
  EXPECT_EQ(EmptyOf(CRC::Default(32, 0)), (Value{0xB9E50C1D, 0}));
  EXPECT_EQ(EmptyOf(CRC::Default(64, 0)), (Value{0xAB0547580DAAC74Eull, 0}));
  EXPECT_EQ(EmptyOf(CRC::Default(128, 0)),
            (Value{0x21FE865C87BC0E61ull, 0xECA61DCA77452C88ull}));

  EXPECT_EQ(Checksum(CRC::Default(16, 0), "abc").lo, 0x298Bu);
  Value v32 = Checksum(CRC::Default(32, 0), "abc");
  EXPECT_EQ(v32.lo, 0x546208AAu);
  // Degree 32 rotates by 17: 0x546208AA + 0x2E76E41B = 0x82D8ECC5, which rotated right by 17 bits
  // is 0x7662C16C.
  CRC::Default(32, 0)->Scramble(&v32.lo, &v32.hi);
  EXPECT_EQ(v32.lo, 0x7662C16Cu);
  EXPECT_EQ(Checksum(CRC::Default(64, 0), "abc").lo, 0xFB954136021648ABull);

  // Every default polynomial has exactly its degree: the constant term set
  // and nothing above.
  for (int d = 8; d <= 128; ++d) {
    const CRC::Poly& p = crc_internal::poly_list[d];
    const uint128 v = (uint128{p.hi} << 64) | p.lo;
    EXPECT_EQ(p.degree, d);
    EXPECT_EQ((v >> (d - 1)), 1u) << d;
  }
}

TEST(CrcTest, StandardIeeeMatchesPublishedCheckWithInversion) {
  const CRC* ieee = CRC::Standard(CRC::CRC32_IEEE, 0);
  // The usual CRC-32 starts from all ones and inverts the result. Extend does neither, so the test
  // does both.
  Value v{0xFFFFFFFF, 0};
  ieee->Extend(&v.lo, &v.hi, "123456789", 9);
  EXPECT_EQ(static_cast<uint32_t>(~v.lo), 0xCBF43926u);
  // Started at Empty and not inverted, the value is another one.
  const uint32_t plain = Checksum(ieee, "123456789").lo;
  EXPECT_NE(plain, 0xCBF43926u);
  EXPECT_NE(~plain, 0xCBF43926u);

  // And agrees with zlib over long unaligned data.
  const std::string data = RandomBytes(100003, 1);
  for (size_t offset : {0, 1, 3}) {
    Value z{0xFFFFFFFF, 0};
    ieee->Extend(&z.lo, &z.hi, data.data() + offset, data.size() - offset);
    // zlib's crc32 inverts on entry and exit itself, so its start value 0 matches the register of
    // all ones above.
    const uLong want =
        crc32(0, reinterpret_cast<const Bytef*>(data.data() + offset),
              data.size() - offset);
    EXPECT_EQ(static_cast<uint32_t>(~z.lo), want) << offset;
  }
}

// Every class (lanes of 4 and 8 bytes, the 128-bit register, the CRC-32C
// instruction) against the bit-at-a-time definition, for lengths and
// alignments around the lane and unrolling thresholds.
TEST(CrcTest, ExtendEqualsDefinitionForAllClassesLengthsAndAlignments) {
  std::vector<std::pair<const CRC*, CRC::Poly>> crcs;
  // 32/33 and 64/65 lie on either side of the borders between the classes; degrees such as 12, 31,
  // 40 and 100 leave part of the register type unused.
  for (int d : {8, 12, 16, 31, 32, 33, 40, 64, 65, 100, 127, 128}) {
    const CRC* crc = CRC::Default(d, 0);
    crcs.push_back({crc, PolyOf(crc, d)});
  }
  const CRC* c32c = CRC::Standard(CRC::CRC32C, 0);
  // Makes sure the instruction-based class is the one under test, as its values alone would not
  // tell it from CRC32.
  ASSERT_NE(dynamic_cast<const crc_internal::CRC32AcceleratedX86ARMCombined*>(c32c),
            nullptr);
  crcs.push_back({c32c, PolyOf(c32c, 32)});

  // The furthest read is offset 7 plus 1192 bytes, which ends at 1199.
  const std::string data = RandomBytes(1200, 2);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  for (const auto& [crc, poly] : crcs) {
    for (size_t offset = 0; offset < 8; ++offset) {
      // 32 and 64 bytes are where the 4-byte and 8-byte lanes begin on aligned input, and 256/257
      // straddle the limit of the unrolled loop.
      for (size_t n : {0, 1, 3, 15, 16, 31, 32, 33, 63, 64, 65, 100, 255, 256,
                       257, 300, 511, 700, 1000, 1192}) {
        Value start = EmptyOf(crc);
        start.lo ^= 0x5A5A;  // also from a value other than Empty
        Value got = start;
        crc->Extend(&got.lo, &got.hi, bytes + offset, n);
        ASSERT_EQ(got, Reference(poly, start, bytes + offset, n))
            << "degree " << poly.degree << " offset " << offset << " n " << n;
      }
    }
  }
}

TEST(CrcTest, Crc32cAcceleratedAgreesWithTables) {
  std::vector<std::unique_ptr<CRC>> all =
      crc_internal::NewCRC32AcceleratedX86ARMCombinedAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(EmptyOf(all[0].get()).lo, 0x82F63B78u);
  // CRC-32C with the usual inversion gives the published check value.
  Value v{0xFFFFFFFF, 0};
  all[0]->Extend(&v.lo, &v.hi, "123456789", 9);
  EXPECT_EQ(static_cast<uint32_t>(~v.lo), 0xE3069283u);
  // Another polynomial of the same degree must be refused, as the crc32 instruction computes
  // CRC-32C only.
  EXPECT_EQ(crc_internal::TryNewCRC32AcceleratedX86ARMCombined(0xEDB88320, 0, 32),
            nullptr);
}

// Folding serves every degree up to 64 where the processor multiplies
// carry-lessly, and gives the table classes' values bit for bit: every
// degree, the published polynomials and random ones, lengths around the
// folding thresholds, every alignment and start values of every bit.
TEST(CrcTest, FoldingEqualsTablesForEveryPolynomialUpTo64) {
  using crc_internal::CRCImpl;
  // Without the instruction, the factory must decline, and there is nothing to compare.
  if (!crc_internal::HasCarrylessMultiply()) {
    EXPECT_EQ(crc_internal::TryNewCRCHWPolyMul(0xB9E50C1D, 0, 32), nullptr);
    GTEST_SKIP() << "no PCLMULQDQ on this processor";
  }
  // The shared defaults must really be folding objects, or the comparison below would set tables
  // against tables.
  EXPECT_NE(
      dynamic_cast<const crc_internal::CRC32HWPolyMul*>(CRC::Default(32, 0)),
      nullptr);
  EXPECT_NE(
      dynamic_cast<const crc_internal::CRC64HWPolyMul*>(CRC::Default(64, 0)),
      nullptr);
  // Degree 65 no longer fits the 64-bit folding constants.
  EXPECT_EQ(crc_internal::TryNewCRCHWPolyMul(1, 1, 65), nullptr);

  std::vector<CRC::Poly> polys;
  for (int d = 8; d <= 64; ++d) polys.push_back(crc_internal::poly_list[d]);
  for (const auto& row : crc_internal::standard_poly_list) {
    if (row.poly.degree <= 64) polys.push_back(row.poly);
  }
  std::mt19937_64 gen(5);
  for (int d : {8, 9, 13, 24, 31, 32, 33, 47, 63, 64}) {
    for (int i = 0; i < 3; ++i) {
      // Shifting a 64-bit 1 by 64 is undefined, so degree 64 gets its mask directly.
      const uint64_t mask = d == 64 ? ~uint64_t{0} : (uint64_t{1} << d) - 1;
      // Any polynomial of the degree: the constant term set.
      const uint64_t lo = (gen() & mask) | (uint64_t{1} << (d - 1));
      polys.push_back({lo, 0, d});
    }
  }
  // Exactly enough for the largest case, offset 13 plus 4987 bytes.
  const std::string data = RandomBytes(5000, 6);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  for (const CRC::Poly& poly : polys) {
    std::unique_ptr<CRC> fast(
        CRCImpl::NewInternal(poly.lo, poly.hi, poly.degree, 0));
    std::unique_ptr<CRC> tables(
        CRCImpl::NewTableDriven(poly.lo, poly.hi, poly.degree, 0));
    // CRC-32C keeps its crc32-instruction class.
    if (poly.lo != 0x82F63B78 || poly.degree != 32) {
      // The two null tests must differ, so exactly one cast succeeds: the object is one of the two
      // folding classes.
      ASSERT_NE(dynamic_cast<const crc_internal::CRC32HWPolyMul*>(fast.get()) ==
                    nullptr,
                dynamic_cast<const crc_internal::CRC64HWPolyMul*>(fast.get()) ==
                    nullptr)
          << poly.degree;
    }
    for (size_t offset : {0, 1, 7, 8, 13}) {
      // 16 and 63 stay with the tables, 64 fills the four remainders with no further round, 80
      // adds one 16-byte step and 128 one 64-byte round. 4987 takes 76 such rounds after the first
      // 64 bytes, then three 16-byte steps, and leaves 11 bytes to the tables.
      for (size_t n : {16, 63, 64, 65, 79, 80, 95, 127, 128, 129, 191, 192, 255,
                       256, 1000, 4096 + 13, 4987}) {
        for (uint64_t start : {uint64_t{0}, EmptyOf(tables.get()).lo,
                               uint64_t{0x0123456789ABCDEF}}) {
          // Start values keep to the register's bits, as Extend leaves them.
          const uint64_t mask = poly.degree == 64
                                    ? ~uint64_t{0}
                                    : (uint64_t{1} << poly.degree) - 1;
          Value want{start & mask, 0};
          Value got = want;
          tables->Extend(&want.lo, &want.hi, bytes + offset, n);
          fast->Extend(&got.lo, &got.hi, bytes + offset, n);
          ASSERT_EQ(got, want) << "degree " << poly.degree << " poly 0x"
                               << std::hex << poly.lo << std::dec << " offset "
                               << offset << " n " << n;
        }
      }
    }
    // And the definition itself, once per polynomial.
    Value start{poly.lo, 0};
    Value got = start;
    fast->Extend(&got.lo, &got.hi, bytes + 3, 4096 + 13);
    // Guards against both classes agreeing on a wrong value, since the loop above compares them
    // only with each other.
    ASSERT_EQ(got, Reference(poly, start, bytes + 3, 4096 + 13))
        << "degree " << poly.degree;
  }
}

TEST(CrcTest, ExtendByZeroesEqualsExtendOverZeroBytes) {
  const std::string zeros(5000000, '\0');
  for (int d : {16, 32, 64, 100}) {
    const CRC* crc = CRC::Default(d, 0);
    // 255 uses only byte steps, 256 only a multiplication and 257 both; 4096 has a zero digit
    // before its 1. 4999999 is 63 bytes plus 256 * 0x4C4B, so four multiplications.
    for (int64_t n : {0, 1, 255, 256, 257, 4096, 65536 + 17, 4999999}) {
      // The register must not be zero here: zero bytes would leave it zero for every n, and a
      // wrong length would go unnoticed.
      Value a = Checksum(crc, "seed");
      Value b = a;
      crc->ExtendByZeroes(&a.lo, &a.hi, n);
      crc->Extend(&b.lo, &b.hi, zeros.data(), n);
      EXPECT_EQ(a, b) << "degree " << d << " n " << n;
    }
  }
}

TEST(CrcTest, ConcatJoinsChecksums) {
  for (int d : {16, 32, 64, 128}) {
    const CRC* crc = CRC::Default(d, 0);
    Value a = Checksum(crc, "12345");
    const Value b = Checksum(crc, "6789");
    // The last argument is the length in bytes of the second part, "6789", whose checksum also
    // began at Empty.
    crc->Concat(&a.lo, &a.hi, b.lo, b.hi, 4);
    EXPECT_EQ(a, Checksum(crc, "123456789")) << d;
  }
  const CRC* crc = CRC::Default(32, 0);
  Value a = Checksum(crc, "whole");
  const Value empty = EmptyOf(crc);
  // An empty second part is the bare start value with length 0, and joining it must leave the
  // first checksum unchanged.
  crc->Concat(&a.lo, &a.hi, empty.lo, empty.hi, 0);
  EXPECT_EQ(a, Checksum(crc, "whole"));
}

TEST(CrcTest, RollMovesTheWindow) {
  const std::string data = RandomBytes(64, 3);
  for (int d : {16, 32, 64, 128}) {
    for (size_t window : {1, 4, 13}) {
      const CRC* crc = CRC::Default(d, window);
      // The roll length is part of what identifies a shared object: the same pair gives the same
      // pointer, another window a different one.
      EXPECT_EQ(crc, CRC::Default(d, window));
      EXPECT_NE(crc, CRC::Default(d, window + 100));
      Value v = Checksum(crc, data.data(), window);
      // After step i the window covers bytes i + 1 to i + window. With window 4, step 0 drops byte
      // 0, takes in byte 4 and must equal a fresh checksum of bytes 1 to 4.
      for (size_t i = 0; i + window < data.size(); ++i) {
        crc->Roll(&v.lo, &v.hi, data[i], data[i + window]);
        ASSERT_EQ(v, Checksum(crc, data.data() + i + 1, window))
            << "degree " << d << " window " << window << " i " << i;
      }
    }
  }
}

TEST(CrcTest, ScrambleIsABijection) {
  std::mt19937_64 gen(4);
  for (int d : {8, 16, 31, 32, 33, 64, 100, 128}) {
    const CRC* crc = CRC::Default(d, 0);
    const uint128 mask = d == 128 ? ~uint128{0} : (uint128{1} << d) - 1;
    for (int i = 0; i < 200; ++i) {
      // Drawn in its own statement, because the order of two gen() calls within one expression is
      // unspecified.
      const uint128 high = gen();
      const uint128 r = ((high << 64) | gen()) & mask;
      // hi stays 0 up to degree 64, so the check for bits above the mask sees only what Scramble
      // wrote.
      const Value original{static_cast<uint64_t>(r),
                           d > 64 ? static_cast<uint64_t>(r >> 64) : 0};
      Value v = original;
      crc->Scramble(&v.lo, &v.hi);
      const uint128 s = (uint128{v.hi} << 64) | v.lo;
      // Scrambled values must stay within the degree; the round trip below then shows that no
      // information was lost.
      EXPECT_EQ(s & ~mask, 0u) << d;
      crc->Unscramble(&v.lo, &v.hi);
      ASSERT_EQ(v, original) << "degree " << d;
    }
  }
}

TEST(CrcTest, NewObjectsBelongToTheCaller) {
  // The same polynomial as the default of degree 32, so the values agree while the object is a
  // separate one that the unique_ptr deletes.
  std::unique_ptr<CRC> own = CRC::New(0xB9E50C1D, 0, 32, 0);
  EXPECT_NE(own.get(), CRC::Default(32, 0));
  EXPECT_EQ(Checksum(own.get(), "abc").lo, 0x546208AAu);
}

TEST(CrcTest, ConcurrentDefaultRequestsShareOneObject) {
  const CRC* seen[8] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // No other test here asks for degree 64 with window 7, so these threads compete to create the
    // object. Each writes only its own element, and the joins come before the reads.
    threads.emplace_back([&seen, i] { seen[i] = CRC::Default(64, 7); });
  }
  for (std::thread& t : threads) t.join();
  for (const CRC* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(CrcDeathTest, BrokenPreconditions) {
  EXPECT_DEATH(CRC::Default(7, 0),
               "Check 8 <= degree && degree <= 128 failed: precondition");
  EXPECT_DEATH(CRC::Default(129, 0), "failed: precondition");
  // The pattern is a regular expression, in which a bare | would mean alternation, hence the
  // escapes.
  EXPECT_DEATH(CRC::New(0, 0, 32, 0), "Check lo != 0 \\|\\| hi != 0 failed");
  EXPECT_DEATH(CRC::Standard(static_cast<CRC::CRCName>(42), 0),
               "CRC implementation doesn't know CRC name");
  // Shared default objects are not the caller's to delete; the destructor checks is_default_ and
  // ends the process.
  EXPECT_DEATH(delete CRC::Default(32, 0), "Check !this->is_default_ failed");
}

}  // namespace
