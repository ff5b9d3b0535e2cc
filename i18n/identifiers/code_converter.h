// The interface that every converter between an identifier value and its
// text shares, the status of a code, and two table-driven implementations.
//
//   const ScriptCodeConverter* scripts = ScriptCodeConverter::GetSingleton();
//   ScriptCode latin = scripts->FromOther("latn");            // Latn
//   CodeStatus s = scripts->GetStatusFromOther("Abcd");       // UNKNOWN
//
// Conversions never fail: what cannot be converted gives GetUnknown().
#ifndef TOLVA_I18N_IDENTIFIERS_CODE_CONVERTER_H_
#define TOLVA_I18N_IDENTIFIERS_CODE_CONVERTER_H_

#include <string>

#include "absl/container/flat_hash_map.h"
#include "absl/container/node_hash_map.h"
#include "absl/log/check.h"
#include "absl/strings/string_view.h"

namespace i18n_identifiers {

enum CodeStatus {
  ILL_FORMED = 0,     // not in the form of such a code
  UNKNOWN = 1,        // well formed, but not a known code
  DEPRECATED = 2,     // known, but not for use
  NON_CANONICAL = 3,  // known and accepted, but not the canonical form
  VALID = 4,          // known and canonical
};

// Converts between an internal value and its other form (text). The type
// parameters are the internal value and the other form as taken, then as
// returned.
template <typename Internal, typename Other, typename InternalResult = Internal,
          typename OtherResult = Other>
class CodeConverter {
 public:
  virtual OtherResult ToOther(Internal code) const = 0;
  // Never fails: GetUnknown() for anything that cannot be converted.
  virtual InternalResult FromOther(Other other) const = 0;
  virtual CodeStatus GetStatusFromOther(Other other) const = 0;
  virtual CodeStatus GetStatus(Internal code) const = 0;
  virtual InternalResult GetUnknown() const = 0;
  virtual ~CodeConverter() = default;
};

// A converter over two hash maps, filled with Add while it is made and only
// read afterwards.
template <typename Code>
class BasicCodeConverter : public CodeConverter<Code, absl::string_view> {
 public:
  // The text the code was added with; the text of GetUnknown() for a code
  // that was not added.
  absl::string_view ToOther(Code code) const override {
    auto result = map_to_other_.find(code);
    if (result == map_to_other_.end()) result = map_to_other_.find(this->GetUnknown());
    CHECK(result != map_to_other_.end()) << "... no unknown in mapping...";
    return result->second;
  }

  // Exact look-up of the text.
  Code FromOther(absl::string_view text) const override {
    auto it = map_from_other_.find(text);
    return it == map_from_other_.end() ? this->GetUnknown() : it->second;
  }

  // Maps text to code and code to text; a later Add of the same text or
  // code wins.
  virtual void Add(absl::string_view text, Code code) {
    map_from_other_[text] = code;
    map_to_other_[code] = std::string(text);
  }

  virtual bool ContainsOther(absl::string_view text) const {
    return map_from_other_.contains(text);
  }

  virtual bool ContainsOstrandCode(Code code) const { return map_to_other_.contains(code); }

 protected:
  absl::flat_hash_map<std::string, Code> map_from_other_;
  // Node-based, so that the texts ToOther hands out stay where they are.
  absl::node_hash_map<Code, std::string> map_to_other_;
};

// A converter whose texts are compared in one letter case.
template <typename Code>
class CaseNormalizingStringConverter : public BasicCodeConverter<Code> {
 public:
  enum CaseMode {
    UPPER = 0,  // "EUR"
    TITLE = 1,  // "Latn"
    LOWER = 2,  // "latn"
  };

  explicit CaseNormalizingStringConverter(CaseMode mode) : mode_(mode) {}

  // GetUnknown() for an empty or non-ASCII text; otherwise the look-up of
  // the text in the converter's case.
  Code FromOther(absl::string_view text) const override;

  void Add(absl::string_view text, Code code) override {
    BasicCodeConverter<Code>::Add(Normalize(text), code);
  }

  // The text in the converter's case; a text with a byte outside ASCII is
  // logged and returned unchanged.
  std::string Normalize(absl::string_view text) const;

 private:
  CaseMode mode_;
};

namespace internal {
bool IsAsciiText(absl::string_view text);
std::string NormalizeCase(absl::string_view text, int mode);
}  // namespace internal

template <typename Code>
Code CaseNormalizingStringConverter<Code>::FromOther(absl::string_view text) const {
  if (text.empty() || !internal::IsAsciiText(text)) return this->GetUnknown();
  return BasicCodeConverter<Code>::FromOther(Normalize(text));
}

template <typename Code>
std::string CaseNormalizingStringConverter<Code>::Normalize(absl::string_view text) const {
  return internal::NormalizeCase(text, mode_);
}

}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_CODE_CONVERTER_H_
