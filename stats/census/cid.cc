/*
 * Builds, copies and re-parses an identifier kept as "+"-joined bytes in one heap buffer, with
 * 16-bit offsets to its second and third parts. Build and CopyFrom replace bytes and offsets
 * together, while FindOffsets derives the offsets again from the bytes alone. The sign of
 * capacity_ carries ownership and decides whether Release deletes the buffer.
 */
#include "stats/census/cid.h"

#include <algorithm>
#include <cstring>

#include "absl/strings/str_cat.h"
#include "absl/strings/substitute.h"

namespace stats_census {
namespace {

constexpr int64_t kMaxLength = 32767;

// memcpy's pointers must be valid even for no bytes; an empty view's need
// not be.
void CopyBytes(char* to, const char* from, int64_t count) {
  if (count > 0) std::memcpy(to, from, count);
}

}  // namespace

CID::~CID() { Release(); }

// Leaves the offsets and length alone, so callers that go on using the record must set them next,
// or data() would pair a null pointer with an old length.
void CID::Release() {
  if (capacity_ >= 0) delete[] data_;
  data_ = nullptr;
  capacity_ = -1;
}

void CID::CopyFrom(const CID& other) {
  if (&other == this) return;
  if (other.total_length_ == 0) {
    Release();
    isolation_offset_ = service_offset_ = total_length_ = 0;
    return;
  }
  // A record that owns nothing has capacity -1 and so allocates here; a large enough buffer is
  // reused and keeps its capacity.
  if (capacity_ < other.total_length_) {
    Release();
    data_ = new char[other.total_length_];
    capacity_ = other.total_length_;
  }
  std::memcpy(data_, other.data_, other.total_length_);
  isolation_offset_ = other.isolation_offset_;
  service_offset_ = other.service_offset_;
  total_length_ = other.total_length_;
}

void CID::Build(absl::string_view a, absl::string_view b, absl::string_view c) {
  int64_t isolation = static_cast<int64_t>(a.size()) + 1;
  int64_t service = isolation + static_cast<int64_t>(b.size()) + 1;
  int64_t total = service + static_cast<int64_t>(c.size());
  if (total > kMaxLength) {
    // With a of 40000 bytes and b and c of 1, isolation drops from 40001 to 32766 and service from
    // 40003 to 32767.
    isolation = std::min(isolation, kMaxLength - 1);
    service = std::min(service, kMaxLength);
    total = kMaxLength;
  }
  char* buffer = new char[total];
  CopyBytes(buffer, a.data(), isolation - 1);
  buffer[isolation - 1] = '+';
  CopyBytes(buffer + isolation, b.data(), service - isolation - 1);
  buffer[service - 1] = '+';
  CopyBytes(buffer + service, c.data(), total - service);
  // The old buffer goes only after the copying, so the parts may be views into this record's own
  // data().
  Release();
  data_ = buffer;
  capacity_ = static_cast<int16_t>(total);
  isolation_offset_ = static_cast<int16_t>(isolation);
  service_offset_ = static_cast<int16_t>(service);
  total_length_ = static_cast<int16_t>(total);
}

// Only the first two '+' count; if one is missing, the offsets that depend on it become
// total_length_.
void CID::FindOffsets() {
  const absl::string_view bytes = data();
  const size_t first = bytes.find('+');
  if (first == absl::string_view::npos) {
    isolation_offset_ = service_offset_ = total_length_;
    return;
  }
  isolation_offset_ = static_cast<int16_t>(first + 1);
  const size_t second = bytes.find('+', first + 1);
  service_offset_ =
      second == absl::string_view::npos ? total_length_ : static_cast<int16_t>(second + 1);
}

bool CID::Empty() const {
  return total_length_ == 0 || data() == absl::string_view(kCIDEmpty, kCIDEmptyLength);
}

std::string CID::DebugString() const {
  return absl::Substitute(
      "CID: \n isolation_offset = $0\n service_offset = $1\n total_length = $2\n"
      " we_own_data = $3\n data = $4",
      isolation_offset_, service_offset_, total_length_, owns_data() ? "true" : "false", data());
}

}  // namespace stats_census
