/*
 * Allocates, copies and frees the heap text behind dynamic strings, and names the string kinds and
 * registries for printing. CreateValue is the one place here that allocates and CopyValue goes
 * through it, so DeleteValue can free either result the same way.
 */
#include "perftools/tracing/string.h"

#include <cstring>

namespace perftools {
namespace tracing {

StringBase::Raw StringBase::Raw::CreateValue(absl::string_view text) {
  // One byte more than the text, for the terminating zero, which the recorded length leaves out:
  // "abc" takes four bytes and records 3. Empty text still gets a one-byte allocation to free.
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return Raw{copy, Word(ContentType::kDynamic, static_cast<uint32_t>(text.size()))};
}

StringBase::Raw StringBase::Raw::CopyValue(Raw raw) {
  return CreateValue(absl::string_view(static_cast<const char*>(raw.pointer), raw.length()));
}

void StringBase::Raw::DeleteValue(Raw raw) { delete[] static_cast<const char*>(raw.pointer); }

StringBase::Type StringBase::TypeOf(ContentType content) {
  switch (content) {
    case ContentType::kEmpty:
      return Type::kEmpty;
    case ContentType::kStringId:
    case ContentType::kStringId2:
      return Type::kStringId;
    // Dynamic, immortal and literal text differ only in who owns it, so they share one type.
    default:
      return Type::kString;
  }
}

std::ostream& operator<<(std::ostream& os, StringBase::Type type) {
  switch (type) {
    case StringBase::Type::kEmpty:
      return os << "Empty";
    case StringBase::Type::kStringId:
      return os << "StringId";
    case StringBase::Type::kString:
      return os << "String";
  }
  return os;
}

std::ostream& operator<<(std::ostream& os, StringBase::ContentType type) {
  switch (type) {
    case StringBase::ContentType::kEmpty:
      return os << "Empty";
    case StringBase::ContentType::kStringId:
    case StringBase::ContentType::kStringId2:
      return os << "StringId";
    case StringBase::ContentType::kDynamic:
      return os << "Dynamic";
    case StringBase::ContentType::kImmortal:
      return os << "Immortal";
    case StringBase::ContentType::kLiteral:
      return os << "Literal";
  }
  return os;  // other values have no name
}

std::ostream& operator<<(std::ostream& os, StringRegistry registry) {
  switch (registry) {
    case StringRegistry::kNoRegistry:
      return os << "NoRegistry";
    case StringRegistry::kTestRegistry:
      return os << "TestRegistry";
    case StringRegistry::kProduction:
      return os << "ProductionRegistry";
  }
  // Unlike the printers above, an unlisted value gets a name here.
  return os << "UnknownRegistry";
}

}  // namespace tracing
}  // namespace perftools
