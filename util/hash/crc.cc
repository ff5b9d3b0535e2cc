// CRC facade: polynomial tables, creation of the table-driven objects and
// the process-wide cache of shared default objects.
#include "util/hash/crc.h"

#include <atomic>
#include <utility>

#include "base/sync/call_once.h"
#include "absl/base/const_init.h"
#include "absl/base/macros.h"
#include "absl/base/thread_annotations.h"
#include "util/hash/crc_check.h"
#include "util/hash/crc_internal.h"
#include "absl/synchronization/mutex.h"

namespace crc_internal {
namespace {

// Degrees without a row of their own take the top `degree` bits of the
// degree-128 polynomial: non-zero, with the constant term set.
constexpr uint64_t kPoly128Hi = 0xECA61DCA77452C88ull;
constexpr uint64_t kPoly128Lo = 0x21FE865C87BC0E61ull;

struct PolyTable {
  CRC::Poly rows[CRC::N_POLYS];
};

// Evaluated at compile time, so the table needs no initialisation at run time. Rows below 8 stay
// zero; Default checks the degree before it indexes the table.
constexpr PolyTable MakePolyTable() {
  PolyTable t{};
  const uint128 p128 = (uint128{kPoly128Hi} << 64) | kPoly128Lo;
  for (int d = 8; d < CRC::N_POLYS; ++d) {
    // For degree 12 the shift is 116 and leaves 0xECA, whose bit 11, the constant term in
    // reflected order, is set. Up to degree 64 the high half comes out zero.
    const uint128 v = p128 >> (128 - d);
    t.rows[d] = {static_cast<uint64_t>(v), static_cast<uint64_t>(v >> 64), d};
  }
  t.rows[8] = {0xAF, 0, 8};
  t.rows[16] = {0x9F18, 0, 16};
  t.rows[32] = {0xB9E50C1D, 0, 32};
  t.rows[64] = {0xAB0547580DAAC74Eull, 0, 64};
  t.rows[128] = {kPoly128Lo, kPoly128Hi, 128};
  return t;
}

constexpr PolyTable kPolyTable = MakePolyTable();

// Cache slots: 8..128 by degree, 129 + name for the standard polynomials.
constexpr int kNumSlots = CRC::N_POLYS + CRC::N_STANDARD;

// Constant initialisation makes the lock usable from other static initialisers. Each slot heads a
// list linked through next_, with one object per roll length.
absl::Mutex crc_mu(absl::kConstInit);
CRCImpl* crc_defaults[kNumSlots] ABSL_GUARDED_BY(crc_mu) = {};

}  // namespace

const CRC::Poly (&poly_list)[CRC::N_POLYS] = kPolyTable.rows;

// Rows are bit-reflected with the leading term left out: x^8 + x^2 + x + 1 is 0x07 in normal order
// and 0xE0 here. They follow the order of the enum, so a row's index equals its name's value.
const StandardPoly standard_poly_list[CRC::N_STANDARD] = {
    {CRC::CRC8_ATM, {0xE0, 0, 8}},
    {CRC::CRC8_8D, {0xB1, 0, 8}},
    {CRC::CRC8_MAXIM, {0x8C, 0, 8}},
    {CRC::CRC8_DVB_S2, {0xAB, 0, 8}},
    {CRC::CRC8_SAE_J1850, {0xB8, 0, 8}},
    {CRC::CRC10_ATM, {0x331, 0, 10}},
    {CRC::CRC11_FLEXRAY, {0x50E, 0, 11}},
    {CRC::CRC12_TELECOM, {0xF01, 0, 12}},
    {CRC::CRC15_CAN, {0x4CD1, 0, 15}},
    {CRC::CRC16_CCITT, {0x8408, 0, 16}},
    {CRC::CRC16_DNP, {0xA6BC, 0, 16}},
    {CRC::CRC16_IBM, {0xA001, 0, 16}},
    {CRC::CRC24_OPENPGP, {0xDF3261, 0, 24}},
    {CRC::CRC30_CDMA, {0x38E74301, 0, 30}},
    {CRC::CRC32_IEEE, {0xEDB88320, 0, 32}},
    {CRC::CRC32C, {0x82F63B78, 0, 32}},
    {CRC::CRC32K, {0xEB31D82E, 0, 32}},
    {CRC::CRC64_ISO, {0xD800000000000000ull, 0, 64}},
    {CRC::CRC64_ECMA, {0xC96C5795D7870F42ull, 0, 64}},
};

const uint8_t zeroes[256] = {};

const StandardPoly* LookupStandardPolyByName(CRC::CRCName name) {
  for (const StandardPoly& row : standard_poly_list) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Finds or creates the shared object for a slot and roll length. A hit ignores `poly`, so a slot
// has to stand for one polynomial. Lookups share the lock and creation takes it exclusively.
// Nothing is unlinked or freed, so the returned pointer stays valid after the lock is released.
const CRC* MakeDefault(int slot, const CRC::Poly& poly, size_t roll_length) {
  {
    absl::ReaderMutexLock lock(&crc_mu);
    for (CRCImpl* p = crc_defaults[slot]; p != nullptr; p = p->next_) {
      if (p->roll_length_ == roll_length) return p;
    }
  }
  absl::MutexLock lock(&crc_mu);
  // Another thread may have made it while the lock was free.
  for (CRCImpl* p = crc_defaults[slot]; p != nullptr; p = p->next_) {
    if (p->roll_length_ == roll_length) return p;
  }
  // The tables are built with crc_mu held, so nothing reached from NewInternal may call Default or
  // Standard: they would wait for the same lock.
  CRCImpl* crc =
      CRCImpl::NewInternal(poly.lo, poly.hi, poly.degree, roll_length);
  crc->is_default_ = true;
  // The object is complete before it is linked in, and setting is_default_ makes its destructor
  // fail the check if someone deletes it.
  crc->next_ = crc_defaults[slot];
  crc_defaults[slot] = crc;
  return crc;
}

namespace {

// The CRC-32C row, looked up once.
std::atomic<uint32_t> crc32c_once{0};
const StandardPoly* crc32c_row = nullptr;

void LookUpRow(void* name) {
  crc32c_row = LookupStandardPolyByName(*static_cast<CRC::CRCName*>(name));
}

// The row pointer is written inside the one-time call and read after it, so callers should come
// through here and not read crc32c_row directly.
const StandardPoly* Crc32cRow() {
  static CRC::CRCName name = CRC::CRC32C;
  base::CallOnce(&crc32c_once, LookUpRow, &name);
  return crc32c_row;
}

}  // namespace

std::unique_ptr<CRCImpl> TryNewCRC32AcceleratedX86ARMCombined(uint64_t lo,
                                                              uint64_t hi,
                                                              int32_t degree) {
  const StandardPoly* row = Crc32cRow();
  // The degree is compared too, since the same bits at another degree are a different polynomial.
  // Processor support is not tested here: the class falls back to the byte tables in its own
  // Extend.
  if (lo != row->poly.lo || hi != row->poly.hi || degree != row->poly.degree) {
    return nullptr;
  }
  return std::make_unique<CRC32AcceleratedX86ARMCombined>();
}

std::unique_ptr<CRCImpl> TryNewCRCHWPolyMul(uint64_t, uint64_t,
                                            int32_t degree) {
  // Wider generators would need wider folding constants.
  if (degree > 64 || !HasCarrylessMultiply()) return nullptr;
  if (degree <= 32) return std::make_unique<CRC32HWPolyMul>();
  return std::make_unique<CRC64HWPolyMul>();
}

namespace {

void CheckPolynomial(uint64_t lo, uint64_t hi, int32_t degree) {
  TOLVA_CRC_CHECK(8 <= degree && degree <= 128,
                  "8 <= degree && degree <= 128", "precondition");
  TOLVA_CRC_CHECK(lo != 0 || hi != 0, "lo != 0 || hi != 0", "precondition");
}

std::unique_ptr<CRCImpl> NewTableClass(int32_t degree) {
  if (degree <= 32) return std::make_unique<CRC32>();
  if (degree <= 64) return std::make_unique<CRC64>();
  return std::make_unique<CRC128>();
}

}  // namespace

CRCImpl* CRCImpl::NewInternal(uint64_t lo, uint64_t hi, int32_t degree,
                              size_t roll_length) {
  CheckPolynomial(lo, hi, degree);
  // The order matters: CRC-32C also qualifies for the general folding class, so the specialised
  // class has to be tried first. The table classes accept whatever degree is left.
  std::unique_ptr<CRCImpl> crc =
      TryNewCRC32AcceleratedX86ARMCombined(lo, hi, degree);
  if (crc == nullptr) crc = TryNewCRCHWPolyMul(lo, hi, degree);
  if (crc == nullptr) crc = NewTableClass(degree);
  return Finish(std::move(crc), lo, hi, degree, roll_length);
}

// Skips both accelerated choices, so the same polynomial can be had on the plain table code
// whatever the processor offers.
CRCImpl* CRCImpl::NewTableDriven(uint64_t lo, uint64_t hi, int32_t degree,
                                 size_t roll_length) {
  CheckPolynomial(lo, hi, degree);
  return Finish(NewTableClass(degree), lo, hi, degree, roll_length);
}

CRCImpl* CRCImpl::Finish(std::unique_ptr<CRCImpl> crc, uint64_t lo,
                         uint64_t hi, int32_t degree, size_t roll_length) {
  crc->is_default_ = false;
  crc->next_ = nullptr;
  crc->roll_length_ = roll_length;
  crc->degree_ = degree;
  crc->rotate_ = degree / 2 + 1;
  crc->poly_lo_ = lo;
  crc->poly_hi_ = hi;
  // Has to come after the assignments above, because InitTables derives its constants from members
  // such as poly_lo_ and degree_.
  crc->InitTables();
  // Ownership passes to the caller as a raw pointer: CRC::New wraps it in a unique_ptr, while
  // MakeDefault keeps it for the life of the process.
  return crc.release();
}

std::vector<std::unique_ptr<CRC>> NewCRC32AcceleratedX86ARMCombinedAll() {
  std::vector<std::unique_ptr<CRC>> all;
  const StandardPoly* row = Crc32cRow();
  // Built directly and not through the cache, so the caller owns the object and may destroy it.
  all.emplace_back(CRCImpl::NewInternal(row->poly.lo, row->poly.hi,
                                        row->poly.degree, 0));
  return all;
}

CRCImpl::~CRCImpl() {
  TOLVA_CRC_CHECK(!this->is_default_, "!this->is_default_", "");
}

void CRCImpl::Empty(uint64_t* lo, uint64_t* hi) const {
  *lo = poly_lo_;
  *hi = poly_hi_;
}

}  // namespace crc_internal

CRC::~CRC() = default;

const CRC* CRC::Default(int32_t degree, size_t roll_length) {
  TOLVA_CRC_CHECK(8 <= degree && degree <= 128,
                  "8 <= degree && degree <= 128", "precondition");
  return crc_internal::MakeDefault(degree, crc_internal::poly_list[degree],
                                   roll_length);
}

const CRC* CRC::Standard(CRCName name, size_t roll_length) {
  size_t i = 0;
  while (i < ABSL_ARRAYSIZE(crc_internal::standard_poly_list) &&
         crc_internal::standard_poly_list[i].name != name) {
    ++i;
  }
  TOLVA_CRC_CHECK(i != ABSL_ARRAYSIZE(crc_internal::standard_poly_list),
                  "i != ABSL_ARRAYSIZE(crc_internal::standard_poly_list)",
                  "CRC implementation doesn't know CRC name");
  // The standard slots follow the 129 degree slots: CRC32C is row 15 and takes slot 144. It
  // therefore never shares an object with Default(32), whose polynomial differs.
  return crc_internal::MakeDefault(
      CRC::N_POLYS + static_cast<int>(i),
      crc_internal::standard_poly_list[i].poly, roll_length);
}

std::unique_ptr<CRC> CRC::New(uint64_t lo, uint64_t hi, int32_t degree,
                              size_t roll_length) {
  return std::unique_ptr<CRC>(
      crc_internal::CRCImpl::NewInternal(lo, hi, degree, roll_length));
}

void CRC::Concat(uint64_t* lo, uint64_t* hi, uint64_t b_lo, uint64_t b_hi,
                 int64_t b_length) const {
  // Checksums are affine in their input: remove A's start value, move A's
  // part past B's bytes and add B's checksum.
  uint64_t e_lo, e_hi;
  Empty(&e_lo, &e_hi);
  uint64_t t_lo = *lo ^ e_lo;
  uint64_t t_hi = *hi ^ e_hi;
  // At this point t is a difference of two registers, in which the start value has cancelled. B's
  // checksum brings its own start value, so it is counted once. With b_length 0, B's checksum is
  // Empty() and the result is A's checksum again.
  ExtendByZeroes(&t_lo, &t_hi, b_length);
  *lo = b_lo ^ t_lo;
  *hi = b_hi ^ t_hi;
}
