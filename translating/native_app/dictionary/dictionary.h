// The loaded dictionaries of one language pair and the merged dictionary of
// one translation direction.
//
// DictionaryManager is the object the SDK translator drives: it loads one
// direction (or two, bridged through English) and answers translate requests
// under one recursive lock. MergedDictionary names a direction's package
// files, loads those that exist and verifies them.
//
//   DictionaryManager manager;
//   if (manager.LoadDictionary(spec) == DICT_ERR_OK) {
//     TranslateResponse response = manager.DoTranslate(request);
//   }
//
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_DICTIONARY_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_DICTIONARY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "schemas/offline_service.pb.h"
#include "translating/native_app/dictionary/package.h"

class ThreadPool;

namespace translating::native_app::mergeddict {

struct MergedDictState;
class DecoderWorkerOption;

// Where ExtractDictionaryZipFile found the dictionary of an archive.
struct ExtractedDictionaryInfo {
  std::string lang1;
  std::string lang2;
  std::string variant;
  // `directory`/dict.<lang1>_<lang2>_<variant>
  std::string dict_dir;
};

// Unpacks `archive` into the existing `directory` and finds the first
// dict.<A>_<B>_<V>/merged_dict_<A>_<B>_<V>_both.bin entry. `info` may be
// null. The extracted files stay in every case.
DictErr ExtractDictionaryZipFile(const std::string& directory,
                                 const std::string& archive,
                                 ExtractedDictionaryInfo* info);

// Whole-string match of an archive entry name against
//   dict.(.*)_(.*)_(.*)/merged_dict_(.*)_(.*)_(.*)_both.bin
// with ECMAScript meaning ("." any character but a line break, groups
// greedy, the earlier first); the six groups on a match.
bool MatchDictionaryBothFileEntry(absl::string_view name,
                                  std::array<std::string, 6>* groups);

// Appends one lexicon item per category of `lexicon` (a multimap from
// category to translation), categories in byte order and each category's
// translations in the map's order; adds nothing for an empty map.
void AppendLexiconItems(
    const std::multimap<std::string, std::string>& lexicon,
    translating::offline::service::TranslateResponse* response);

// Whether the package directory of `spec` (its `dictionary_dir`) holds the
// neural model settings of `spec`'s direction, which declare that the
// package serves the direction.
bool DeclaresNeuralModel(const translating::offline::service::DictSpec& spec);
// Whether the package of `spec` serves `spec`'s direction: its dictionary
// names the direction (MergedDictionary::NamesDirection) or it holds the
// direction's neural model settings. A dictionary file that is there
// but cannot be read or fails its file checks counts as naming it, so that
// loading the direction reports the fault.
bool DeclaresDirection(const translating::offline::service::DictSpec& spec);

// What a check of one loaded direction translates so as to reach what
// ordinary text of its source language reaches.
struct SourceVocabularySample {
  // Words of the source language from the direction's own vocabulary (its
  // neural model's source pieces that its text reaches whole, else its
  // dictionary's source words), spread over all of it, its last entries
  // included. Empty when the vocabulary holds no such word.
  std::vector<std::string> words;
  // Short sentences of such words whose translations are n-grams the
  // direction's phrase-based language model holds, of every order it holds
  // (as far as a bounded search finds them): ordinary sentences reach
  // entries of every order, and so must a check. Empty without such a model.
  std::vector<std::string> ngram_sentences;
  // One sentence of such words that the neural model takes whole and as
  // long as the model takes (its longest input); empty without a neural
  // model.
  std::string longest_sentence;
  // One sentence four times as long, which the model takes only cut into
  // parts, so that the package's sentence splitting runs; empty with the
  // above.
  std::string overlong_sentence;
};

// One translation direction. Not copyable; the calls are serialised by the
// owning manager.
class MergedDictionary {
 public:
  // Builds the list of the four package files; reads nothing.
  explicit MergedDictionary(const translating::offline::service::DictSpec& spec);
  ~MergedDictionary();
  MergedDictionary(const MergedDictionary&) = delete;
  MergedDictionary& operator=(const MergedDictionary&) = delete;

  // Loads the package files that hold no bytes yet and verifies the set.
  DictErr Load();
  // Whether the package's dictionary files name this dictionary's direction:
  // one of them holds a segment that serves it (ServesDirection) in the
  // variant of its source language. Reads the files that are there (a
  // missing one names nothing) and keeps their bytes; DATA_LOSS when one
  // cannot be read or fails its file checks.
  absl::StatusOr<bool> NamesDirection();
  DictErr LoadExistingFiles();
  // Hands the bytes of the listed package files to the state and
  // cross-checks them.
  DictErr InitAndCrosscheckLoadedDictForPkgFileIds(std::vector<size_t> ids);

  bool IsFullyLoaded() const { return fully_loaded_; }
  // Whether this dictionary serves {from, to} in either direction; an empty
  // code stands for the dictionary's own language on that side.
  bool IsFullyLoaded(const std::string& from, const std::string& to) const;
  // Empties every package file and the state's views of their bytes;
  // always DICT_ERR_OK.
  DictErr Unload();
  // The build date from the header of the main package file, 0 when it
  // cannot be read.
  uint32_t GetBuildDateCarefully() const;
  // `type` must be 0 to 3.
  PackageFile* GetPackageFile(PackageFileType type) const;

  // Not loaded: a response carrying only RESULT_ERROR_NOT_READY; a sentence
  // that no engine translated: only RESULT_ERROR_UNSUPPORTED_DECODER_PROCESS_MODE;
  // otherwise RESULT_SUCCESS, whatever the engines made of the text.
  translating::offline::service::TranslateResponse DoTranslate(
      const translating::offline::service::TranslateRequest& request) const;
  // One output per input; true with `inputs` empty, false when not loaded
  // or a sentence was not translated.
  bool DoTranslate(const std::vector<absl::string_view>& inputs,
                   const DecoderWorkerOption& option,
                   std::vector<std::string>* outputs) const;

  const translating::offline::service::DictSpec& dict_spec() const {
    return dict_spec_;
  }
  // Why the last load or translation failed, in the engine's words (naming
  // the file it read where it read one); empty when none has.
  const std::string& failure() const { return failure_; }
  // Up to `count` words of the loaded direction's vocabulary and its
  // longest sentence; empty when not loaded.
  SourceVocabularySample SampleSourceVocabulary(size_t count) const;
  // Every table and engine of the pair.
  const MergedDictState& merged_dict_state() const {
    return *merged_dict_state_;
  }

 private:
  std::vector<std::unique_ptr<PackageFile>> package_files_;
  // With the files in a directory: that directory and each file's name in
  // it (empty for the reserved slot), read below the directory's descriptor.
  std::string package_files_dir_;
  std::vector<std::string> package_file_names_;
  // Held by pointer so that users of this header need not see the engines.
  std::unique_ptr<MergedDictState> merged_dict_state_;
  std::string lang1_;
  std::string lang2_;
  std::string source_lang_;
  std::string target_lang_;
  translating::offline::service::DictSpec dict_spec_;
  bool fully_loaded_ = false;
  // Set by a failed load or translation (DoTranslate is const; the owning
  // manager serialises the calls).
  mutable std::string failure_;

  // Reads the package files that hold no bytes yet and lists the files of
  // the set in `ids`; a missing file that is not optional fails unless
  // `skip_missing`, when it is left out.
  DictErr ReadPackageFiles(bool skip_missing, std::vector<size_t>* ids);
};

// The dictionaries of one language pair: slot 0 holds the direct pair or the
// source-to-English leg, slot 1 the English-to-target leg. Every locking call
// holds one recursive lock for its whole duration. The virtual calls let
// tests stand in for the manager.
class DictionaryManager {
 public:
  DictionaryManager();
  virtual ~DictionaryManager();
  DictionaryManager(const DictionaryManager&) = delete;
  DictionaryManager& operator=(const DictionaryManager&) = delete;

  // Loads `spec` into slot 0 as a direct pair.
  virtual DictErr LoadDictionary(
      const translating::offline::service::DictSpec& spec);
  // Loads the two legs of a pair without English; the second is tried only
  // when the first succeeded. Returns the first non-zero code.
  virtual DictErr LoadDictionaryBridged(
      const translating::offline::service::DictSpec& to_english,
      const translating::offline::service::DictSpec& from_english);
  // Not loaded: a response carrying only RESULT_ERROR_NOT_READY.
  virtual translating::offline::service::TranslateResponse DoTranslate(
      const translating::offline::service::TranslateRequest& request);
  // Translates pre-split sentences, one output each, through both legs of
  // a bridged pair. `pool` may be null; `num_pbmt_decoders` must be at
  // least 1. True with `inputs` empty; false when not loaded or a leg fails.
  bool DoTranslate(const std::vector<absl::string_view>& inputs,
                   ThreadPool* pool, int num_pbmt_decoders,
                   std::vector<std::string>* outputs);

  // The caller holds the lock. Keeps a loaded dictionary whose `DictSpec`
  // is equivalent; otherwise replaces it, emptying the slot on failure.
  DictErr LoadDictionaryUnsafe(
      const translating::offline::service::DictSpec& spec, int slot);
  bool FullyLoaded() const;
  // Whether the loaded dictionaries serve {from, to}; either may be empty.
  bool FullyLoaded(const std::string& from, const std::string& to) const;
  // Empties the loaded slots; always 0.
  virtual int UnloadDictionary();
  // Why the last load or translation that failed did, in the engine's words
  // (naming the file it read where it read one); empty when none has.
  std::string LastFailure() const;
  // The sample of the direct pair LoadDictionary loaded; empty when none
  // is loaded (or two, bridged).
  SourceVocabularySample SampleSourceVocabulary(size_t count) const;
  // The caller holds the lock; empties `slot`, flags untouched; always 0.
  int UnloadDictionaryUnsafe(int slot);

 private:
  // `dictionary`'s DoTranslate; a failure's cause becomes the last one.
  translating::offline::service::TranslateResponse TranslateNoting(
      const MergedDictionary& dictionary,
      const translating::offline::service::TranslateRequest& request);

  mutable std::recursive_mutex mutex_;
  std::array<std::shared_ptr<MergedDictionary>, 2> merged_dicts_;
  std::string last_failure_;
  bool bridged_ = false;
  bool fully_loaded_ = false;
};

}  // namespace translating::native_app::mergeddict

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_DICTIONARY_H_
