// Dictionary: word and phrase look-ups for one translation direction from a
// language pair's "dictionary.bin". The file serves both directions; the
// dictionary picks the tries and the mapping that match its languages. The
// file stays mapped for the dictionary's life and is read in place.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<Dictionary> dictionary,
//                    Dictionary::Create("en", "de", "/models/de_en/dictionary.bin"));
//   ASSIGN_OR_RETURN(auto by_part_of_speech, dictionary->Lookup("house"));
//   // {"noun": {"Haus", "Gebäude"}}; empty when the phrase is not there.
//
// Languages are matched as engine codes (nlp/nmt/data/language_codes.h), so
// "he" finds a file labelled "iw". Look-ups are exact, byte for byte, and may
// run concurrently.
#ifndef TOLVA_TRANSLATING_OFFLINE_DICTIONARY_DICTIONARY_H_
#define TOLVA_TRANSLATING_OFFLINE_DICTIONARY_DICTIONARY_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "marisa/trie.h"
#include "vantor/device/mt/embedded/file_handle.h"

namespace translating {
namespace offline {
namespace dictionary {

// The package file that holds the dictionary.
inline constexpr char kDictionaryFile[] = "dictionary.bin";

struct IndexAndContentVectorFb;

class Dictionary {
 public:
  // Lower-case part-of-speech name ("noun", "human_quality", ...) to the
  // target phrases in file order.
  using LookupResult = absl::flat_hash_map<std::string, std::vector<std::string>>;

  // Maps the file at `path` and loads it.
  static absl::StatusOr<std::unique_ptr<Dictionary>> Create(absl::string_view source_language,
                                                            absl::string_view target_language,
                                                            absl::string_view path);
  // Loads an open file, which the dictionary keeps a share of. INTERNAL
  // "Dictionary flatbuffer corrupted." for bytes that are no BD00 dictionary,
  // INVALID_ARGUMENT when the file serves neither direction of the pair,
  // INTERNAL for missing or damaged tries and tables; each names the
  // package file.
  static absl::StatusOr<std::unique_ptr<Dictionary>> Create(
      absl::string_view source_language, absl::string_view target_language,
      std::shared_ptr<const vantor::device::mt::embedded::FileHandle> file);

  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;
  ~Dictionary();

  // The translations of exactly `source_text`, grouped by part of speech. An
  // entry that points outside the file's tables or carries no part of speech
  // fails this look-up only.
  absl::StatusOr<LookupResult> Lookup(absl::string_view source_text) const;

  // The file's build date as stored; empty when it has none.
  absl::StatusOr<std::string> GetBuildDate() const;
  // The normalised codes ("iw" when created with "he").
  absl::string_view GetSourceLanguage() const { return source_language_; }
  absl::string_view GetTargetLanguage() const { return target_language_; }

 private:
  Dictionary(absl::string_view source_language, absl::string_view target_language,
             std::shared_ptr<const vantor::device::mt::embedded::FileHandle> file);

  // The codes as the caller wrote them; roles are chosen by normalised code.
  absl::Status Load(absl::string_view source_language, absl::string_view target_language);

  std::shared_ptr<const vantor::device::mt::embedded::FileHandle> file_;
  marisa::Trie source_trie_;
  marisa::Trie target_trie_;
  // Into the file.
  const IndexAndContentVectorFb* mapping_ = nullptr;
  // Engine language codes (nlp::nmt::data::NormalizeLanguageCode).
  std::string source_language_;
  std::string target_language_;
  std::string build_date_;
};

}  // namespace dictionary
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_DICTIONARY_DICTIONARY_H_
