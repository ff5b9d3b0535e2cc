/*
 * Feeds a Cord to the protobuf parser chunk by chunk and appends serialised messages to one. The
 * stream keeps the unread tail of the current chunk in rest_, with the iterator already one chunk
 * ahead; Next and Skip both consume from that tail and call LoadChunk for more.
 */
#include "file/base/streams/cord_stream.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

#include "absl/log/check.h"

namespace file {

CordInputStream::CordInputStream(const absl::Cord* cord)
    : it_(cord->chunk_begin()), end_(cord->chunk_end()) {}

bool CordInputStream::LoadChunk() {
  while (rest_.empty()) {
    if (it_ == end_) return false;
    rest_ = *it_;
    ++it_;
  }
  return true;
}

bool CordInputStream::Next(const void** data, int* size) {
  // Cleared before the end check, so after a failed Next only BackUp(0) passes the check there.
  last_size_ = 0;
  if (!LoadChunk()) return false;
  // A longer chunk goes out in several pieces, the remainder staying in rest_.
  const size_t n = std::min<size_t>(rest_.size(), INT_MAX);
  *data = rest_.data();
  *size = static_cast<int>(n);
  rest_.remove_prefix(n);
  last_size_ = n;
  position_ += static_cast<int64_t>(n);
  return true;
}

void CordInputStream::BackUp(int count) {
  CHECK(count >= 0 && static_cast<size_t>(count) <= last_size_)
      << "BackUp(" << count << ") after a piece of " << last_size_ << " bytes";
  // The piece and rest_ are neighbours in one chunk.
  rest_ = absl::string_view(rest_.data() - count, rest_.size() + count);
  position_ -= count;
  // A second BackUp in a row fails the check unless its count is 0.
  last_size_ = 0;
}

bool CordInputStream::Skip(int count) {
  last_size_ = 0;
  if (count < 0) return false;
  size_t left = static_cast<size_t>(count);
  while (left > 0) {
    // What was passed stays counted: at position 8 of 10, Skip(5) returns false and leaves the
    // position at 10.
    if (!LoadChunk()) return false;
    const size_t n = std::min(left, rest_.size());
    rest_.remove_prefix(n);
    left -= n;
    position_ += static_cast<int64_t>(n);
  }
  return true;
}

bool ParsePartialFromCord(const absl::Cord& cord, google::protobuf::MessageLite* message) {
  absl::optional<absl::string_view> flat = cord.TryFlat();
  // One contiguous block is parsed in place; a block whose size does not fit an int goes through
  // the stream instead.
  if (flat.has_value() && flat->size() <= INT_MAX) {
    return message->ParsePartialFromArray(flat->data(), static_cast<int>(flat->size()));
  }
  CordInputStream stream(&cord);
  return message->ParsePartialFromZeroCopyStream(&stream);
}

bool AppendToCord(const google::protobuf::MessageLite& message, absl::Cord* out) {
  std::string bytes;
  // Serialising into a separate string first leaves the Cord untouched on failure.
  if (!message.AppendPartialToString(&bytes)) return false;
  // A large string is adopted by the Cord, not copied.
  out->Append(std::move(bytes));
  return true;
}

}  // namespace file
