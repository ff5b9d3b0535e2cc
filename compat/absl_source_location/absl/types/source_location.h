// absl::SourceLocation: the file and line of a call site, captured through a
// defaulted argument so that callees learn where they were called from.
//
//   absl::Status Fail(absl::SourceLocation loc = absl::SourceLocation::current());
//   ... Fail();   // loc names this line
//
// The file name has static storage (it is the compiler's __FILE__ text).
#ifndef TOLVA_COMPAT_ABSL_TYPES_SOURCE_LOCATION_H_
#define TOLVA_COMPAT_ABSL_TYPES_SOURCE_LOCATION_H_

#include <cstdint>

namespace absl {

class SourceLocation {
  struct PrivateTag {
   private:
    explicit PrivateTag() = default;
    friend class SourceLocation;
  };

 public:
  // An empty location: line 0 and file "".
  constexpr SourceLocation() : line_(0), file_name_("") {}

  // Call with no arguments: the defaults are filled in at the caller.
  static constexpr SourceLocation current(PrivateTag = PrivateTag{},
                                          std::uint_least32_t line = __builtin_LINE(),
                                          const char* file_name = __builtin_FILE()) {
    return SourceLocation(line, file_name);
  }

  constexpr std::uint_least32_t line() const { return line_; }
  constexpr const char* file_name() const { return file_name_; }

 private:
  constexpr SourceLocation(std::uint_least32_t line, const char* file_name)
      : line_(line), file_name_(file_name) {}

  std::uint_least32_t line_;
  const char* file_name_;
};

}  // namespace absl

// The location of the line where the macro is written.
#define ABSL_LOC ::absl::SourceLocation::current()

#endif  // TOLVA_COMPAT_ABSL_TYPES_SOURCE_LOCATION_H_
