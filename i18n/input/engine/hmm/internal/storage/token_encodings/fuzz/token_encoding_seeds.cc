// Seed inputs of the token-encoding fuzz target: an encoding's image
// followed by text it encoded.
#include <string>

#include "i18n/input/engine/hmm/internal/storage/token_encodings/unicode_block_encoding.h"
#include "i18n/input/engine/hmm/internal/storage/token_encodings/unicode_block_size256_encoding.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

// Each seed is a selector byte, the image as a field, then encoded text. An even selector takes
// the one-byte block encoding, an odd one the 256 encoding.
TOLVA_FUZZ_SEEDS(TokenEncodingSeeds) {
  namespace hmm = i18n_input::engine::hmm;
  using tolva_testing::PersistedBytes;
  const std::string folder = TOLVA_SEED_FOLDER;
  hmm::UnicodeBlockEncoding bengali;
  bengali.SetLanguage(hmm::proto::BENGALI);
  // The text holds one token of three joined characters, then U+0996 and "a" as tokens of their
  // own. The literal is split before "a" because the letter would otherwise extend the \x96
  // escape.
  tolva_fuzz::Seed(folder, "token_encoding_fuzzer", "bengali",
                   std::string(1, '\0') + tolva_fuzz::EncodeField(PersistedBytes(bengali)) +
                       "\x95\t\xCD\t\x01\x96" "a");
  hmm::UnicodeBlockEncoding bopomofo(false);
  bopomofo.SetLanguage(hmm::proto::CHINESE_T);
  // Without separators this reads as U+3105, U+02CA, U+3106, U+02D9, so block letters alternate
  // with tone marks.
  tolva_fuzz::Seed(folder, "token_encoding_fuzzer", "bopomofo",
                   std::string(1, '\0') + tolva_fuzz::EncodeField(PersistedBytes(bopomofo)) +
                       "\x80\x02\x81\x05");
  hmm::UnicodeBlock256Encoding urdu;
  urdu.SetLanguage(hmm::proto::URDU);
  std::string encoded;
  urdu.Encode("\u0627\u0628a", &encoded);
  // Encode appends, so this second token follows the first in the same string.
  urdu.Encode("\u0627\u0627\u0627\u0627\u0627\u0627\u0627\u06FF", &encoded);
  tolva_fuzz::Seed(folder, "token_encoding_fuzzer", "urdu",
                   std::string(1, '\1') + tolva_fuzz::EncodeField(PersistedBytes(urdu)) + encoded);
}
