// The out-of-line record of a LanguageCode with variants, extensions or
// private use. Only the language-code library and its converter use it.
#ifndef TOLVA_I18N_IDENTIFIERS_INTERNAL_LANGUAGE_CODE_EXTRA_H_
#define TOLVA_I18N_IDENTIFIERS_INTERNAL_LANGUAGE_CODE_EXTRA_H_

#include <cstddef>
#include <forward_list>
#include <memory>

#include "absl/strings/string_view.h"
#include "i18n/identifiers/language_code.h"

namespace i18n_identifiers {

// An owned, NUL-terminated copy of a text.
class LanguageCode::ImmutableString {
 public:
  ImmutableString() = default;
  ImmutableString(const ImmutableString& other) { *this = other.view(); }
  ImmutableString& operator=(const ImmutableString& other) {
    if (this != &other) *this = other.view();
    return *this;
  }
  ImmutableString& operator=(absl::string_view text);

  absl::string_view view() const {
    return size_ == 0 ? absl::string_view() : absl::string_view(data_.get(), size_ - 1);
  }

 private:
  size_t size_ = 0;  // text length + 1 for the NUL; 0 when there is no array
  std::unique_ptr<char[]> data_;
};

struct LanguageCode::Extra {
  // A span of the text.
  struct StringView {
    size_t offset;
    size_t length;
  };
  // Offsets relative to the extension begin; a key without a value has
  // value offset and length 0.
  struct KeyValue {
    size_t key_offset;
    size_t key_length;
    size_t value_offset;
    size_t value_length;
  };

  Extra() = default;
  Extra(const Extra& other);
  // A copy with `new_extension_begin` and no variants (the parent's record).
  Extra(const Extra& other, size_t new_extension_begin);
  Extra& operator=(const Extra&) = delete;

  bool has_extensions() const {
    return !transform_options.empty() || !options.empty() || private_use_length != 0 ||
           transform_language != nullptr;
  }

  ImmutableString text;
  size_t extension_begin = 0;  // length of the base part
  std::forward_list<StringView> variants;
  std::forward_list<KeyValue> transform_options;
  std::forward_list<KeyValue> options;  // the "u" keywords
  size_t private_use_begin = 0;         // relative to the extension begin
  size_t private_use_length = 0;
  std::unique_ptr<LanguageCode> transform_language;
};

}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_INTERNAL_LANGUAGE_CODE_EXTRA_H_
