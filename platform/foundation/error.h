// Error objects: a domain, a code and user info, with the localized
// description and the underlying error under well-known keys.
//
//   auto cause = Error::Make("posix", ENOENT);
//   auto error = Error::Make("com.example", 13,
//       {{kLocalizedDescriptionKey, StringObject::Make("Could not load.")},
//        {kUnderlyingErrorKey, cause}});
//   error->LocalizedDescription();  // "Could not load."
//   error->UnderlyingError();       // cause
#ifndef TOLVA_PLATFORM_FOUNDATION_ERROR_H_
#define TOLVA_PLATFORM_FOUNDATION_ERROR_H_

#include <cstdint>
#include <memory>
#include <utility>
#include <string>

#include "platform/foundation/object.h"

namespace platform::foundation {

// User-info key of the description text (a StringObject).
inline constexpr char kLocalizedDescriptionKey[] = "LocalizedDescription";
// User-info key of the error that caused this one (an Error).
inline constexpr char kUnderlyingErrorKey[] = "UnderlyingError";

class Error : public Object {
 public:
  Error(std::string domain, int64_t code, Dictionary user_info = {});
  static std::shared_ptr<Error> Make(std::string domain, int64_t code,
                                     Dictionary user_info = {}) {
    return std::make_shared<Error>(std::move(domain), code, std::move(user_info));
  }

  const std::string& domain() const { return domain_; }
  int64_t code() const { return code_; }
  const Dictionary& user_info() const { return user_info_; }

  // The string under kLocalizedDescriptionKey, or, when there is none,
  // "The operation could not be completed (<domain> error <code>)."
  std::string LocalizedDescription() const;

  // The error under kUnderlyingErrorKey, or null.
  std::shared_ptr<Error> UnderlyingError() const;

  // "Error Domain=<domain> Code=<code> \"<localized description>\"".
  std::string Description() const override;

 private:
  const std::string domain_;
  const int64_t code_;
  const Dictionary user_info_;
};

using ErrorPtr = std::shared_ptr<Error>;

// Hands `made` to the caller's error out-parameter, which may be null.
inline void StoreError(ErrorPtr made, ErrorPtr* error) {
  if (error != nullptr) *error = std::move(made);
}

}  // namespace platform::foundation

#endif  // TOLVA_PLATFORM_FOUNDATION_ERROR_H_
