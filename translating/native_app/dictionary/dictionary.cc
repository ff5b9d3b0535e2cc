#include "translating/native_app/dictionary/dictionary.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "mobstore/model_files/file_utils.h"
#include "nlp/common/word_id_map.h"
#include "nlp/parlux/language_helpers.h"
#include "nlp/prodlm/offline_lm_approx_map.h"
#include "schemas/dict_spec_util.h"
#include "translating/native_app/dictionary/decoder_worker_option.h"
#include "translating/native_app/dictionary/dictionary_util.h"
#include "translating/native_app/dictionary/mergeddictformat.h"
#include "translating/native_app/dictionary/mergeddictlookup.h"
#include "translating/native_app/dictionary/mergeddictsanity.h"
#include "translating/native_app/dictionary/mergeddictstate.h"
#include "translating/native_app/dictionary/mergeddicttrans.h"
#include "translating/offline/translator/api/translator.h"

namespace translating::native_app::mergeddict {

using ::translating::offline::service::DictSpec;
using ::translating::offline::service::RESULT_ERROR_NOT_READY;
using ::translating::offline::service::RESULT_ERROR_UNSUPPORTED_DECODER_PROCESS_MODE;
using ::translating::offline::service::RESULT_SUCCESS;
using ::translating::offline::service::TranslateRequest;
using ::translating::offline::service::TranslateResponse;

namespace {

TranslateResponse NotReadyResponse() {
  TranslateResponse response;
  response.set_result(RESULT_ERROR_NOT_READY);
  return response;
}

// A package slot of a `DictSpec` in the form the state initialisation
// takes; an absent slot gives an empty record.
PackageFileInfo PackageFileInfoOfSlot(const DictSpec::PackageInfo& package) {
  PackageFileInfo info;
  if (package.has_package_dir()) {
    info.package_dir = package.package_dir();
  } else if (package.has_mobstore_file_uri_map()) {
    for (const auto& [name, uri] :
         package.mobstore_file_uri_map().file_name_to_uri()) {
      info.mobstore_file_uri_map[name] = uri;
    }
  }
  return info;
}

bool PathExists(const std::string& path) {
  return offline::mobstore::FileUtils::GetInstance()->Exists(path).ok();
}

// Up to `count` source words of the dictionary, their numbers spread
// evenly over all of its source word segments, the last one included.
std::vector<std::string> DictionarySourceWords(const MergedDictState& state, size_t count) {
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  uint64_t total = 0;
  for (const GenericSegment* segment : state.src_word_segments) {
    const uint32_t first = segment->header.firstnum;
    const uint32_t next = segment->header.nextnum;
    if (next <= first) continue;
    ranges.emplace_back(first, next);
    total += next - first;
  }
  std::vector<std::string> words;
  if (total == 0 || count == 0) return words;
  const uint64_t taken = std::min<uint64_t>(total, count);
  for (uint64_t k = 0; k < taken; ++k) {
    uint64_t at = taken == 1 ? total - 1 : k * (total - 1) / (taken - 1);
    for (const auto& [first, next] : ranges) {
      if (at < next - first) {
        std::string word = SrcNumToUTF8(state, static_cast<uint32_t>(first + at));
        if (!word.empty()) words.push_back(std::move(word));
        break;
      }
      at -= next - first;
    }
  }
  return words;
}

// Whether `word` holds a letter or a digit: a word of punctuation alone
// would end or split a sentence.
bool HasLetterOrDigit(absl::string_view word) {
  for (size_t i = 0; i < word.size();) {
    UChar32 c;
    U8_NEXT(word.data(), i, word.size(), c);
    if (c >= 0 && u_isalnum(c)) return true;
  }
  return false;
}

// Ceilings of the language-model sentences, constants so that no package
// sizes the work: source words read (spread over the vocabulary), model
// words kept with a source word that translates to them, n-grams kept per
// order, sentences per order and the highest order searched.
constexpr uint64_t kLmScanWords = 65536;
constexpr size_t kLmKnownWords = 256;
constexpr size_t kLmNgramsPerOrder = 256;
constexpr size_t kLmSentencesPerOrder = 2;
constexpr int kLmHighestOrder = 8;

// Short sentences of source words that have one-word translations which,
// in order, are n-grams the direction's language model holds: up to
// kLmSentencesPerOrder of each order from 1 to the model's, as far as
// found. A stored n-gram's suffixes are stored too (the model backs off
// over its history), so the n-grams of each order are found by putting
// known words in front of those of the order below.
std::vector<std::string> LanguageModelSentences(const MergedDictState& state) {
  std::vector<std::string> sentences;
  const OfflineLMApproxMap* lm = state.lm_approx_map.get();
  if (lm == nullptr || !state.is_pbmt_supported) return sentences;
  WordIdSimpleFingerprintMap ids;
  if (!ids.Initialize(lm->metadata().fingerprint_vocabinfo())) return sentences;
  const int orders = std::min(lm->metadata().maxorder(), kLmHighestOrder);

  struct Known {
    std::string source;
    uint32_t id;
  };
  std::vector<Known> known;
  absl::flat_hash_set<uint32_t> seen;
  uint64_t total = 0;
  for (const GenericSegment* segment : state.src_word_segments) {
    if (segment->header.nextnum > segment->header.firstnum) {
      total += segment->header.nextnum - segment->header.firstnum;
    }
  }
  const uint64_t step = std::max<uint64_t>(1, (total + kLmScanWords - 1) / kLmScanWords);
  for (const GenericSegment* segment : state.src_word_segments) {
    const uint32_t first = segment->header.firstnum;
    const uint32_t next = segment->header.nextnum;
    for (uint64_t n = first; n < next && known.size() < kLmKnownWords; n += step) {
      PhraseTable phrases;
      TextTranslatePiece(state, {static_cast<uint32_t>(n)}, &phrases);
      const std::string source = SrcNumToUTF8(state, static_cast<uint32_t>(n));
      const auto options = phrases.find(source);
      if (source.empty() || !HasLetterOrDigit(source) || options == phrases.end()) continue;
      for (const DecoderTargetAndCost& option : options->second) {
        if (known.size() >= kLmKnownWords) break;
        if (option.target.empty() || option.target.find(' ') != std::string::npos) continue;
        const uint32_t id = ids.WordToId(option.target);
        uint64_t value;
        if (!lm->Lookup(&id, 1, &value)) continue;
        // One source word per model word: the others find the same n-grams.
        if (seen.insert(id).second) known.push_back({source, id});
      }
    }
  }

  // Each n-gram as indices into `known`, in text order. Every stored
  // n-gram of the known words is found as long as each order keeps all it
  // finds; the ceilings keep the look-ups below kLmNgramsPerOrder times
  // kLmKnownWords per order.
  std::vector<std::vector<size_t>> grams;
  for (size_t i = 0; i < known.size(); ++i) grams.push_back({i});
  std::vector<uint32_t> key;
  for (int order = 1; order <= orders && !grams.empty(); ++order) {
    if (order > 1) {
      std::vector<std::vector<size_t>> longer;
      for (size_t g = 0; g < grams.size() && longer.size() < kLmNgramsPerOrder; ++g) {
        for (size_t front = 0; front < known.size() && longer.size() < kLmNgramsPerOrder;
             ++front) {
          key.assign(1, known[front].id);
          for (size_t i : grams[g]) key.push_back(known[i].id);
          uint64_t value;
          if (!lm->Lookup(key.data(), order, &value)) continue;
          longer.push_back({front});
          longer.back().insert(longer.back().end(), grams[g].begin(), grams[g].end());
        }
      }
      grams = std::move(longer);
    }
    size_t kept = 0;
    for (size_t g = 0; g < grams.size() && kept < kLmSentencesPerOrder; ++g) {
      std::vector<std::string> words;
      for (size_t i : grams[g]) words.push_back(known[i].source);
      std::string sentence = absl::StrCat(absl::StrJoin(words, " "), ".");
      if (std::find(sentences.begin(), sentences.end(), sentence) != sentences.end()) continue;
      sentences.push_back(std::move(sentence));
      ++kept;
    }
  }
  return sentences;
}

// A sentence of `n` of `words`, taken in turn and repeated as needed.
std::string SentenceOf(const std::vector<std::string>& words, int64_t n) {
  std::string text;
  for (int64_t i = 0; i < n; ++i) {
    if (i > 0) text += ' ';
    text += words[static_cast<size_t>(i) % words.size()];
  }
  return text + ".";
}

// The most words a sentence taken whole may have: beyond the positions of
// any graph.
constexpr int64_t kLongestSentenceWords = 1024;

// How many times as long as the longest sentence taken whole the check's
// overlong one is: beyond the position tables of the graphs of a model
// whose longest input is a fair share of them.
constexpr int64_t kOverlongFactor = 4;

// How many of `words` (as SentenceOf takes them) the offline translator of
// `state` takes as one input no longer than its longest length, at most
// kLongestSentenceWords; 0 when not even one word is taken so.
int64_t LongestSentenceWords(const MergedDictState& state,
                             const std::vector<std::string>& words) {
  translating::offline::translator::Translator& translator = *state.offline_translator;
  const std::pair<std::string, std::string> languages = OfflineTranslatorLanguages(state);
  const int64_t longest = translator.batch_spec().length_ub;
  const auto taken_whole = [&](int64_t n) {
    const auto tokenized =
        translator.PreprocessAndTokenize(languages.first, languages.second, SentenceOf(words, n));
    if (!tokenized.ok()) return false;
    int inputs = 0;
    for (const auto& instance : tokenized->instances) {
      if (instance.tokenizer_output_ids.empty()) continue;
      if (++inputs > 1 ||
          static_cast<int64_t>(instance.tokenizer_output_ids.size()) > longest) {
        return false;
      }
    }
    return inputs == 1;
  };
  // Every word is one piece at least, so `longest` words are too many.
  int64_t taken = 0;
  int64_t too_many = std::min(longest, kLongestSentenceWords + 1);
  while (too_many - taken > 1) {
    const int64_t n = taken + (too_many - taken) / 2;
    (taken_whole(n) ? taken : too_many) = n;
  }
  return taken;
}

}  // namespace

void AppendLexiconItems(const std::multimap<std::string, std::string>& lexicon,
                        TranslateResponse* response) {
  if (lexicon.empty()) return;
  // The multimap keeps categories in byte order and one category's entries
  // in insertion order.
  TranslateResponse::LexiconItem* item = nullptr;
  auto* items = response->mutable_lexicon_items()->mutable_items();
  for (const auto& [category, word] : lexicon) {
    if (item == nullptr || item->category() != category) {
      item = items->Add();
      item->set_category(category);
    }
    item->add_translations(word);
  }
}

bool DeclaresDirection(const DictSpec& spec) {
  if (DeclaresNeuralModel(spec)) return true;
  const absl::StatusOr<bool> named = MergedDictionary(spec).NamesDirection();
  if (!named.ok()) {
    LOG(ERROR) << named.status();
    return true;
  }
  return *named;
}

bool DeclaresNeuralModel(const DictSpec& spec) {
  if (spec.dictionary_dir().empty()) return false;
  // The codes the merged dictionary initialises its state with.
  return HasNMTModelSpec(spec.dictionary_dir(),
                         DictionaryUtil::DictSpecLangToMergedDictLang(spec.source_language()),
                         DictionaryUtil::DictSpecLangToMergedDictLang(spec.target_language()));
}

// A regular expression engine backtracks through this pattern in time
// growing with the fifth power of the name's length, so a hostile
// archive's long names would stall it; this takes linear time.
bool MatchDictionaryBothFileEntry(absl::string_view name, std::array<std::string, 6>* groups) {
  if (name.find_first_of("\n\r") != absl::string_view::npos) return false;
  constexpr absl::string_view kHead = "dict";  // then any one character
  constexpr absl::string_view kTail = "_both";  // then any one, then "bin"
  if (name.size() < kHead.size() + 1 + kTail.size() + 4 ||
      !absl::StartsWith(name, kHead) || !absl::EndsWith(name, "bin") ||
      name.substr(name.size() - 9, kTail.size()) != kTail) {
    return false;
  }
  const absl::string_view middle = name.substr(5, name.size() - 5 - 9);
  // Six groups, each followed by its literal (the last by nothing).
  static constexpr absl::string_view kAfter[6] = {"_", "_", "/merged_dict_", "_", "_", ""};
  const size_t n = middle.size();
  // feasible[g][p]: groups g.. with their literals can match middle[p..].
  std::vector<std::vector<char>> feasible(7, std::vector<char>(n + 1, 0));
  feasible[6][n] = 1;
  for (int g = 5; g >= 0; --g) {
    bool any_after = false;  // some end e >= p works
    for (size_t p = n + 1; p-- > 0;) {
      const size_t e = p;  // the group may end here
      const absl::string_view lit = kAfter[g];
      if (e + lit.size() <= n && middle.substr(e, lit.size()) == lit &&
          feasible[g + 1][e + lit.size()]) {
        any_after = true;
      }
      feasible[g][p] = any_after;
    }
  }
  if (!feasible[0][0]) return false;
  size_t start = 0;
  for (int g = 0; g < 6; ++g) {
    const absl::string_view lit = kAfter[g];
    // The longest group that leaves a match for the rest.
    for (size_t e = n + 1; e-- > start;) {
      if (e + lit.size() <= n && middle.substr(e, lit.size()) == lit &&
          feasible[g + 1][e + lit.size()]) {
        (*groups)[g] = std::string(middle.substr(start, e - start));
        start = e + lit.size();
        break;
      }
    }
  }
  return true;
}

DictErr ExtractDictionaryZipFile(const std::string& directory,
                                 const std::string& archive,
                                 ExtractedDictionaryInfo* info) {
  if (!PathExists(directory)) return DICT_ERR_DIR_NOT_FOUND;
  if (!PathExists(archive)) return DICT_ERR_FILE_NOT_FOUND;
  absl::StatusOr<std::vector<std::string>> names =
      offline::mobstore::FileUtils::GetInstance()->Unzip(archive, directory);
  if (!names.ok()) {
    LOG(ERROR) << "Failed to unzip dictionary";
    return DICT_ERR_BAD_FILE;
  }
  for (const std::string& name : *names) {
    std::array<std::string, 6> groups;
    if (!MatchDictionaryBothFileEntry(name, &groups)) continue;
    if (groups[0] != groups[3] || groups[1] != groups[4] ||
        groups[2] != groups[5]) {
      continue;
    }
    if (info != nullptr) {
      info->lang1 = groups[0];
      info->lang2 = groups[1];
      info->variant = groups[2];
      info->dict_dir = absl::StrCat(directory, "/dict.", info->lang1, "_",
                                    info->lang2, "_", info->variant);
    }
    return DICT_ERR_OK;
  }
  LOG(ERROR) << "Missing a dictionary file";
  return DICT_ERR_BAD_FILE;
}

MergedDictionary::MergedDictionary(const DictSpec& spec)
    : merged_dict_state_(std::make_unique<MergedDictState>()),
      dict_spec_(spec) {
  source_lang_ =
      DictionaryUtil::DictSpecLangToMergedDictLang(spec.source_language());
  target_lang_ =
      DictionaryUtil::DictSpecLangToMergedDictLang(spec.target_language());
  lang1_ = GetLang1(source_lang_, target_lang_);
  lang2_ = GetLang2(source_lang_, target_lang_);

  std::string dir = spec.dictionary_dir();
  const google::protobuf::Map<std::string, std::string>* file_map = nullptr;
  if (dir.empty() && spec.has_packages() &&
      spec.packages().has_merged_dict_package()) {
    const DictSpec::PackageInfo& package =
        spec.packages().merged_dict_package();
    if (package.has_package_dir()) dir = package.package_dir();
    if (dir.empty() && package.has_mobstore_file_uri_map()) {
      file_map = &package.mobstore_file_uri_map().file_name_to_uri();
    }
  }
  const bool optional =
      spec.has_packages() && spec.packages().has_offline_dictionary_package();
  if (file_map == nullptr) package_files_dir_ = dir;

  const std::string dlc1 = parlux::GetDLCNameForParluxLang(lang1_);
  const std::string dlc2 = parlux::GetDLCNameForParluxLang(lang2_);
  const std::string from_suffix =
      absl::StrCat(kMergedDictFrom, parlux::GetDLCNameForParluxLang(source_lang_),
                   kDictFileExtension);
  const std::string suffixes[] = {kMergedDictBoth, from_suffix, "",
                                  kMergedDictUpdate};
  for (int type = PACKAGE_FILE_BOTH; type <= PACKAGE_FILE_UPDATE; ++type) {
    std::string path;
    std::string name;
    std::string checksum;
    if (type != PACKAGE_FILE_RESERVED) {
      const std::string base = GetPackageFileBaseName(
          kMergedDictPrefix, dlc1, dlc2, spec.variant(), suffixes[type]);
      if (!dir.empty()) {
        path = GetPackageFileName(dir, base);
        name = base;
      } else if (file_map != nullptr) {
        auto it = file_map->find(base);
        if (it != file_map->end()) path = it->second;
      }
      auto it = spec.package_file_checksums().find(base);
      if (it != spec.package_file_checksums().end()) checksum = it->second;
    }
    package_file_names_.push_back(std::move(name));
    package_files_.push_back(std::make_unique<PackageFile>(
        static_cast<PackageFileType>(type), std::move(path), optional,
        std::move(checksum)));
  }
}

DictErr MergedDictionary::Load() {
  if (fully_loaded_) {
    LOG(WARNING) << "Loading dictionary when it is already fully loaded.";
  }
  return LoadExistingFiles();
}

MergedDictionary::~MergedDictionary() = default;

DictErr MergedDictionary::LoadExistingFiles() {
  // Every load starts the state afresh (its file list included); files that
  // hold bytes are handed over again below without being read.
  MergedDictState* state = merged_dict_state_.get();
  if (!dict_spec_.dictionary_dir().empty()) {
    InitMergedDict(source_lang_, target_lang_, dict_spec_.fallback_to_pb_path(),
                   dict_spec_.nmt_rapid_response_path(),
                   dict_spec_.stt_rapid_response_path(),
                   dict_spec_.source_translit_rapid_response_path(),
                   dict_spec_.target_translit_rapid_response_path(),
                   dict_spec_.dictionary_dir(), state);
  } else {
    const DictSpec::Packages& packages = dict_spec_.packages();
    InitMergedDict(
        source_lang_, target_lang_,
        PackageFileInfoOfSlot(packages.merged_dict_package()),
        PackageFileInfoOfSlot(packages.nmt_package()),
        PackageFileInfoOfSlot(packages.source_translit_package()),
        PackageFileInfoOfSlot(packages.target_translit_package()),
        PackageFileInfoOfSlot(packages.offline_dictionary_package()),
        dict_spec_.nmt_rapid_response_path(),
        dict_spec_.stt_rapid_response_path(),
        dict_spec_.source_translit_rapid_response_path(),
        dict_spec_.target_translit_rapid_response_path(), state);
  }

  std::vector<size_t> ids;
  if (const DictErr read = ReadPackageFiles(/*skip_missing=*/false, &ids); read != DICT_ERR_OK) {
    return read;
  }

  const DictErr code = InitAndCrosscheckLoadedDictForPkgFileIds(std::move(ids));
  if (code != DICT_ERR_OK) {
    LOG(ERROR) << "Error when initializing a dictionary: " << code;
    failure_ = merged_dict_state_->failure;
    return code;
  }
  LOG(INFO) << "Dictionary build date: " << GetBuildDateCarefully();
  fully_loaded_ = true;
  return DICT_ERR_OK;
}

DictErr MergedDictionary::ReadPackageFiles(bool skip_missing, std::vector<size_t>* ids) {
  // Files of a directory are read below its descriptor, opened once.
  std::optional<file::PackageDir> package;
  bool directory_missing = false;
  if (!package_files_dir_.empty()) {
    absl::StatusOr<file::PackageDir> opened =
        OpenPackageDirectory({package_files_dir_, {}, ""});
    if (opened.ok()) {
      package = *std::move(opened);
    } else if (absl::IsNotFound(opened.status())) {
      directory_missing = true;  // its files are missing files
    } else {
      LOG(ERROR) << "Failed to open the dictionary directory: " << opened.status();
      failure_ = absl::StrCat("Failed to open the dictionary directory: ",
                              opened.status().message());
      return DICT_ERR_BAD_FILE;
    }
  }

  for (size_t i = 0; i < package_files_.size(); ++i) {
    PackageFile& file = *package_files_[i];
    if (!file.IsEmpty()) {
      ids->push_back(i);
      continue;
    }
    if (file.path().empty()) continue;
    const bool below = !package_file_names_[i].empty() && !directory_missing;
    // A name that is no regular file (a link, a planted FIFO) is no missing
    // file: its load fails with the reason.
    const bool present =
        below ? !absl::IsNotFound(package->OpenFile(package_file_names_[i]).status())
              : !directory_missing && file.FileExists();
    if (present) {
      const DictErr code =
          below ? file.Load(*package, package_file_names_[i]) : file.Load();
      if (code != DICT_ERR_OK) {
        LOG(ERROR) << "Failed to load: " << file.path();
        LOG(ERROR) << "Dictionary build date: " << GetBuildDateCarefully();
        failure_ = absl::StrCat("Failed to load ", file.path(), " (code ", code, ")");
        return code;
      }
      ids->push_back(i);
      continue;
    }
    if (skip_missing) continue;
    if (!file.IsOptional()) {
      LOG(ERROR) << "Failed to load a new file: " << file.path();
      LOG(ERROR) << "Dictionary build date: " << GetBuildDateCarefully();
      failure_ = absl::StrCat(file.path(), " is missing");
      return DICT_ERR_FILE_NOT_FOUND;
    }
    ids->push_back(i);
  }
  return DICT_ERR_OK;
}

absl::StatusOr<bool> MergedDictionary::NamesDirection() {
  std::vector<size_t> ids;
  if (ReadPackageFiles(/*skip_missing=*/true, &ids) != DICT_ERR_OK) {
    return absl::DataLossError(failure_);
  }
  std::vector<MemoryArea> files;
  for (size_t id : ids) {
    const std::vector<uint8_t>& data = package_files_[id]->data();
    if (!data.empty()) files.push_back({data.data(), static_cast<uint32_t>(data.size())});
  }
  std::vector<SegmentArea> segments;
  if (!SanityCheckFiles(files) || !ExtractSegments(files, &segments)) {
    return absl::DataLossError(
        absl::StrCat("The dictionary files of ", package_files_dir_, " fail their checks"));
  }
  // A segment of an even type serves language A, of an odd one language B.
  const uint32_t source_variant = target_lang_ < source_lang_ ? 1 : 0;
  for (const SegmentArea& area : segments) {
    uint16_t type;
    std::memcpy(&type, area.segment, sizeof(type));
    if ((type & 1u) == source_variant && ServesDirection(type)) return true;
  }
  return false;
}

SourceVocabularySample MergedDictionary::SampleSourceVocabulary(size_t count) const {
  SourceVocabularySample sample;
  if (!fully_loaded_) return sample;
  const MergedDictState& state = *merged_dict_state_;
  if (state.offline_translator == nullptr) {
    sample.words = DictionarySourceWords(state, count);
    sample.ngram_sentences = LanguageModelSentences(state);
    return sample;
  }
  sample.words = state.offline_translator->SourceVocabularySample(count);
  // A piece the pair's own pre-processing and tokenizer never give whole
  // (one of a vocabulary cut short, say) stands for no text of it: a check
  // of it would judge nothing.
  const std::pair<std::string, std::string> languages = OfflineTranslatorLanguages(state);
  std::erase_if(sample.words, [&](const std::string& word) {
    return !state.offline_translator->KnowsSourceWord(languages.first, languages.second, word);
  });
  std::vector<std::string> words;
  std::copy_if(sample.words.begin(), sample.words.end(), std::back_inserter(words),
               HasLetterOrDigit);
  if (words.empty()) return sample;
  const int64_t longest = LongestSentenceWords(state, words);
  if (longest == 0) return sample;
  sample.longest_sentence = SentenceOf(words, longest);
  sample.overlong_sentence = SentenceOf(words, kOverlongFactor * longest);
  return sample;
}

DictErr MergedDictionary::InitAndCrosscheckLoadedDictForPkgFileIds(
    std::vector<size_t> ids) {
  MergedDictState* state = merged_dict_state_.get();
  for (size_t id : ids) {
    const PackageFile& file = *package_files_[id];
    if (file.IsEmpty()) continue;
    state->memory_areas.push_back(
        {file.data().data(), static_cast<uint32_t>(file.data().size())});
  }
  if (!InitAndCrosscheckLoadedDict(state)) {
    fully_loaded_ = false;
    LOG(ERROR) << "Failed to cross-check loaded dict.";
    return DICT_ERR_BAD_FILE;
  }
  return DICT_ERR_OK;
}

bool MergedDictionary::IsFullyLoaded(const std::string& from,
                                     const std::string& to) const {
  if (!fully_loaded_) {
    LOG(INFO) << from << " -> " << to << " is not fully loaded.";
    return false;
  }
  const std::string wanted_source =
      from.empty() ? source_lang_
                   : DictionaryUtil::DictSpecLangToMergedDictLang(
                         parlux::GetParluxLangFromServerLang(from));
  const std::string wanted_target =
      to.empty() ? target_lang_
                 : DictionaryUtil::DictSpecLangToMergedDictLang(
                       parlux::GetParluxLangFromServerLang(to));
  const std::string wanted1 = GetLang1(wanted_source, wanted_target);
  const std::string wanted2 = GetLang2(wanted_source, wanted_target);
  LOG(INFO) << "IsFullyLoaded " << from << " -> " << to << " is called.";
  LOG(INFO) << lang1_ << " -> " << lang2_ << " is loaded.";
  LOG(INFO) << wanted1 << " -> " << wanted2 << " is wanted.";
  return wanted1 == lang1_ && wanted2 == lang2_;
}

DictErr MergedDictionary::Unload() {
  fully_loaded_ = false;
  // The state's areas, segment views and the engines built over them point
  // into the bytes released below.
  ClearDerivedMembers(merged_dict_state_.get());
  ReInitMergedDict(merged_dict_state_.get());
  DictErr result = DICT_ERR_OK;
  for (auto& file : package_files_) {
    const DictErr code = file->Unload();
    if (result == DICT_ERR_OK) result = code;
  }
  return result;
}

uint32_t MergedDictionary::GetBuildDateCarefully() const {
  if (merged_dict_state_->offline_dictionary != nullptr) {
    return GetBuildDate(merged_dict_state_.get());
  }
  const std::vector<uint8_t>& data =
      package_files_[PACKAGE_FILE_BOTH]->data();
  return DictionaryUtil::ReadBuildDateFromFileHeader(data.data(), data.size());
}

PackageFile* MergedDictionary::GetPackageFile(PackageFileType type) const {
  DCHECK(type >= PACKAGE_FILE_BOTH && type <= PACKAGE_FILE_UPDATE);
  return package_files_[type].get();
}

TranslateResponse MergedDictionary::DoTranslate(
    const TranslateRequest& request) const {
  if (!fully_loaded_) {
    LOG(ERROR) << "Got a translate request without fully loaded dictionary.";
    failure_ = "The dictionary is not loaded.";
    return NotReadyResponse();
  }
  TranslateResponse response;
  std::optional<Lexicon> lexicon;
  if (request.produce_lexicon()) lexicon.emplace();
  const bool translit = request.produce_transliteration();
  std::string* source_translit =
      translit ? response.mutable_source_transliteration() : nullptr;
  std::string* translation = response.mutable_translation();
  std::string* target_translit =
      translit ? response.mutable_target_transliteration() : nullptr;
  ExecutionInfo* info = response.mutable_execution_info();
  const absl::Status translated = mergeddict::DoTranslate(
      *merged_dict_state_, dict_spec_.source_language(),
      dict_spec_.target_language(), request.text(),
      request.split_into_sentences(), source_translit, translation,
      target_translit, info, lexicon ? &*lexicon : nullptr);
  if (!translated.ok()) {
    // No engine translated a sentence: an error, never an empty text.
    LOG(ERROR) << "Translation failed: " << translated;
    failure_ = translated.ToString();
    TranslateResponse failed;
    failed.set_result(RESULT_ERROR_UNSUPPORTED_DECODER_PROCESS_MODE);
    return failed;
  }
  if (lexicon) AppendLexiconItems(*lexicon, &response);
  response.set_result(RESULT_SUCCESS);
  return response;
}

bool MergedDictionary::DoTranslate(const std::vector<absl::string_view>& inputs,
                                   const DecoderWorkerOption& option,
                                   std::vector<std::string>* outputs) const {
  if (inputs.empty()) return true;
  CHECK(outputs != nullptr) << "outputs";
  if (!fully_loaded_) {
    LOG(ERROR) << "Tried to translate inputs without fully loaded dictionary.";
    return false;
  }
  std::vector<std::string> translated;
  const absl::Status status = mergeddict::DoTranslate(
      *merged_dict_state_, option, dict_spec_.source_language(),
      dict_spec_.target_language(),
      /*split_into_sentences=*/true, inputs, &translated);
  if (!status.ok()) {
    LOG(ERROR) << "Translation failed: " << status;
    return false;
  }
  *outputs = std::move(translated);
  return true;
}

DictionaryManager::DictionaryManager() = default;
DictionaryManager::~DictionaryManager() = default;

DictErr DictionaryManager::LoadDictionary(const DictSpec& spec) {
  // Any failed load leaves the manager unloaded: a slot that failed is
  // empty, and translating with it must not be attempted.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const DictErr code = LoadDictionaryUnsafe(spec, 0);
  bridged_ = false;
  fully_loaded_ = code == DICT_ERR_OK;
  return code;
}

DictErr DictionaryManager::LoadDictionaryBridged(const DictSpec& to_english,
                                                 const DictSpec& from_english) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  DictErr code = LoadDictionaryUnsafe(to_english, 0);
  if (code == DICT_ERR_OK) code = LoadDictionaryUnsafe(from_english, 1);
  if (code == DICT_ERR_OK) {
    bridged_ = true;
    fully_loaded_ = true;
  } else {
    fully_loaded_ = false;
  }
  return code;
}

DictErr DictionaryManager::LoadDictionaryUnsafe(const DictSpec& spec,
                                                int slot) {
  CHECK(slot == 0 || slot == 1) << "slot " << slot;
  std::shared_ptr<MergedDictionary>& held = merged_dicts_[slot];
  if (held != nullptr &&
      translating::offline::service::DictSpecEquivalent(held->dict_spec(),
                                                        spec)) {
    return DICT_ERR_OK;
  }
  // The old dictionary goes before the new one is built, so two of one slot
  // never coexist.
  held.reset();
  held = std::make_shared<MergedDictionary>(spec);
  const DictErr code = held->Load();
  if (code != DICT_ERR_OK) {
    last_failure_ = held->failure();
    held.reset();
  }
  return code;
}

bool DictionaryManager::FullyLoaded() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return fully_loaded_;
}

bool DictionaryManager::FullyLoaded(const std::string& from,
                                    const std::string& to) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!fully_loaded_) return false;
  if (!bridged_) return merged_dicts_[0]->IsFullyLoaded(from, to);
  return merged_dicts_[0]->IsFullyLoaded(from, "") &&
         merged_dicts_[1]->IsFullyLoaded("", to);
}

int DictionaryManager::UnloadDictionary() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  merged_dicts_[0].reset();
  if (bridged_) merged_dicts_[1].reset();
  fully_loaded_ = false;
  return 0;
}

int DictionaryManager::UnloadDictionaryUnsafe(int slot) {
  CHECK(slot == 0 || slot == 1) << "slot " << slot;
  merged_dicts_[slot].reset();
  return 0;
}

std::string DictionaryManager::LastFailure() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return last_failure_;
}

SourceVocabularySample DictionaryManager::SampleSourceVocabulary(size_t count) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!fully_loaded_ || bridged_) return {};
  return merged_dicts_[0]->SampleSourceVocabulary(count);
}

TranslateResponse DictionaryManager::TranslateNoting(const MergedDictionary& dictionary,
                                                     const TranslateRequest& request) {
  TranslateResponse response = dictionary.DoTranslate(request);
  if (response.result() != RESULT_SUCCESS) last_failure_ = dictionary.failure();
  return response;
}

TranslateResponse DictionaryManager::DoTranslate(
    const TranslateRequest& request) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!fully_loaded_) {
    last_failure_ = "The dictionary is not loaded.";
    return NotReadyResponse();
  }
  if (!bridged_) return TranslateNoting(*merged_dicts_[0], request);

  TranslateRequest first_request = request;
  first_request.set_produce_lexicon(false);
  const TranslateResponse first = TranslateNoting(*merged_dicts_[0], first_request);
  if (first.result() != RESULT_SUCCESS) return first;

  TranslateRequest second_request = request;
  second_request.set_produce_lexicon(false);
  second_request.set_text(first.translation());
  TranslateResponse result = TranslateNoting(*merged_dicts_[1], second_request);
  // The source transliteration belongs to the user's text, not to the
  // English in between.
  if (request.produce_transliteration()) {
    result.set_source_transliteration(first.source_transliteration());
  }
  return result;
}

bool DictionaryManager::DoTranslate(const std::vector<absl::string_view>& inputs,
                                    ThreadPool* pool, int num_pbmt_decoders,
                                    std::vector<std::string>* outputs) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (inputs.empty()) return true;
  CHECK(outputs != nullptr) << "outputs";
  if (!fully_loaded_) return false;
  const DecoderWorkerOption option(pool, num_pbmt_decoders);
  if (!merged_dicts_[0]->DoTranslate(inputs, option, outputs)) return false;
  if (!bridged_) return true;
  const std::vector<absl::string_view> english(outputs->begin(),
                                               outputs->end());
  std::vector<std::string> second;
  if (!merged_dicts_[1]->DoTranslate(english, option, &second)) return false;
  *outputs = std::move(second);
  return true;
}

}  // namespace translating::native_app::mergeddict
