/*
 * Moves bytes from a source to a sink one contiguous fragment at a time, by Peek, Append and Skip.
 * LimitByteSource wraps another source and lowers its own limit as bytes pass, so both advance
 * together.
 */
#include "strings/bytes/byte_source.h"

#include <algorithm>

#include "absl/log/check.h"
#include "absl/log/log.h"

namespace TOLVAx_strings {

ByteSource::~ByteSource() = default;

void ByteSource::CopyTo(ByteSink* sink, size_t n) {
  while (n > 0) {
    const absl::string_view fragment = Peek();
    if (fragment.empty()) {
      LOG(ERROR) << "ByteSource::CopyTo() overran input.";
      return;
    }
    // A fragment may be longer than what is still wanted: asking for 4 bytes of "0123456789"
    // appends and skips just 4.
    const size_t k = std::min(fragment.size(), n);
    sink->Append(fragment.data(), k);
    Skip(k);
    n -= k;
  }
}

void ArrayByteSource::Skip(size_t n) {
  DCHECK_LE(n, input_.size());
  // DCHECK is compiled out of optimized builds, so the clamp keeps remove_prefix within the view
  // there too.
  input_.remove_prefix(std::min(n, input_.size()));
}

size_t LimitByteSource::Available() const {
  return std::min(source_->Available(), limit_);
}

absl::string_view LimitByteSource::Peek() {
  const absl::string_view fragment = source_->Peek();
  return fragment.substr(0, std::min(fragment.size(), limit_));
}

void LimitByteSource::Skip(size_t n) {
  // Never past the limit: the wrapped source's later bytes are not ours.
  DCHECK_LE(n, limit_);
  n = std::min(n, limit_);
  source_->Skip(n);
  limit_ -= n;
}

void LimitByteSource::CopyTo(ByteSink* sink, size_t n) {
  DCHECK_LE(n, limit_);
  n = std::min(n, limit_);
  source_->CopyTo(sink, n);
  limit_ -= n;
}

}  // namespace TOLVAx_strings
