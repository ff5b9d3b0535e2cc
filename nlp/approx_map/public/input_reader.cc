/*
 * Moves through a memory block by keeping the next address, the bytes left and the bytes consumed
 * in step. Each operation compares its length with the bytes left before touching any of the
 * three, so a failed one changes nothing, and no sum can overflow for a huge length.
 */
#include "nlp/approx_map/public/input_reader.h"

#include <cstring>

#include "absl/log/check.h"
#include "absl/log/log.h"

namespace nlp {
namespace approx_map {

MemReader::MemReader(const void* data, uint64_t size)
    : current_(static_cast<const char*>(data)), available_(size) {
  CHECK(data != nullptr || size == 0) << "A null block must be empty.";
}

bool MemReader::Read(void* dst, uint64_t n) {
  if (n > available_) {
    LOG(WARNING) << "Not enough bytes: available " << available_ << " < required " << n;
    return false;
  }
  // memcpy must not get a null pointer even for zero bytes, and an empty block may be null.
  if (n != 0) memcpy(dst, current_, n);
  current_ += n;
  available_ -= n;
  loaded_ += n;
  return true;
}

bool MemReader::ReadToString(std::string* out, uint64_t n) {
  if (n > available_) {
    LOG(WARNING) << "Not enough bytes: " << available_ << " available < " << n << " required ";
    return false;
  }
  out->assign(current_, n);
  current_ += n;
  available_ -= n;
  loaded_ += n;
  return true;
}

bool MemReader::Advance(uint64_t n) {
  if (n > available_) return false;
  current_ += n;
  available_ -= n;
  loaded_ += n;
  return true;
}

}  // namespace approx_map
}  // namespace nlp
