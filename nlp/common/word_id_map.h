// Word ids of the n-gram language models. The models store no words, only
// 32-bit ids derived from each word's Thumbprint under the model's own
// vocabulary-fingerprint specification, so the ids here must agree bit
// for bit with those the model was built with.
//
//   WordIdSimpleFingerprintMap map;
//   if (!map.Initialize(lm_metadata.fingerprint_vocabinfo())) ...  // refuse the model
//   uint32_t id = map.WordToId("abc");   // 243400856 with 31 bits
//
// Ids 0 to 4 are reserved (the language-model feature uses 0 and 1 for the
// sentence start and end); every word maps into 5 .. 2^bits - 1.
#ifndef NLP_COMMON_WORD_ID_MAP_H_
#define NLP_COMMON_WORD_ID_MAP_H_

#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"

class WordIdMapBase {
 public:
  virtual ~WordIdMapBase() = default;

  // Takes the map's parameters from a specification; false, after logging
  // why, for one the map cannot serve.
  [[nodiscard]] virtual bool Initialize(const std::string& spec) = 0;
  virtual uint32_t WordToId(const std::string& word) const = 0;
  // The word of an id, for maps that can tell; these cannot.
  virtual bool IdToWord(uint32_t id, std::string* word) const { return false; }
  virtual bool HasIdToWord() const { return false; }
};

// Ids from the word's Thumbprint, with runs of digits folded first. The
// specification is a serialized nlp::FingerprintVocabInfoProtocol.
class WordIdSimpleFingerprintMap : public WordIdMapBase {
 public:
  // 31 bits with digits mapped (the defaults of the word-id spec) until
  // Initialize accepts another. A model's specification comes from its
  // data, so whoever loads a model calls Initialize and refuses the model
  // when it fails.
  WordIdSimpleFingerprintMap() = default;
  // For a specification the program wrote itself: one it refuses stops the
  // process ("Initialization failed.").
  explicit WordIdSimpleFingerprintMap(const std::string& spec);

  // False, leaving the map as it was, for bytes that do not parse, a bit
  // count outside 3 .. 32 or a fingerprinting function other than
  // "Thumbprint".
  [[nodiscard]] bool Initialize(const std::string& spec) override;
  uint32_t WordToId(const std::string& word) const override;

  // With two or more ASCII digits, the word with each digit replaced by
  // '#'; otherwise the word itself, so a single digit stays.
  std::string MapDigits(absl::string_view word) const;

  bool map_digits() const { return map_digits_; }
  int32_t num_bits() const { return num_bits_; }

 private:
  // The id of a word's fingerprint.
  uint32_t IdOf(uint64_t fingerprint) const;

  bool map_digits_ = true;
  int32_t num_bits_ = 31;
  uint32_t mask_ = 0x7FFFFFFF;
};

#endif  // NLP_COMMON_WORD_ID_MAP_H_
