/*
 * Hashes a file off the calling thread and hands the result back on the callback queue. A normal
 * run hops twice: a utility-priority global queue computes the digest, then the callback queue
 * receives either the hash or an error. A stored test block replaces the first hop and is given
 * the completion itself, still on the callback queue.
 */
#include "sdk/downloads/tlv_model_hasher.h"

#include <utility>

#include "absl/status/statusor.h"
#include "platform/crypto/sha256.h"
#include "sdk/core/tlv_errors.h"

using platform::foundation::ErrorPtr;

std::shared_ptr<TLVModelHasher> TLVModelHasher::fakeModelHasherWithSHA256Hash(
    std::optional<std::string> hash, ErrorPtr error) {
  auto hasher = std::make_shared<TLVModelHasher>();
  // The lambda is not mutable, so each call copies the captured hash and error, and one fake can
  // answer several runs.
  hasher->setTestBlock([hash = std::move(hash), error = std::move(error)](Completion completion) {
    if (completion) completion(hash, error);
  });
  return hasher;
}

void TLVModelHasher::runWithFilePath(const std::string& path,
                                     std::shared_ptr<platform::dispatch::Queue> callbackQueue,
                                     Completion completion) {
  if (callbackQueue == nullptr) callbackQueue = platform::dispatch::MainQueue();
  if (test_block_) {
    // The queued task holds its own copy of the block, so a later setTestBlock does not change a
    // run already under way.
    callbackQueue->Async([block = test_block_, completion = std::move(completion)]() mutable {
      block(std::move(completion));
    });
    return;
  }
  platform::dispatch::GlobalQueue(platform::dispatch::Qos::kUtility)
      ->Async([path, callbackQueue = std::move(callbackQueue),
               completion = std::move(completion)]() mutable {
        absl::StatusOr<std::string> digest = platform::crypto::Sha256HexOfFile(path);
        std::optional<std::string> hash;
        ErrorPtr error;
        if (digest.ok()) {
          hash = *std::move(digest);
        } else {
          const absl::Status& cause = digest.status();
          // The outer code is 2 for every cause; the status code and message of the failed read
          // are kept in the nested error.
          error = tlv_mlErrorWithCode(
              static_cast<int64_t>(absl::StatusCode::kUnknown), "Failed to read the model for hash",
              tlv_mlErrorWithCode(static_cast<int64_t>(cause.code()), std::string(cause.message())));
        }
        callbackQueue->Async([completion = std::move(completion), hash = std::move(hash),
                              error = std::move(error)]() mutable {
          if (completion) completion(std::move(hash), std::move(error));
        });
      });
}
