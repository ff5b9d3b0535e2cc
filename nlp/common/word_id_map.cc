#include "nlp/common/word_id_map.h"

#include <cstdint>
#include <string>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/string_view.h"
#include "nlp/common/fingerprint_vocab_info.pb.h"
#include "nlp/common/hash.h"

namespace {

// Ids below this are reserved.
constexpr uint32_t kFirstWordId = 5;

int CountDigits(absl::string_view word) {
  int digits = 0;
  for (char c : word) digits += absl::ascii_isdigit(static_cast<unsigned char>(c)) ? 1 : 0;
  return digits;
}

}  // namespace

WordIdSimpleFingerprintMap::WordIdSimpleFingerprintMap(const std::string& spec) {
  CHECK(Initialize(spec)) << "Initialization failed.";
}

bool WordIdSimpleFingerprintMap::Initialize(const std::string& spec) {
  nlp::FingerprintVocabInfoProtocol info;
  if (!info.ParseFromString(spec)) {
    LOG(ERROR) << "Failed to parse spec string: " << spec
               << " Only serialized string of FingerprintVocabInfoProtocol is "
               << "supported.";
    return false;
  }
  const int32_t num_bits = info.num_fingerprint_bits();
  if (num_bits < 1 || num_bits > 32) {
    LOG(ERROR) << "Invalid number of bits for fingerprint: " << num_bits;
    return false;
  }
  if (info.fingerprinting_function() != "Thumbprint") {
    LOG(ERROR) << "Invalid fingerprinting function, only 'Thumbprint' defined in "
               << "'nlp/kestrin/base/hash' is used.";
    return false;
  }
  if (num_bits < 3) {
    LOG(ERROR) << "Number of bits for fingerprint insufficient to avoid "
               << "collisions with reserved ids.";
    return false;
  }
  map_digits_ = info.map_digits();
  num_bits_ = num_bits;
  mask_ = num_bits == 32 ? 0xFFFFFFFF : (uint32_t{1} << num_bits) - 1;
  return true;
}

std::string WordIdSimpleFingerprintMap::MapDigits(absl::string_view word) const {
  if (CountDigits(word) < 2) return std::string(word);
  std::string mapped(word);
  for (char& c : mapped) {
    if (absl::ascii_isdigit(static_cast<unsigned char>(c))) c = '#';
  }
  return mapped;
}

uint32_t WordIdSimpleFingerprintMap::WordToId(const std::string& word) const {
  // Most words hold fewer than two digits: hash them without a copy.
  if (!map_digits_ || CountDigits(word) < 2) {
    VLOG(2) << "processed word: " << word;
    return IdOf(kestrin_base::Thumbprint(word));
  }
  const std::string mapped = MapDigits(word);
  VLOG(2) << "processed word: " << mapped;
  return IdOf(kestrin_base::Thumbprint(mapped));
}

uint32_t WordIdSimpleFingerprintMap::IdOf(uint64_t fingerprint) const {
  // Ids 5 .. mask_: mask_ - 4 of them.
  return static_cast<uint32_t>(fingerprint % (mask_ - (kFirstWordId - 1))) + kFirstWordId;
}
