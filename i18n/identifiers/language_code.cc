/*
 * Implements a 16-byte value whose payload is either short inline text or a pointer to an Extra
 * record that the value owns, with out_of_line_ telling which. Copies clone the record and moves
 * hand it over, so one record never has two owners. The accessors do not parse: they cut pieces
 * from the text by the lengths and offsets stored beside it. The methods that build a shorter code
 * must set those fields again, because parent() relies on them for its next step.
 */
#include "i18n/identifiers/language_code.h"

#include <algorithm>
#include <string>
#include <utility>

#include "absl/log/check.h"
#include "i18n/identifiers/internal/language_code_extra.h"

namespace i18n_identifiers {

// Takes at most 12 characters, leaving room for the NUL; a longer text aborts at the CHECK. Bytes
// after the NUL keep their old content, which ToString never reaches.
void LanguageCode::Payload::SetInlineCanonicalized(absl::string_view text) {
  const size_t length = text.size();
  CHECK(length < sizeof(canonicalized));
  // The root's text is empty and may have no data at all.
  if (length > 0) std::memcpy(canonicalized, text.data(), length);
  canonicalized[length] = '\0';
}

LanguageCode::ImmutableString& LanguageCode::ImmutableString::operator=(absl::string_view text) {
  // The new array is filled before the old one goes, so `text` may point
  // into it.
  std::unique_ptr<char[]> data(new char[text.size() + 1]());
  // The array was created zeroed with one extra byte, so the copied text already ends in a NUL.
  std::memcpy(data.get(), text.data(), text.size());
  data_ = std::move(data);
  // The stored size counts that NUL: "en-x-foo" has 8 characters and gives 9.
  size_ = text.size() + 1;
  return *this;
}

// Written out because the nested transform language is owned through a pointer and needs its own
// copy. A member added to Extra has to be added here too. The spans are offsets, so they hold in
// the copied text.
LanguageCode::Extra::Extra(const Extra& other)
    : text(other.text),
      extension_begin(other.extension_begin),
      variants(other.variants),
      transform_options(other.transform_options),
      options(other.options),
      private_use_begin(other.private_use_begin),
      private_use_length(other.private_use_length) {
  if (other.transform_language != nullptr) {
    transform_language = std::make_unique<LanguageCode>(*other.transform_language);
  }
}

// Prepares the record for parent(). The text is still the long one, so it does not match the new
// extension begin until the caller replaces it.
LanguageCode::Extra::Extra(const Extra& other, size_t new_extension_begin) : Extra(other) {
  extension_begin = new_extension_begin;
  variants.clear();
}

LanguageCode::LanguageCode(absl::string_view text) : LanguageCode(text, 0) {}

LanguageCode::LanguageCode(absl::string_view text, int language_length)
    : language_length_(language_length),
      parent_end_(0),
      script_(NUM_SCRIPT_CODES),
      region_begin_(0),
      region_length_(0),
      out_of_line_(0) {
  canonicalized_.SetInlineCanonicalized(text);
}

LanguageCode::LanguageCode(const LanguageCode& other) { CopyFrom(other); }

LanguageCode::LanguageCode(LanguageCode&& other) noexcept { MoveFrom(other); }

LanguageCode& LanguageCode::operator=(const LanguageCode& other) {
  // Without this test CopyFrom would clear out_of_line_ on the very object it reads from, and the
  // text would be lost.
  if (this == &other) return *this;
  // The old record is saved before the payload is overwritten and deleted last, since `other` may
  // be the transform language inside it.
  Extra* old = extra();
  CopyFrom(other);
  delete old;
  return *this;
}

LanguageCode& LanguageCode::operator=(LanguageCode&& other) noexcept {
  if (this == &other) return *this;
  Extra* old = extra();
  MoveFrom(other);
  delete old;
  return *this;
}

LanguageCode::~LanguageCode() { ReleaseExtra(); }

// Overwrites the payload without releasing a record, because the copy constructor calls it on
// uninitialised fields. An assignment has to save its old record first.
void LanguageCode::CopyFrom(const LanguageCode& other) {
  language_length_ = other.language_length_;
  parent_end_ = other.parent_end_;
  script_ = other.script_;
  region_begin_ = other.region_begin_;
  region_length_ = other.region_length_;
  out_of_line_ = 0;
  if (other.out_of_line_) {
    SetExtra(new Extra(*other.extra()));
  } else {
    canonicalized_.CopyInlineCanonicalized(other.canonicalized_);
  }
}

void LanguageCode::MoveFrom(LanguageCode& other) {
  language_length_ = other.language_length_;
  parent_end_ = other.parent_end_;
  script_ = other.script_;
  region_begin_ = other.region_begin_;
  region_length_ = other.region_length_;
  out_of_line_ = other.out_of_line_;
  // One copy serves both forms, as the pointer sits in the same bytes as the text. An inline
  // source keeps its value after the move.
  canonicalized_.CopyInlineCanonicalized(other.canonicalized_);
  if (other.out_of_line_) {
    // The record changes hands; the source is left as the empty code, so
    // that it reads, copies and destroys safely.
    other.out_of_line_ = 0;
    other.language_length_ = 0;
    other.parent_end_ = 0;
    other.script_ = NUM_SCRIPT_CODES;
    other.region_begin_ = 0;
    other.region_length_ = 0;
    other.canonicalized_.SetInlineCanonicalized("");
  }
}

// Takes ownership of `extra` and does not delete an earlier record.
void LanguageCode::SetExtra(Extra* extra) {
  canonicalized_.set_extra(extra);
  out_of_line_ = 1;
}

void LanguageCode::ReleaseExtra() {
  if (!out_of_line_) return;
  delete canonicalized_.extra();
  out_of_line_ = 0;
  // The payload must become text again together with the flag, or the bytes of the dead pointer
  // would be read as characters.
  canonicalized_.SetInlineCanonicalized("");
}

absl::string_view LanguageCode::ToString() const {
  if (out_of_line_) return canonicalized_.extra()->text.view();
  return absl::string_view(canonicalized_.canonicalized,
                           strnlen(canonicalized_.canonicalized,
                                   sizeof(canonicalized_.canonicalized)));
}

// A text of up to three characters, including the empty root, is returned as it is. Longer text
// without a known language gives "und".
LanguageCode LanguageCode::language_subtag() const {
  const absl::string_view text = ToString();
  if (text.size() <= 3) return *this;
  if (language_length_ < 2) return UNDEFINED();
  return LanguageCode(text.substr(0, language_length_), language_length_);
}

LanguageCode LanguageCode::written_language() const {
  const absl::string_view text = ToString();
  // The 5 is a hyphen and four script letters: zh-Hant-TW gives 2 + 5 = 7, which cuts "zh-Hant".
  const size_t n = language_length_ + (has_script() ? 5 : 0);
  if (text.size() == n) return *this;
  if (language_length_ < 2) return UNDEFINED();
  LanguageCode result(text.substr(0, std::min(n, text.size())), language_length_);
  result.script_ = script_;
  // Lets parent() go from zh-Hant to zh; a bare language gets 0 and goes to ROOT().
  result.parent_end_ = has_script() ? language_length_ : 0;
  return result;
}

RegionCode LanguageCode::region_subtag() const {
  const absl::string_view text = ToString();
  // In zh-Hant-TW the region begins at 8 with length 2.
  if (region_length_ == 0 || region_begin_ >= text.size()) return RegionCode();
  return RegionCode::FromChars(text.substr(region_begin_, region_length_));
}

// These offsets count from the start of the whole text, unlike those of the options, which count
// from the extension begin.
std::vector<absl::string_view> LanguageCode::variants() const {
  std::vector<absl::string_view> result;
  const Extra* e = extra();
  if (e == nullptr) return result;
  const absl::string_view text = e->text.view();
  for (const Extra::StringView& v : e->variants) {
    result.push_back(text.substr(v.offset, v.length));
  }
  return result;
}

std::optional<LanguageCode> LanguageCode::transform_language() const {
  const Extra* e = extra();
  if (e == nullptr || e->transform_language == nullptr) return std::nullopt;
  return *e->transform_language;
}

namespace {

// `list` may be null when `e` is, because it is read only after that test. The result is ordered
// by key, not by position in the text, and the first of two equal keys wins.
std::map<absl::string_view, absl::string_view> KeyValueMap(
    const LanguageCode::Extra* e, const std::forward_list<LanguageCode::Extra::KeyValue>* list) {
  std::map<absl::string_view, absl::string_view> result;
  if (e == nullptr) return result;
  const absl::string_view ext = e->text.view().substr(e->extension_begin);
  for (const LanguageCode::Extra::KeyValue& kv : *list) {
    result.emplace(ext.substr(kv.key_offset, kv.key_length),
                   kv.value_length == 0 ? absl::string_view()
                                        : ext.substr(kv.value_offset, kv.value_length));
  }
  return result;
}

}  // namespace

std::map<absl::string_view, absl::string_view> LanguageCode::transform_options() const {
  const Extra* e = extra();
  return KeyValueMap(e, e == nullptr ? nullptr : &e->transform_options);
}

std::map<absl::string_view, absl::string_view> LanguageCode::options() const {
  const Extra* e = extra();
  return KeyValueMap(e, e == nullptr ? nullptr : &e->options);
}

absl::string_view LanguageCode::private_use() const {
  const Extra* e = extra();
  if (e == nullptr || e->private_use_length == 0) return absl::string_view();
  return e->text.view().substr(e->extension_begin + e->private_use_begin, e->private_use_length);
}

// Removes one level. For sl-Latn-IT-nedis the steps are sl-Latn-IT, sl-Latn, sl and the root.
LanguageCode LanguageCode::parent() const {
  if (parent_end_ == 0) return ROOT();
  const Extra* e = extra();
  const bool has_extensions = e != nullptr && e->has_extensions();
  const bool has_variants = e != nullptr && !e->variants.empty();
  const absl::string_view text = ToString();
  const size_t base = std::min<size_t>(parent_end_, text.size());

  LanguageCode result(has_extensions ? absl::string_view() : text.substr(0, base),
                      language_length_);
  // The script stays only if a region or variants are there to be removed instead; by the same
  // rule the region stays only if there are variants.
  const bool carries_script = has_script() && (has_region() || has_variants);
  const bool carries_region = has_variants && has_region();
  if (carries_script) result.script_ = script_;
  if (carries_region) {
    result.region_begin_ = region_begin_;
    result.region_length_ = region_length_;
  }
  if (has_extensions) {
    // The extensions stay; their offsets are relative to the extension
    // begin and so hold in the shorter text.
    auto* record = new Extra(*e, base);
    // The extension part brings its own leading hyphen: en-US-u-ca-buddhist joins "en" and
    // "-u-ca-buddhist", and its extension begin moves from 5 to 2.
    const absl::string_view extensions = text.substr(std::min(e->extension_begin, text.size()));
    std::string parent_text(text.substr(0, base));
    parent_text.append(extensions.data(), extensions.size());
    record->text = parent_text;
    result.SetExtra(record);
  }
  if (carries_region) {
    // With sl-Latn-IT kept, 10 - (2 + 1) = 7 is the length of "sl-Latn", the base for the next
    // call.
    result.parent_end_ = parent_end_ - (region_length_ + 1);
  } else if (carries_script) {
    result.parent_end_ = language_length_;
  } else {
    result.parent_end_ = 0;
  }
  return result;
}

// Allocated once and never deleted, so references stay valid even while other static objects are
// destroyed.
const LanguageCode& LanguageCode::ROOT() {
  static const LanguageCode* const root = new LanguageCode("", 0);
  return *root;
}

const LanguageCode& LanguageCode::UNDEFINED() {
  static const LanguageCode* const undefined = new LanguageCode("und", 3);
  return *undefined;
}

// Without this overload a pointer would be printed as an address.
std::ostream& operator<<(std::ostream& os, const LanguageCode* code) {
  if (code == nullptr) return os << "nullptr";
  return os << code->ToString();
}

std::ostream& operator<<(std::ostream& os, const LanguageCode& code) {
  return os << code.ToString();
}

}  // namespace i18n_identifiers
