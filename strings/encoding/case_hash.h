// Hash functor for string views that ignores ASCII case.
//
//   absl::flat_hash_set<std::string, TOLVAx_StringPieceCaseHash, CaseEq> s;
//
// Values are salted per process: they are for in-memory tables only and must
// never be stored.
#ifndef TOLVA_STRINGS_ENCODING_CASE_HASH_H_
#define TOLVA_STRINGS_ENCODING_CASE_HASH_H_

#include <cstddef>

#include "absl/strings/string_view.h"

struct TOLVAx_StringPieceCaseHash {
  size_t operator()(absl::string_view s) const;
};

#endif  // TOLVA_STRINGS_ENCODING_CASE_HASH_H_
