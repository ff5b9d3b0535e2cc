// util::ErrorSpace: a named family of codes of its own (POSIX errno values,
// ICU error codes, file-operation codes) that says for each code its text and
// its canonical code. A status carries its space and space code as a payload,
// so that they survive when the status is passed up, annotated or rebuilt.
//
// A space is defined by a type with three static functions and registered by
// name when the program loads:
//
//   struct MySpace {
//     static absl::string_view space_name() { return "my::Space"; }
//     static std::string code_to_string(int code);
//     static absl::StatusCode canonical_code(int code);
//   };
//   const util::ErrorSpace* MyErrorSpace() {
//     return util::ErrorSpace::GetBase<util::ErrorSpaceImpl<MySpace>>();
//   }
//   static const bool kMySpaceRegistered = util::ErrorSpace::Register(&MyErrorSpace);
//
// Statuses in a space are made with util::MakeStatus (util/status/status.h).
#ifndef TOLVA_UTIL_STATUS_ERROR_SPACE_H_
#define TOLVA_UTIL_STATUS_ERROR_SPACE_H_

#include <string>
#include <variant>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"

namespace util {

// One static instance per space, alive for the whole process; two spaces are
// the same space exactly when they are the same instance. Immutable.
class ErrorSpace {
 public:
  using SpaceNameFunction = absl::string_view (*)();
  using CodeToStringFunction = std::string (*)(int code);
  using CanonicalCodeFunction = absl::StatusCode (*)(int code);
  using Getter = const ErrorSpace* (*)();

  ErrorSpace(const ErrorSpace&) = delete;
  ErrorSpace& operator=(const ErrorSpace&) = delete;

  absl::string_view SpaceName() const { return space_name_(); }
  std::string String(int code) const { return code_to_string_(code); }
  absl::StatusCode CanonicalCode(int code) const { return canonical_code_(code); }

  // Registration from a static initialiser; returns true so that it can
  // initialise a token. Registering the name "generic" has no effect; of two
  // spaces registered under one name, the later one wins.
  static bool Register(Getter getter);
  // Registration at run time under `name`.
  static void Register(absl::string_view name, const ErrorSpace* space);
  // The space registered under `name`, or null. "generic" always gives the
  // canonical space.
  static const ErrorSpace* Find(absl::string_view name);

  // The single instance of an ErrorSpaceImpl<T>.
  template <typename SpaceImpl>
  static const ErrorSpace* GetBase() {
    return SpaceImpl::Instance();
  }

 protected:
  constexpr ErrorSpace(SpaceNameFunction space_name, CodeToStringFunction code_to_string,
                       CanonicalCodeFunction canonical_code)
      : space_name_(space_name), code_to_string_(code_to_string), canonical_code_(canonical_code) {}

 private:
  const SpaceNameFunction space_name_;
  const CodeToStringFunction code_to_string_;
  const CanonicalCodeFunction canonical_code_;
};

// The space made of T's static functions space_name(), code_to_string(int)
// and canonical_code(int).
template <typename T>
class ErrorSpaceImpl : public ErrorSpace {
 public:
  static const ErrorSpace* Instance() {
    static constexpr ErrorSpaceImpl kInstance;
    return &kInstance;
  }

 private:
  constexpr ErrorSpaceImpl() : ErrorSpace(&T::space_name, &T::code_to_string, &T::canonical_code) {}
};

// "generic": the space of the canonical codes. Its text for a code is the
// code's name in lower case ("invalid_argument"); its statuses carry no
// error-space payload.
const ErrorSpace* CanonicalErrorSpace();
// "util::PosixErrorSpace": errno values, with the system's text.
const ErrorSpace* PosixErrorSpace();
// "UnknownErrorSpace": stands for a space that this process does not know.
const ErrorSpace* UnknownErrorSpace();

namespace status_internal {

// The payload key of a status's space and code.
inline constexpr absl::string_view kErrorSpacePayloadUrl =
    "type.googleapis.com/util.ErrorSpacePayload";

// A status's space, held as the space itself or, when read from a payload, as
// the space's name, and its space code.
class ErrorSpaceAndCode {
 public:
  ErrorSpaceAndCode(const ErrorSpace* space, int code) : space_(space), code_(code) {}
  ErrorSpaceAndCode(std::string space_name, int code)
      : space_(std::move(space_name)), code_(code) {}

  // A held name is looked up; an unregistered one gives the unknown space.
  const ErrorSpace* GetErrorSpace() const;
  // The held name, or the held space's name.
  absl::string_view GetErrorSpaceName() const;
  // A held space matches only itself; a held name matches a space of that name.
  bool MatchErrorSpace(const ErrorSpace* space) const;
  int code() const { return code_; }

 private:
  std::variant<const ErrorSpace*, std::string> space_;
  int code_;
};

// The error-space payload: the wire form of util::ErrorSpacePayload (field 1
// the code as a 32-bit varint, field 2 the space name), written by hand.
class ErrorSpacePayload {
 public:
  // Nothing for the canonical space or an OK status; otherwise replaces the
  // status's error-space payload.
  static void Set(const ErrorSpace* space, int code, absl::Status* status);
  // The payload's name and code; a status without a readable payload gives
  // the canonical space and its own code.
  static ErrorSpaceAndCode Retrieve(const absl::Status& status);

  // The payload bytes, and their parse (false when malformed).
  static std::string Encode(absl::string_view space_name, int code);
  static bool Decode(absl::string_view bytes, std::string* space_name, int* code);
};

}  // namespace status_internal
}  // namespace util

#endif  // TOLVA_UTIL_STATUS_ERROR_SPACE_H_
