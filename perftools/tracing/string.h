// Names carried by synchronous-tracing events: a literal, an immortal or an
// owned (dynamic) copy of some text, or a string id that a resolver turns
// into text.
//
//   listener->OnTraceMark("decode");                         // a literal
//   StringImpl<true> name = StringImpl<true>::Dynamic(key);   // owns a copy
//
// StringImpl<true> may own a dynamic copy (copied with it, freed with it);
// StringImpl<false> only refers to text that outlives it.
#ifndef TOLVA_PERFTOOLS_TRACING_STRING_H_
#define TOLVA_PERFTOOLS_TRACING_STRING_H_

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <utility>

#include "absl/strings/string_view.h"

namespace perftools {
namespace tracing {

// Turns a string id into its text.
using StringIdResolver = absl::string_view (*)(uint32_t id);

enum class StringRegistry : uint32_t { kNoRegistry = 0, kTestRegistry = 1, kProduction = 2 };
std::ostream& operator<<(std::ostream& os, StringRegistry registry);

class StringBase {
 public:
  enum class Type : uint32_t { kEmpty = 0, kStringId = 1, kString = 2 };
  enum class ContentType : uint32_t {
    kEmpty = 0,
    kStringId = 1,  // resolved through the stored resolver
    kDynamic = 2,   // an owned copy
    kImmortal = 3,
    kLiteral = 4,
    kStringId2 = 5,  // a string id of the second registry kind
  };

  // A pointer and a word whose low half is the content type and whose high
  // half is the length (or, for string ids, the id).
  struct Raw {
    const void* pointer = nullptr;
    uint64_t word = 0;

    ContentType content_type() const { return static_cast<ContentType>(word & 0xFFFFFFFF); }
    uint32_t length() const { return static_cast<uint32_t>(word >> 32); }
    static uint64_t Word(ContentType type, uint32_t length) {
      return static_cast<uint64_t>(type) | (static_cast<uint64_t>(length) << 32);
    }

    // An owned copy of `text` (dynamic).
    static Raw CreateValue(absl::string_view text);
    // An owned copy of the text of `raw`, of the same length (dynamic).
    static Raw CopyValue(Raw raw);
    // Frees a copy made by CreateValue or CopyValue.
    static void DeleteValue(Raw raw);
  };

  static Type TypeOf(ContentType content);
};

std::ostream& operator<<(std::ostream& os, StringBase::Type type);
std::ostream& operator<<(std::ostream& os, StringBase::ContentType type);

template <bool kMayOwn>
class StringImpl : public StringBase {
 public:
  constexpr StringImpl() = default;
  template <size_t N>
  constexpr StringImpl(const char (&literal)[N])  // NOLINT: literals convert
      : raw_{literal, static_cast<uint64_t>(ContentType::kLiteral) |
                          (static_cast<uint64_t>(N - 1) << 32)} {}

  // Text that lives as long as the process.
  static StringImpl Immortal(absl::string_view text) {
    return StringImpl(Raw{text.data(), Raw::Word(ContentType::kImmortal,
                                                 static_cast<uint32_t>(text.size()))});
  }
  // An owned copy of `text`.
  static StringImpl Dynamic(absl::string_view text) {
    static_assert(kMayOwn, "only StringImpl<true> owns copies");
    return StringImpl(Raw::CreateValue(text));
  }
  static StringImpl FromStringId(StringIdResolver resolver, uint32_t id,
                                 ContentType kind = ContentType::kStringId) {
    return StringImpl(Raw{reinterpret_cast<const void*>(resolver), Raw::Word(kind, id)});
  }

  StringImpl(const StringImpl& other)
      : raw_(IsDynamic(other.raw_) ? Raw::CopyValue(other.raw_) : other.raw_) {}
  StringImpl(StringImpl&& other) noexcept : raw_(std::exchange(other.raw_, Raw())) {}
  StringImpl& operator=(StringImpl other) noexcept {
    std::swap(raw_, other.raw_);
    return *this;
  }
  ~StringImpl() {
    if (IsDynamic(raw_)) Raw::DeleteValue(raw_);
  }

  ContentType content_type() const { return raw_.content_type(); }
  Type type() const { return TypeOf(content_type()); }
  const Raw& raw() const { return raw_; }

  // The text; a string id is resolved first.
  absl::string_view view() const {
    switch (content_type()) {
      case ContentType::kEmpty:
        return absl::string_view();
      case ContentType::kStringId:
      case ContentType::kStringId2:
        return raw_.pointer == nullptr
                   ? absl::string_view()
                   : reinterpret_cast<StringIdResolver>(const_cast<void*>(raw_.pointer))(
                         raw_.length());
      default:
        return absl::string_view(static_cast<const char*>(raw_.pointer), raw_.length());
    }
  }

 private:
  explicit StringImpl(Raw raw) : raw_(raw) {}
  static bool IsDynamic(const Raw& raw) { return raw.content_type() == ContentType::kDynamic; }

  Raw raw_;
};

template <bool kMayOwn>
std::ostream& operator<<(std::ostream& os, const StringImpl<kMayOwn>& s) {
  return os << s.view();
}

}  // namespace tracing
}  // namespace perftools

#endif  // TOLVA_PERFTOOLS_TRACING_STRING_H_
