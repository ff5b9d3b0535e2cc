// Test writer of user-dictionary images of the legacy majors 0 to 2: the
// version header with its checksum, the two meta data words (and the
// property payload when both version numbers are non-zero), then the
// editable dictionary with its legacy meta data words, its payloads in the
// major's layout.
//
//   tolva_testing::LegacyUserDictionaryImage image;
//   image.major = 1;
//   image.pairs = {{"k", "v", 3}};
//   std::string bytes = tolva_testing::WriteLegacyUserDictionaryImage(image);
#ifndef TESTING_USER_DICTIONARY_WRITER_H_
#define TESTING_USER_DICTIONARY_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/storage.h"

namespace tolva_testing {

// A pair with its payload fields.
using UserDictionaryPair = i18n_input::engine::hmm::UserDictionary::Entry;

struct LegacyUserDictionaryImage {
  uint32_t major = 2;
  uint32_t minor = 1;
  uint64_t dictionary_count = 0;
  uint64_t last_sync_time = 0;
  std::string property_payload;
  // "MutableDictionary" or "SingleTrieMutableDictionary".
  std::string underlying = "MutableDictionary";
  std::vector<UserDictionaryPair> pairs;
};

// 16 bytes: the checksum of the two version words, then the words.
std::string UserDictionaryHeader(uint32_t major, uint32_t minor);

// Aborts when the editable dictionary cannot be built.
std::string WriteLegacyUserDictionaryImage(const LegacyUserDictionaryImage& image);

}  // namespace tolva_testing

#endif  // TESTING_USER_DICTIONARY_WRITER_H_
