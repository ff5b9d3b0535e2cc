/*
 * Converts a run of UTF-8 text by table lookup, writing each result at the offset and width of its
 * source. Load turns a table of contents into four sorted arrays and refuses any whose widths do
 * not fit. Create and the default constructor both go through it: the first hands a failure back
 * as a status, the second aborts. Convert then only reads the loaded tables, using one pair of
 * them per call. The registration at the end makes the converter available by name.
 */
#include "i18n/cjk/c2c/c2c_converter_021606.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "util/registration/registerer.h"

namespace c2c_021606_production {
namespace {

// The largest 32-bit signed value. Load compares sizes with it before the bytes are parsed.
constexpr size_t kMaxBlobSize = 0x7FFFFFFF;

// 1 + the continuation bytes that follow `p`, cut at `end`.
inline int C2CCharLength(const unsigned char* p, const unsigned char* end) {
  // The lead byte is not examined: only continuation bytes are counted. A character cut after two
  // bytes (E4 B9) therefore has length 2, and the result is at least 1, so the loop in Convert
  // always advances.
  int n = 1;
  while (p + n < end && (p[n] & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

absl::Status C2CConverter021606::Load(const C2CDictionaryEntry* toc, Tables* tables) {
  if (toc == nullptr) return absl::InvalidArgumentError("no table of contents");
  // Entries may come in any order, because the name picks the slot. A name listed twice keeps the
  // later table.
  for (const C2CDictionaryEntry* e = toc; e->name != nullptr; ++e) {
    std::unique_ptr<SortedArrayBT>* slot = nullptr;
    uint32_t key_bytes = 3;
    const absl::string_view name(e->name);
    if (name == "C2C.dic.sc2tc_unigram") {
      slot = &tables->sc2tc_unigram;
    } else if (name == "C2C.dic.sc2tc_bigram") {
      slot = &tables->sc2tc_bigram;
      key_bytes = 6;
    } else if (name == "C2C.dic.tc2sc_unigram") {
      slot = &tables->tc2sc_unigram;
    } else if (name == "C2C.dic.tc2sc_bigram") {
      slot = &tables->tc2sc_bigram;
      key_bytes = 6;
    } else {
      return absl::InvalidArgumentError(absl::StrCat("unknown dictionary \"", name, "\""));
    }
    if (e->data == nullptr || e->size > kMaxBlobSize) {
      return absl::InvalidArgumentError(absl::StrCat("dictionary ", name, " has no valid bytes"));
    }
    absl::StatusOr<std::unique_ptr<SortedArrayBT>> table =
        SortedArrayBT::Create(absl::string_view(e->data, e->size));
    if (!table.ok()) {
      return absl::InvalidArgumentError(
          absl::StrCat("dictionary ", name, ": ", table.status().message()));
    }
    // Convert writes value_bytes() where it read key_bytes(): a table of
    // other widths would write past the run.
    if ((*table)->key_bytes() != key_bytes || (*table)->value_bytes() != key_bytes ||
        (*table)->ka_bits() % 8 != 0 || (*table)->kb_bits() % 8 != 0 ||
        (*table)->value_bits() % 8 != 0) {
      return absl::InvalidArgumentError(absl::StrCat(
          "dictionary ", name, " does not map ", key_bytes, " bytes to ", key_bytes, " bytes"));
    }
    *slot = *std::move(table);
  }
  // The loop cannot notice an entry that is absent, since the list may end early, so the four
  // slots are checked once it is done.
  if (!tables->sc2tc_unigram || !tables->sc2tc_bigram || !tables->tc2sc_unigram ||
      !tables->tc2sc_bigram) {
    return absl::InvalidArgumentError(
        "sc2tc_unigram_loaded && sc2tc_bigram_loaded && tc2sc_unigram_loaded && "
        "tc2sc_bigram_loaded");
  }
  return absl::OkStatus();
}

absl::StatusOr<std::unique_ptr<C2CConverter021606>> C2CConverter021606::Create(
    const C2CDictionaryEntry* table_of_contents) {
  // The tables are filled in a local first, so a failed load never yields a half-built converter.
  Tables tables;
  absl::Status loaded = Load(table_of_contents, &tables);
  if (!loaded.ok()) return loaded;
  return std::unique_ptr<C2CConverter021606>(new C2CConverter021606(std::move(tables)));
}

C2CConverter021606::C2CConverter021606(Tables tables) : tables_(std::move(tables)) {}

C2CConverter021606::C2CConverter021606() {
  const absl::Status loaded = Load(c2c_dictionary_create(), &tables_);
  if (!loaded.ok()) {
    std::fprintf(stderr, "FATAL ERROR: assertion error in %s line %d: %s\n", __FILE__, __LINE__,
                 std::string(loaded.message()).c_str());
    std::abort();
  }
}

C2CConverter021606::~C2CConverter021606() = default;

bool C2CConverter021606::Convert(const char* src, int src_len, char* dst, int* dst_len,
                                 C2CDirection direction) const {
  // This precedes the assignment below, so a refused call leaves the caller's `*dst_len` as it
  // was.
  if (*dst_len < src_len) return false;
  // Past the capacity check, a negative length counts as an empty run: nothing is written,
  // `*dst_len` becomes 0 and the answer is true.
  if (src_len < 0) src_len = 0;
  *dst_len = src_len;
  const SortedArrayBT* unigrams;
  const SortedArrayBT* bigrams;
  if (direction == SC2TC) {
    unigrams = tables_.sc2tc_unigram.get();
    bigrams = tables_.sc2tc_bigram.get();
  } else {
    unigrams = tables_.tc2sc_unigram.get();
    bigrams = tables_.tc2sc_bigram.get();
  }
  const auto* p = reinterpret_cast<const unsigned char*>(src);
  const auto* end = p + src_len;
  auto* out = reinterpret_cast<unsigned char*>(dst);
  while (p < end) {
    const int n = C2CCharLength(p, end);
    if (n == 3) {
      // The length tests come before the lookup, which needs six readable bytes holding two
      // three-byte characters. In a nine-byte run whose first pair matches, `p` goes from 0 to 6,
      // and the last three bytes can only be looked up alone.
      if (end - p >= 6 && C2CCharLength(p + 3, end) == 3 &&
          bigrams->GetValueByteAligned(p, out)) {
        p += 6;
        out += 6;
        continue;
      }
      // A character without an entry stands for itself; copying it keeps `out` in step with `p`.
      if (!unigrams->GetValueByteAligned(p, out)) std::memcpy(out, p, 3);
    } else {
      std::memcpy(out, p, n);
    }
    p += n;
    out += n;
  }
  return true;
}

namespace {

// The version has no effect here: "C2CConverter021606+x" gives the same converter as the bare
// name.
C2CConverterInterface* NewC2CConverter021606(const char* /*version*/) {
  return new C2CConverter021606();
}

// Recorded under the file and line that the registry's diagnostics have
// always named for this converter.
const util_registration::internal::StaticRegistrationToken kC2CConverter021606Registration
    [[maybe_unused]] =
        util_registration::internal::RegisterStatically<C2CConverterInterfaceRegisterer>(
            "C2CConverter021606",
            "i18n/cjk/c2c/char_bigram/c2c_021606_production/c2c-converter-register", 72,
            &NewC2CConverter021606);

}  // namespace

}  // namespace c2c_021606_production
