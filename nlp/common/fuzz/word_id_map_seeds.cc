// Seed inputs of word_id_map_fuzzer.
#include <string>

#include "nlp/common/fingerprint_vocab_info.pb.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(WordIdMapSeeds) {
  auto spec = [](const std::string& name, int bits, bool map_digits, const std::string& function) {
    nlp::FingerprintVocabInfoProtocol info;
    // A zero bit count or an empty function name leaves its field unset, so the message carries no
    // explicit value for it.
    if (bits != 0) info.set_num_fingerprint_bits(bits);
    info.set_map_digits(map_digits);
    if (!function.empty()) info.set_fingerprinting_function(function);
    tolva_fuzz::Seed("nlp/common", "word_id_map_fuzzer", name,
                     tolva_fuzz::DeterministicBytes(info));
  };
  spec("thumbprint", 0, true, "Thumbprint");
  spec("narrow", 3, true, "Thumbprint");
  spec("wide_no_digits", 32, false, "Thumbprint");
  // Two bits reach only id 3, below the lowest id 5; three bits leave 5 to 7.
  spec("too_narrow", 2, true, "Thumbprint");
  spec("other_function", 31, true, "Fingerprint2011");
}
