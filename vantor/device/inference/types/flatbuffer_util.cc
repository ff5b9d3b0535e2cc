/*
 * Ties the root of a flat buffer to a callback that keeps or frees its bytes. Bytes from a caller,
 * a string or a mapped file all pass through FromBuffer, which checks them before Create stores
 * the root and the callback; Create, CreateWithBackingBuffer and Wrap check nothing themselves.
 * LoadFile opens a path and leaves the mapping to MapDescriptor. A refused buffer stores no
 * callback, so the function that acquired a resource must free it on failure.
 */
#include "vantor/device/inference/types/flatbuffer_util.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

#include "absl/base/internal/strerror.h"
#include "absl/strings/str_cat.h"
#include "util/status/status_builder.h"

namespace vantor {
namespace device {
namespace {

// Offset of the root table and the file identifier.
constexpr size_t kMinimumSize = 16;

}  // namespace

FlatBufferFileBase::~FlatBufferFileBase() {
  // Stays empty when loading failed, and calling an empty std::function throws, hence the test.
  // The exchange clears the member before the callback runs.
  if (release_) std::exchange(release_, nullptr)();
}

absl::Status FlatBufferFileBase::Create(const void* root, ReleaseCallback release) {
  root_ = root;
  // Assigning over an earlier callback destroys it without running it, so an object should adopt a
  // root once.
  release_ = std::move(release);
  return absl::OkStatus();
}

absl::Status FlatBufferFileBase::CreateWithBackingBuffer(const void* root,
                                                         flatbuffers::DetachedBuffer buffer) {
  // A DetachedBuffer can only be moved, while std::function needs a copyable callable; the wrapper
  // bridges the two. The callback's body is empty because destroying the callback frees the
  // buffer. Moving the buffer hands over its memory, so `root` stays valid.
  move_on_copy<flatbuffers::DetachedBuffer> held(std::move(buffer));
  return Create(root, [held] {});
}

absl::Status FlatBufferFileBase::Wrap(const void* root) { return Create(root, [] {}); }

absl::Status FlatBufferFileBase::FromBuffer(std::optional<const char*> identifier,
                                            absl::Span<const uint8_t> bytes,
                                            ReleaseCallback release, VerifierFn verifier) {
  // Must come first: the steps below read the root offset in bytes 0 to 3 and the identifier in
  // bytes 4 to 7. A size of 15 is refused, 16 goes on.
  if (bytes.size() < kMinimumSize) {
    return util::InvalidArgumentErrorBuilder()
           << "Provided serialized flatbuffer buffer is too small to be legit at size="
           << bytes.size();
  }
  // An absent identifier and a null one both mean that the identifier is not checked.
  const char* expected = identifier.value_or(nullptr);
  if (expected != nullptr &&
      strncmp(reinterpret_cast<const char*>(bytes.data()) + 4, expected, 4) != 0) {
    return util::InvalidArgumentErrorBuilder()
           << "Provided serialized buffer does not contain the expected type; magic bytes "
              "mismatch (expected "
           << expected << ")";
  }
  // Offsets inside a flat buffer are 32-bit; the verifier only asserts this.
  bool verified = bytes.size() < FLATBUFFERS_MAX_BUFFER_SIZE;
  // A buffer at the size limit or above skips the verifier and gets the same message as a corrupt
  // one.
  if (verified) {
    flatbuffers::Verifier::Options options;
    flatbuffers::Verifier flatbuffer_verifier(bytes.data(), bytes.size(), options);
    verified = verifier(expected, &flatbuffer_verifier);
  }
  if (!verified) {
    return util::InvalidArgumentErrorBuilder()
           << "FlatBuffer failed to verify as expected type; possibly corrupt input";
  }
  // The first four bytes hold the root's distance from the start: a value of 12 puts the root at
  // byte 12. Before verification that offset could point outside the buffer.
  return Create(bytes.data() + flatbuffers::ReadScalar<flatbuffers::uoffset_t>(bytes.data()),
                std::move(release));
}

absl::Status FlatBufferFileBase::WrapBuffer(std::optional<const char*> identifier,
                                            absl::Span<const uint8_t> bytes,
                                            VerifierFn verifier) {
  return FromBuffer(identifier, bytes, [] {}, verifier);
}

absl::Status FlatBufferFileBase::FromString(std::optional<const char*> identifier,
                                            std::string bytes, VerifierFn verifier) {
  // The string's characters move with it into the callback (a short string
  // would be copied out of its own storage), so the span is taken there.
  auto owned = std::make_shared<std::string>(std::move(bytes));
  absl::Span<const uint8_t> span(reinterpret_cast<const uint8_t*>(owned->data()), owned->size());
  // Copies of the callback share one string, so the span stays valid however often the callback is
  // copied.
  return FromBuffer(identifier, span, [owned] {}, verifier);
}

absl::Status FlatBufferFileBase::LoadFile(std::optional<const char*> identifier,
                                          absl::string_view path, VerifierFn verifier) {
  // A string_view need not end in a NUL, which stat and open require.
  const std::string file_path(path);
  struct stat file_stat;
  if (stat(file_path.c_str(), &file_stat) != 0) {
    // Takes the error text before the message is built, since other calls may change errno.
    const std::string error = absl::base_internal::StrError(errno);
    return util::NotFoundErrorBuilder() << "Unable to stat file " << file_path << ": " << error;
  }
  const int fd = open(file_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const std::string error = absl::base_internal::StrError(errno);
    return util::UnavailableErrorBuilder() << "Unable to open file " << file_path << ": " << error;
  }
  absl::Status status = MapDescriptor(identifier, fd, file_path, verifier);
  // A mapping outlives its descriptor, so closing is right after success and failure alike.
  close(fd);
  return status;
}

absl::Status FlatBufferFileBase::MapDescriptor(std::optional<const char*> identifier, int fd,
                                               absl::string_view shown_path,
                                               VerifierFn verifier) {
  // The size of what was opened: a file replaced since a stat by path must
  // not be mapped past its end.
  struct stat file_stat;
  const bool sized = fstat(fd, &file_stat) == 0;
  const size_t size = static_cast<size_t>(file_stat.st_size);
  // Mapping no bytes fails, and would say nothing of why.
  if (sized && size == 0) {
    return util::InvalidArgumentErrorBuilder() << shown_path << ": The file is empty";
  }
  // A failed fstat yields MAP_FAILED without calling mmap, so both failures share one message.
  void* mapping = sized
                      ? mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0)
                      : MAP_FAILED;
  if (mapping == MAP_FAILED) {
    return util::UnavailableErrorBuilder()
           << "Mapping failed on file (ensure uncompressed): " << shown_path;
  }
  absl::Span<const uint8_t> bytes(static_cast<const uint8_t*>(mapping), size);
  absl::Status status = FromBuffer(identifier, bytes, [mapping, size] { munmap(mapping, size); },
                                   verifier);
  // FromBuffer dropped the callback without running it, so the mapping is still in place and is
  // removed here. After success the callback owns it, and unmapping here would leave the root
  // dangling.
  if (!status.ok()) munmap(mapping, size);
  return status;
}

void TargetFormatter::operator()(std::string* out, const inference::Target& target) const {
  out->append(target.ToString());
}

void ExecutableDefFormatter::operator()(std::string* out,
                                        const inference::ExecutableDef* executable) const {
  if (executable->name() != nullptr) out->append(executable->name()->str());
  out->push_back(' ');
  absl::StatusOr<inference::Target> target = inference::Target::FromDef(executable->target());
  if (target.ok()) {
    out->append(target->ToString());
  } else {
    absl::StrAppend(out, "<", target.status().message(), ">");
  }
}

}  // namespace device
}  // namespace vantor
