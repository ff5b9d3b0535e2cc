// A census identifier: three parts joined by "+" ("first+second+third"),
// with the offsets of the second and third parts. The record owns its bytes
// once anything was built or copied into it; copies go through CopyFrom.
//
//   stats_census::CID cid;
//   cid.Build("ab", "", "xyz");   // "ab++xyz", offsets 3 and 4
//   cid.Empty();                  // false
#ifndef TOLVA_STATS_CENSUS_CID_H_
#define TOLVA_STATS_CENSUS_CID_H_

#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"

namespace stats_census {

// The identifier of three empty parts.
inline constexpr char kCIDEmpty[] = "++";
inline constexpr int kCIDEmptyLength = 2;

class CID {
 public:
  CID() = default;
  ~CID();
  CID(const CID&) = delete;
  CID& operator=(const CID&) = delete;

  // Takes over `other`'s bytes and offsets; an empty `other` frees the
  // buffer and leaves everything 0.
  void CopyFrom(const CID& other);

  // a + "+" + b + "+" + c. Lengths are at most 32767 bytes in all: what is
  // longer is cut, the first part first, keeping both "+".
  void Build(absl::string_view a, absl::string_view b, absl::string_view c);

  // Recomputes the offsets from the bytes.
  void FindOffsets();

  // No bytes, or exactly "++".
  bool Empty() const;

  // "CID: \n isolation_offset = ...\n service_offset = ...\n total_length = ...
  // \n we_own_data = true|false\n data = <bytes>".
  std::string DebugString() const;

  absl::string_view data() const { return absl::string_view(data_, total_length_); }
  int isolation_offset() const { return isolation_offset_; }
  int service_offset() const { return service_offset_; }
  int total_length() const { return total_length_; }
  bool owns_data() const { return capacity_ >= 0; }

 private:
  void Release();

  char* data_ = nullptr;
  int16_t capacity_ = -1;  // negative: `data_` is not ours
  int16_t isolation_offset_ = 0;
  int16_t service_offset_ = 0;
  int16_t total_length_ = 0;
};

}  // namespace stats_census

#endif  // TOLVA_STATS_CENSUS_CID_H_
