// FlatBufferFile<T>: a verified flat buffer whose root table is T, read in
// place, and the owner of whatever keeps its bytes alive (a read-only
// mapping of a file, a built buffer, a string, or nothing for bytes the
// caller keeps).
//
//   ASSIGN_OR_RETURN(std::unique_ptr<FlatBufferFile<PipelineDef>> file,
//                    FlatBufferFile<PipelineDef>::LoadFile("VIPE", path));
//   file->root()->name();
//   // Three owners of one mapping, unmapped when the last one goes:
//   auto owners = FlatBufferFile<PipelineDef>::CreateShareGroup(std::move(file), 3);
//
// Also the formatters that print targets and executables in joined lists:
//   absl::StrJoin(executables, ", ", ExecutableDefFormatter());   // "enc tflite:cpu:float"
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_FLATBUFFER_UTIL_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_FLATBUFFER_UTIL_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "flatbuffers/flatbuffers.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/types/pipeline_def_generated.h"
#include "vantor/device/inference/types/target.h"

namespace vantor {
namespace device {

// Carries a move-only value inside a copyable std::function: copying moves
// the value, so only the last copy holds it.
template <typename T>
class move_on_copy {
 public:
  explicit move_on_copy(T value) : value_(std::move(value)) {}
  move_on_copy(const move_on_copy& other) : value_(std::move(other.value_)) {}
  move_on_copy(move_on_copy&& other) noexcept = default;
  move_on_copy& operator=(const move_on_copy& other) {
    value_ = std::move(other.value_);
    return *this;
  }
  move_on_copy& operator=(move_on_copy&& other) noexcept = default;

  T& value() const { return value_; }

 private:
  mutable T value_;
};

class FlatBufferFileBase {
 public:
  using ReleaseCallback = std::function<void()>;
  // Verifies the buffer as the root type, checking `identifier` unless null.
  using VerifierFn = bool (*)(const char* identifier, flatbuffers::Verifier* verifier);

  FlatBufferFileBase() = default;
  FlatBufferFileBase(const FlatBufferFileBase&) = delete;
  FlatBufferFileBase& operator=(const FlatBufferFileBase&) = delete;
  // Runs the release callback once.
  virtual ~FlatBufferFileBase();

 protected:
  // Adopt an already verified root; they never fail.
  absl::Status Create(const void* root, ReleaseCallback release);
  absl::Status CreateWithBackingBuffer(const void* root, flatbuffers::DetachedBuffer buffer);
  absl::Status Wrap(const void* root);

  // Checks the size, the identifier and the tables; only then adopts the
  // root and `release`. On failure `release` is dropped without running.
  absl::Status FromBuffer(std::optional<const char*> identifier, absl::Span<const uint8_t> bytes,
                          ReleaseCallback release, VerifierFn verifier);
  // Bytes the caller keeps alive as long as the file.
  absl::Status WrapBuffer(std::optional<const char*> identifier, absl::Span<const uint8_t> bytes,
                          VerifierFn verifier);
  // The file keeps the string.
  absl::Status FromString(std::optional<const char*> identifier, std::string bytes,
                          VerifierFn verifier);
  // Maps the file read-only and shared; the file keeps the mapping.
  absl::Status LoadFile(std::optional<const char*> identifier, absl::string_view path,
                        VerifierFn verifier);
  // The same for a file already open, which stays the caller's; messages
  // name it `shown_path`.
  absl::Status MapDescriptor(std::optional<const char*> identifier, int fd,
                             absl::string_view shown_path, VerifierFn verifier);

  const void* root_ = nullptr;

 private:
  ReleaseCallback release_;
};

template <typename T>
class FlatBufferFile final : public FlatBufferFileBase {
 public:
  using Ptr = std::unique_ptr<FlatBufferFile<T>>;

  static absl::StatusOr<Ptr> LoadFile(std::optional<const char*> file_identifier,
                                      absl::string_view path) {
    Ptr file(new FlatBufferFile<T>);
    RETURN_IF_ERROR(file->FlatBufferFileBase::LoadFile(file_identifier, path, &VerifierFnT));
    return file;
  }
  static absl::StatusOr<Ptr> MapDescriptor(std::optional<const char*> file_identifier, int fd,
                                           absl::string_view shown_path) {
    Ptr file(new FlatBufferFile<T>);
    RETURN_IF_ERROR(
        file->FlatBufferFileBase::MapDescriptor(file_identifier, fd, shown_path, &VerifierFnT));
    return file;
  }
  static absl::StatusOr<Ptr> WrapBuffer(std::optional<const char*> file_identifier,
                                        absl::Span<const uint8_t> bytes) {
    Ptr file(new FlatBufferFile<T>);
    RETURN_IF_ERROR(file->FlatBufferFileBase::WrapBuffer(file_identifier, bytes, &VerifierFnT));
    return file;
  }
  static absl::StatusOr<Ptr> FromString(std::optional<const char*> file_identifier,
                                        std::string bytes) {
    Ptr file(new FlatBufferFile<T>);
    RETURN_IF_ERROR(
        file->FlatBufferFileBase::FromString(file_identifier, std::move(bytes), &VerifierFnT));
    return file;
  }
  // A table that is already verified, such as one executable inside a
  // verified pipeline.
  static Ptr Create(const T* root, ReleaseCallback release) {
    Ptr file(new FlatBufferFile<T>);
    file->FlatBufferFileBase::Create(root, std::move(release)).IgnoreError();
    return file;
  }
  static Ptr CreateWithBackingBuffer(const T* root, flatbuffers::DetachedBuffer buffer) {
    Ptr file(new FlatBufferFile<T>);
    file->FlatBufferFileBase::CreateWithBackingBuffer(root, std::move(buffer)).IgnoreError();
    return file;
  }

  // `count` owners of `file`'s root that release it when the last of them
  // goes; none (and `file` released at once) for a count below 1.
  static std::vector<Ptr> CreateShareGroup(Ptr file, int count) {
    std::vector<Ptr> group;
    if (count < 1) return group;
    const T* root = file->root();
    std::shared_ptr<FlatBufferFile<T>> shared = std::move(file);
    group.reserve(count);
    for (int i = 0; i < count; ++i) group.push_back(Create(root, [shared] {}));
    return group;
  }

  static bool VerifierFnT(const char* identifier, flatbuffers::Verifier* verifier) {
    return verifier->VerifyBuffer<T>(identifier);
  }

  const T* root() const { return static_cast<const T*>(root_); }
  const T* operator->() const { return root(); }

 private:
  FlatBufferFile() = default;
};

// The text of a string field; empty when the field is absent.
inline absl::string_view StringViewOf(const flatbuffers::String* s) {
  return s == nullptr ? absl::string_view() : absl::string_view(s->c_str(), s->size());
}

// Appends Target::ToString().
struct TargetFormatter {
  void operator()(std::string* out, const inference::Target& target) const;
};

// Appends the executable's name, a blank and its target's text; meant for
// executables whose target has been read, an unreadable one appends the
// reason in angle brackets.
struct ExecutableDefFormatter {
  void operator()(std::string* out, const inference::ExecutableDef* executable) const;
};

}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_FLATBUFFER_UTIL_H_
