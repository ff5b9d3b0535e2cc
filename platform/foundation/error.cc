/*
 * Builds an error's texts on demand from its immutable fields; the user-info lookups are typed,
 * and Description embeds whatever LocalizedDescription picks.
 */
#include "platform/foundation/error.h"

#include "absl/strings/str_cat.h"

namespace platform::foundation {

Error::Error(std::string domain, int64_t code, Dictionary user_info)
    : domain_(std::move(domain)), code_(code), user_info_(std::move(user_info)) {}

std::string Error::LocalizedDescription() const {
  // A missing key and a value of another type both test false here and lead to the generic text
  // below.
  if (auto text = ValueAs<StringObject>(user_info_, kLocalizedDescriptionKey)) {
    return text->value();
  }
  return absl::StrCat("The operation could not be completed (", domain_, " error ", code_, ").");
}

std::shared_ptr<Error> Error::UnderlyingError() const {
  return ValueAs<Error>(user_info_, kUnderlyingErrorKey);
}

std::string Error::Description() const {
  return absl::StrCat("Error Domain=", domain_, " Code=", code_, " \"", LocalizedDescription(),
                      "\"");
}

}  // namespace platform::foundation
