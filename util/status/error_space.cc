/*
 * Keeps a process-wide table from names to error spaces and stores a space and code inside an
 * absl::Status as a payload. Set encodes the space's name with the code. Retrieve decodes them
 * into an ErrorSpaceAndCode that holds just the name, and the space itself is looked up through
 * Find when GetErrorSpace is called. A status can therefore carry a space that this process does
 * not know: its name is kept, and UnknownErrorSpace stands in for it. The three built-in spaces
 * register themselves during static initialisation.
 */
#include "util/status/error_space.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/base/const_init.h"
#include "absl/base/internal/strerror.h"
#include "absl/container/flat_hash_map.h"
#include "absl/strings/ascii.h"
#include "absl/strings/cord.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "util/status/error_codes.h"

namespace util {
namespace {

constexpr absl::string_view kGenericSpaceName = "generic";

struct GenericErrorSpace {
  static absl::string_view space_name() { return kGenericSpaceName; }
  static std::string code_to_string(int code) {
    if (code == error::OK) return "OK";
    // Code 20 passes Code_IsValid, so it has to be caught before the general case. For comparison,
    // 5 gives "not_found" and 17 gives "17".
    if (code == error::DO_NOT_USE_RESERVED_FOR_FUTURE_EXPANSION_USE_DEFAULT_IN_SWITCH_INSTEAD_) {
      return "unknown";
    }
    if (error::Code_IsValid(code)) {
      return absl::AsciiStrToLower(error::Code_Name(static_cast<error::Code>(code)));
    }
    return absl::StrCat(code);
  }
  static absl::StatusCode canonical_code(int code) {
    // Code_IsValid would be too wide here, as it accepts 20, which is to become kUnknown.
    if (code >= 0 && code <= 16) return static_cast<absl::StatusCode>(code);
    return absl::StatusCode::kUnknown;
  }
};

struct PosixSpace {
  static absl::string_view space_name() { return "util::PosixErrorSpace"; }
  static std::string code_to_string(int code) { return absl::base_internal::StrError(code); }
  static absl::StatusCode canonical_code(int code) { return absl::ErrnoToStatusCode(code); }
};

struct UnknownSpace {
  static absl::string_view space_name() { return "UnknownErrorSpace"; }
  static std::string code_to_string(int code) {
    if (code == 0) return "OK";
    return absl::StrCat("UNKNOWN (code=", code, ")");
  }
  static absl::StatusCode canonical_code(int code) {
    return code == 0 ? absl::StatusCode::kOk : absl::StatusCode::kUnknown;
  }
};

using Table = absl::flat_hash_map<std::string, const ErrorSpace*>;

// Spaces registered during static initialisation wait in `pending` until the
// first Find builds the static table; from then on registrations go to the
// dynamic table. The static table never changes once published, so it is
// read without the lock.
ABSL_CONST_INIT absl::Mutex registry_mu(absl::kConstInit);
// A null pointer is set before any dynamic initialisation, so a Register call from another file's
// static initialiser works even if it runs before those of this file.
std::vector<ErrorSpace::Getter>* pending ABSL_GUARDED_BY(registry_mu) = nullptr;
std::atomic<const Table*> static_table{nullptr};
// The pointer is atomic so that Find can test it without the lock. The table behind it still
// changes, so its contents are read and written under registry_mu.
std::atomic<Table*> dynamic_table{nullptr};

void RegisterDynamicLocked(absl::string_view name, const ErrorSpace* space)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(registry_mu) {
  // Find answers this name by itself, so an entry for it would never be reached.
  if (name == kGenericSpaceName) return;
  Table* table = dynamic_table.load(std::memory_order_relaxed);
  if (table == nullptr) {
    table = new Table;
    dynamic_table.store(table, std::memory_order_release);
  }
  (*table)[name] = space;
}

const Table* BuildStaticTable() {
  absl::MutexLock lock(&registry_mu);
  // Another thread may have built the table between the caller's unlocked load and this lock.
  // Without a second look, a new table would replace the published one and lose its entries, as
  // pending is already gone.
  if (const Table* built = static_table.load(std::memory_order_acquire)) return built;
  auto* table = new Table;
  if (pending != nullptr) {
    table->reserve(pending->size());
    // Getters run in order of registration, so the last space with a given name wins. They run
    // under registry_mu, which is not re-entrant: a getter must not call Register.
    for (ErrorSpace::Getter getter : *pending) {
      const ErrorSpace* space = getter();
      absl::string_view name = space->SpaceName();
      if (name == kGenericSpaceName) continue;
      (*table)[name] = space;
    }
  }
  // The release store comes after the table is filled and pairs with the acquire load in Find, so
  // a reader that sees the pointer also sees the entries.
  static_table.store(table, std::memory_order_release);
  delete pending;
  pending = nullptr;
  return table;
}

ABSL_ATTRIBUTE_UNUSED const bool kGenericRegistered = ErrorSpace::Register(&CanonicalErrorSpace);
ABSL_ATTRIBUTE_UNUSED const bool kPosixRegistered = ErrorSpace::Register(&PosixErrorSpace);
ABSL_ATTRIBUTE_UNUSED const bool kUnknownRegistered = ErrorSpace::Register(&UnknownErrorSpace);

// A varint of at most 5 bytes, 7 bits each, least significant group first.
bool ReadVarint32(absl::string_view* bytes, uint32_t* value) {
  uint32_t result = 0;
  for (int i = 0; i < 5; ++i) {
    if (bytes->empty()) return false;
    const uint8_t byte = static_cast<uint8_t>(bytes->front());
    bytes->remove_prefix(1);
    // The fifth byte supplies bits 28 to 31, so it may be at most 15. This refuses values over 32
    // bits and also a continuation bit that would ask for a sixth byte.
    if (i == 4 && byte > 15) return false;
    result |= static_cast<uint32_t>(byte & 0x7f) << (7 * i);
    if ((byte & 0x80) == 0) {
      *value = result;
      return true;
    }
  }
  return false;
}

// Writes 1 to 5 bytes and returns the position after them. For example, 300 becomes AC 02: the low
// seven bits 2C with the top bit set, then 300 >> 7 = 2.
char* WriteVarint32(uint32_t value, char* out) {
  while (value >= 0x80) {
    *out++ = static_cast<char>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

}  // namespace

bool ErrorSpace::Register(Getter getter) {
  absl::MutexLock lock(&registry_mu);
  // Tested under the lock that BuildStaticTable holds, so a getter is either in pending before the
  // build or goes to the dynamic table; none falls between the two.
  if (static_table.load(std::memory_order_acquire) != nullptr) {
    const ErrorSpace* space = getter();
    RegisterDynamicLocked(space->SpaceName(), space);
    return true;
  }
  if (pending == nullptr) pending = new std::vector<Getter>;
  pending->push_back(getter);
  return true;
}

// Goes to the dynamic table even before the static one is built. Find looks in the static table
// first, so this cannot replace a space of the same name there.
void ErrorSpace::Register(absl::string_view name, const ErrorSpace* space) {
  absl::MutexLock lock(&registry_mu);
  RegisterDynamicLocked(name, space);
}

const ErrorSpace* ErrorSpace::Find(absl::string_view name) {
  if (name == kGenericSpaceName) return CanonicalErrorSpace();
  const Table* table = static_table.load(std::memory_order_acquire);
  if (table == nullptr) table = BuildStaticTable();
  if (auto it = table->find(name); it != table->end()) return it->second;
  // Saves taking the lock as long as nothing has been registered dynamically. Once set, the
  // pointer is not cleared, so the second load below cannot yield null.
  if (dynamic_table.load(std::memory_order_acquire) == nullptr) return nullptr;
  absl::ReaderMutexLock lock(&registry_mu);
  const Table* dynamic = dynamic_table.load(std::memory_order_acquire);
  auto it = dynamic->find(name);
  return it == dynamic->end() ? nullptr : it->second;
}

const ErrorSpace* CanonicalErrorSpace() {
  return ErrorSpace::GetBase<ErrorSpaceImpl<GenericErrorSpace>>();
}

const ErrorSpace* PosixErrorSpace() { return ErrorSpace::GetBase<ErrorSpaceImpl<PosixSpace>>(); }

const ErrorSpace* UnknownErrorSpace() {
  return ErrorSpace::GetBase<ErrorSpaceImpl<UnknownSpace>>();
}

namespace status_internal {

const ErrorSpace* ErrorSpaceAndCode::GetErrorSpace() const {
  if (const auto* space = std::get_if<const ErrorSpace*>(&space_)) return *space;
  // The result is not cached, so a space registered later is found by a later call.
  const ErrorSpace* found = ErrorSpace::Find(std::get<std::string>(space_));
  return found != nullptr ? found : UnknownErrorSpace();
}

absl::string_view ErrorSpaceAndCode::GetErrorSpaceName() const {
  if (const auto* space = std::get_if<const ErrorSpace*>(&space_)) {
    return *space != nullptr ? (*space)->SpaceName() : UnknownErrorSpace()->SpaceName();
  }
  return std::get<std::string>(space_);
}

bool ErrorSpaceAndCode::MatchErrorSpace(const ErrorSpace* space) const {
  // A held pointer is compared by identity, a decoded name by its text, which needs no look-up and
  // works for unregistered spaces.
  if (const auto* held = std::get_if<const ErrorSpace*>(&space_)) return *held == space;
  return std::get<std::string>(space_) == space->SpaceName();
}

std::string ErrorSpacePayload::Encode(absl::string_view space_name, int code) {
  // Tag, 5-byte code, tag, 5-byte length: the rest is the name.
  constexpr size_t kFixedPart = 12;
  char stack_buffer[128];
  std::string heap_buffer;
  char* start = stack_buffer;
  // Names of up to 116 bytes fit the stack buffer (12 + 116 = 128); longer ones use the heap. As
  // an example of the layout, name "ab" with code 5 gives 08 05 12 02 61 62.
  if (kFixedPart + space_name.size() > sizeof(stack_buffer)) {
    heap_buffer.resize(kFixedPart + space_name.size());
    start = heap_buffer.data();
  }
  char* out = start;
  *out++ = 0x08;
  // A negative code is written as its unsigned 32-bit pattern: -1 takes five bytes, FF FF FF FF
  // 0F, and Decode casts it back.
  out = WriteVarint32(static_cast<uint32_t>(code), out);
  *out++ = 0x12;
  out = WriteVarint32(static_cast<uint32_t>(space_name.size()), out);
  std::memcpy(out, space_name.data(), space_name.size());
  out += space_name.size();
  return std::string(start, out - start);
}

// Accepts the two fields in either order, and a repeated field overwrites the earlier one. Both
// must occur, so empty input fails. On failure the outputs may already have been changed.
bool ErrorSpacePayload::Decode(absl::string_view bytes, std::string* space_name, int* code) {
  bool have_name = false;
  bool have_code = false;
  while (!bytes.empty()) {
    const char tag = bytes.front();
    bytes.remove_prefix(1);
    uint32_t value;
    if (!ReadVarint32(&bytes, &value)) return false;
    if (tag == 0x08) {
      *code = static_cast<int>(value);
      have_code = true;
    } else if (tag == 0x12) {
      // The length comes from the input, so it is checked against the bytes left before the name
      // is copied.
      if (value > bytes.size()) return false;
      space_name->assign(bytes.data(), value);
      bytes.remove_prefix(value);
      have_name = true;
    } else {
      return false;
    }
  }
  return have_name && have_code;
}

void ErrorSpacePayload::Set(const ErrorSpace* space, int code, absl::Status* status) {
  // The canonical space needs no payload, because Retrieve falls back to it and to the status's
  // own code. An OK status cannot hold payloads.
  if (space == CanonicalErrorSpace() || status->ok()) return;
  status->SetPayload(kErrorSpacePayloadUrl, absl::Cord(Encode(space->SpaceName(), code)));
}

ErrorSpaceAndCode ErrorSpacePayload::Retrieve(const absl::Status& status) {
  if (absl::optional<absl::Cord> payload = status.GetPayload(kErrorSpacePayloadUrl)) {
    std::string name;
    int code = 0;
    // A payload that does not decode is treated like an absent one; the locals keep partial
    // results away from the caller.
    if (Decode(std::string(*payload), &name, &code)) return ErrorSpaceAndCode(std::move(name), code);
  }
  return ErrorSpaceAndCode(CanonicalErrorSpace(), static_cast<int>(status.code()));
}

}  // namespace status_internal
}  // namespace util
