// SHA-256 of a downloaded model file, read in one streaming pass through a
// 1 MiB buffer, delivered as 64 lower-case hexadecimal characters.
//
//   auto hasher = std::make_shared<TLVModelHasher>();
//   hasher->runWithFilePath(path, queue, [](std::optional<std::string> digest, ErrorPtr error) {
//     ...  // exactly one call, on `queue`
//   });
//
// Every run ends in exactly one completion: a file that cannot be opened or
// read completes with an error of TLVErrorDomain code 2 "Failed to read the
// model for hash" (the cause as its underlying error).
#ifndef TOLVA_SDK_DOWNLOADS_TLV_MODEL_HASHER_H_
#define TOLVA_SDK_DOWNLOADS_TLV_MODEL_HASHER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "absl/functional/any_invocable.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/error.h"
#include "platform/foundation/object.h"

class TLVModelHasher : public platform::foundation::Object {
 public:
  // The digest and no error, or no digest and an error.
  using Completion = absl::AnyInvocable<void(std::optional<std::string> digest,
                                             platform::foundation::ErrorPtr error)>;
  // Replaces the real work when set.
  using TestBlock = std::function<void(Completion completion)>;

  // A hasher whose runs complete at once with `hash` and `error`.
  static std::shared_ptr<TLVModelHasher> fakeModelHasherWithSHA256Hash(
      std::optional<std::string> hash, platform::foundation::ErrorPtr error);

  // Reads the file on a global queue and calls `completion`, when given,
  // on `callbackQueue` (the main queue when null).
  void runWithFilePath(const std::string& path,
                       std::shared_ptr<platform::dispatch::Queue> callbackQueue,
                       Completion completion);

  const TestBlock& testBlock() const { return test_block_; }
  void setTestBlock(TestBlock block) { test_block_ = std::move(block); }

 private:
  TestBlock test_block_;
};

#endif  // TOLVA_SDK_DOWNLOADS_TLV_MODEL_HASHER_H_
