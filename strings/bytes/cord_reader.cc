/*
 * Reads a cord front to back through one character iterator and hands its bytes on, by copy or by
 * reference. Peek exposes the rest of the current chunk and Skip moves the iterator and consumed_
 * together; the reads and copies are built on these two. CopyTo picks the route: a plain copy for
 * short requests, shared cord nodes for a cord sink, and lent fragments for other sinks.
 */
#include "strings/bytes/cord_reader.h"

#include <algorithm>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "strings/bytes/cord_byte_sink.h"

ABSL_FLAG(int64_t, copy_sharing_threshold, 512,
          "Cord pieces of at least this many bytes are shared, not copied, "
          "when a cord reader copies them to a sink.");

namespace {

// Releaser for lent fragments: deleting the heap cord drops the reference that kept their bytes
// alive.
void UnrefCord(void* arg) { delete static_cast<absl::Cord*>(arg); }

}  // namespace

// ---- TOLVAx_CordByteSink ---------------------------------------------------

void TOLVAx_CordByteSink::Append(const char* bytes, size_t n) {
  dest_->Append(absl::string_view(bytes, n));
}

void TOLVAx_CordByteSink::AppendExternalMemory(absl::string_view data,
                                               void* arg,
                                               void (*releaser)(void*)) {
  dest_->Append(absl::MakeCordFromExternal(
      data, [arg, releaser]() { releaser(arg); }));
}

TOLVAx_strings::TypeId TOLVAx_CordByteSink::GetTypeId() const {
  return ClassTypeId();
}

// ---- TOLVAx_CordReader -----------------------------------------------------

void TOLVAx_CordReader::ResetInternal(const absl::Cord* cord) {
  cord_ = cord;
  size_ = cord->size();
  consumed_ = 0;
  it_ = cord->char_begin();
}

absl::string_view TOLVAx_CordReader::Peek() {
  // At the end, and in a reader not yet reset (both counts are 0), it_ has no chunk to show and
  // must not be dereferenced.
  if (consumed_ == size_) return absl::string_view();
  return absl::Cord::ChunkRemaining(it_);
}

void TOLVAx_CordReader::Skip(size_t n) {
  n = std::min(n, Available());
  if (n == 0) return;
  absl::Cord::Advance(&it_, n);
  consumed_ += n;
}

bool TOLVAx_CordReader::ReadFragment(absl::string_view* fragment) {
  const absl::string_view rest = Peek();
  if (rest.empty()) return false;
  *fragment = rest;
  Skip(rest.size());
  return true;
}

void TOLVAx_CordReader::ReadN(size_t n, char* dst) {
  const absl::string_view fragment = Peek();
  if (n <= fragment.size()) {
    std::memcpy(dst, fragment.data(), n);
    Skip(n);
    return;
  }
  ReadNSlowPath(n, dst);
}

void TOLVAx_CordReader::ReadNSlowPath(size_t n, char* dst) {
  DCHECK_LE(n, Available());
  while (n > 0) {
    const absl::string_view fragment = Peek();
    if (fragment.empty()) return;
    const size_t k = std::min(n, fragment.size());
    std::memcpy(dst, fragment.data(), k);
    Skip(k);
    dst += k;
    n -= k;
  }
}

bool TOLVAx_CordReader::Read32(uint32_t* out) {
  const absl::string_view fragment = Peek();
  if (fragment.size() >= 4) {
    std::memcpy(out, fragment.data(), 4);  // machine order: little-endian
    Skip(4);
    return true;
  }
  return Read32SlowPath(out);
}

bool TOLVAx_CordReader::Read32SlowPath(uint32_t* out) {
  // The check comes before the first byte is consumed, so a failed read leaves the position as it
  // was.
  if (Available() < 4) return false;
  char buf[4];
  ReadNSlowPath(4, buf);
  std::memcpy(out, buf, 4);
  return true;
}

bool TOLVAx_CordReader::Read64(uint64_t* out) {
  if (Available() < 8) return false;
  char buf[8];
  ReadN(8, buf);
  std::memcpy(out, buf, 8);
  return true;
}

absl::Cord TOLVAx_CordReader::ReadCord(size_t n) {
  if (n > Available()) {
    LOG(ERROR) << "CordReader::ReadCord() overran input.";
    n = Available();
  }
  absl::Cord result;
  if (consumed_ == 0 && n == size_) {
    result = *cord_;  // shares the whole tree
  } else if (n > 0) {
    // Subcord shares subtrees, or makes a substring node over a single
    // node; short pieces are copied inline.
    result = cord_->Subcord(consumed_, n);
  }
  // Skip comes last because Subcord above starts at the old consumed_.
  Skip(n);
  return result;
}

void TOLVAx_CordReader::CopyTo(TOLVAx_strings::ByteSink* sink, size_t n) {
  const int64_t threshold = absl::GetFlag(FLAGS_copy_sharing_threshold);
  // The threshold is compared with the whole request, not with single fragments: at 512, a request
  // for 600 bytes over many small chunks still takes one of the sharing routes.
  if (static_cast<int64_t>(n) < threshold) {
    ByteSource::CopyTo(sink, n);
    return;
  }
  // Equal type ids establish that the static_cast below is valid.
  if (sink->GetTypeId() == TOLVAx_CordByteSink::ClassTypeId()) {
    CopyToCord(static_cast<TOLVAx_CordByteSink*>(sink)->cord(), n);
    return;
  }
  CopyToWithSharing(sink, n);
}

void TOLVAx_CordReader::CopyToCord(absl::Cord* dest, size_t n) {
  dest->Append(ReadCord(n));
}

void TOLVAx_CordReader::CopyToWithSharing(TOLVAx_strings::ByteSink* sink,
                                          size_t n) {
  const size_t min_external = sink->MinAppendExternalMemoryLength();
  while (n > 0) {
    const absl::string_view fragment = Peek();
    if (fragment.empty()) {
      LOG(ERROR) << "CordReader::CopyTo() overran input.";
      return;
    }
    const size_t k = std::min(n, fragment.size());
    // Pieces of 15 bytes or fewer could be stored inline in ref, at another address than fragment,
    // so they are copied. With min_external at 600, reading 1000 bytes from chunks of 700, 10 and
    // 900 lends 700, then copies 10 and 290.
    if (k >= min_external && k > kCordMaxInlineBytes) {
      // A cord over the same bytes keeps their node alive until the sink
      // releases the piece.
      auto* ref = new absl::Cord(cord_->Subcord(consumed_, k));
      sink->AppendExternalMemory(absl::string_view(fragment.data(), k), ref,
                                 &UnrefCord);
    } else {
      sink->Append(fragment.data(), k);
    }
    Skip(k);
    n -= k;
  }
}
