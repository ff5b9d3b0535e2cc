/*
 * Loads the data for translating one language into another and turns it into working engines held
 * in a MergedDictState. An init call records languages and package locations, a loader or caller
 * fills memory_areas, and the cross-check then cuts those bytes into segments, gives each segment
 * a role for the chosen direction and builds preprocessor, decoders, rule sets, dictionary and
 * transliteration models. Roles are mostly raw pointers into the loaded bytes, so the bytes must
 * outlive what is built over them, and teardown drops engines first. Rule files are optional
 * extras, while a load that ends without any translation engine is refused.
 */
#include "translating/native_app/dictionary/mergeddictstate.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"
#include "compat/sentencepiece/vocabulary_entry.h"
#include "i18n/languages/language_utils.h"
#include "mobstore/model_files/file_utils.h"
#include "nlp/morphology/compound_splitting/compound_splitting.pb.h"
#include "nlp/parlux/decoder/parlux_decoder.h"
#include "nlp/parlux/language_helpers.h"
#include "nlp/parlux/nmt_decoder/offline_batch_decoder_eigen.h"
#include "nlp/parlux/nmt_decoder/offline_decoder_specs.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/preproc/pipeline/extended_preprocessor.h"
#include "nlp/prodlm/offline_lm_approx_map.h"
#include "nlp/quend/translit/api/translit_model_factory.h"
#include "strings/encoding/encodings.h"
#include "translating/native_app/dictionary/dictionary_util.h"
#include "translating/native_app/dictionary/mergeddictsanity.h"
#include "translating/offline/dictionary/dictionary.h"
#include "translating/offline/mobstore/file_handle.h"
#include "translating/offline/prepostprocessor/prepostprocessor_spec.pb.h"
#include "translating/offline/rapid_response/fallback_to_pb.h"
#include "translating/offline/rapid_response/nmt_rapid_response.h"
#include "translating/offline/rapid_response/stt_rapid_response.h"
#include "translating/offline/translator/api/translator.h"
#include "translating/offline/translator/vnmtv2/tflite_driver_register.h"
#include "util/path.h"
#include "util/status/status_macros.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

namespace translating::native_app::mergeddict {
namespace {

using ::translating::offline::mobstore::FileHandle;
using ::translating::offline::mobstore::FileUtils;

constexpr char kNMTModelSpecBaseFilename[] = "translation_model.pb";
constexpr char kNMTPrePostProcessorSpecBaseFilename[] = "processor_spec.pb";
constexpr char kOfflineDictionaryBaseFileName[] = "dictionary.bin";
// The rule prefixes are completed with language codes and the common suffix to form a file name.
// The transliteration prefix takes a single code, as in "translit_rapid_response_en.pb.bin", and
// the others take source and target.
constexpr char kNMTRapidResponseFilePrefix[] = "nmt_rapid_response_";
constexpr char kSTTRapidResponseFilePrefix[] = "stt_rapid_response_";
constexpr char kFallbackToPBFilePrefix[] = "fallback_to_pb_";
constexpr char kTranslitRapidResponseFilePrefix[] = "translit_rapid_response_";
constexpr char kRapidResponseFileSuffix[] = ".pb.bin";
constexpr char kTranslitService[] = "translate_ondevice";

// Blob segments: a u64 byte count at 32, the bytes from 40.
constexpr uint32_t kStateBlobCountOffset = 32;
constexpr uint32_t kStateBlobDataOffset = 40;
// Language-model and decoder-options segments: the bytes from 32.
constexpr uint32_t kStateDataSegmentOffset = 32;
// Compound-splitter segments: the model text from 16.
constexpr uint32_t kStateCompoundSplitterOffset = 16;

// The offset counts from the start of the segment, header included. Nothing is bounded here, so
// callers pass offsets that the segment's validation has already covered.
const uint8_t* SegmentBytes(const void* segment, uint32_t offset) {
  return static_cast<const uint8_t*>(segment) + offset;
}

// The order of the codes is part of the name, so the two directions have separate rules: prefix
// "stt_rapid_response_" with "en" and "de" gives "stt_rapid_response_en_de.pb.bin", and the
// opposite direction looks for "stt_rapid_response_de_en.pb.bin".
std::string StateRuleFileName(absl::string_view prefix, absl::string_view src,
                         absl::string_view trg) {
  return absl::StrCat(prefix, src, "_", trg, kRapidResponseFileSuffix);
}

// Looks only at what the caller named, a directory or a map of file URIs. Nothing on disk is
// touched, so a true result does not mean that the files exist.
bool StateHasPackage(const PackageFileInfo& package) {
  return !package.package_dir.empty() || !package.mobstore_file_uri_map.empty();
}

// A name that is not in the map comes back as an empty string, which ReadRapidResponseData takes
// to mean that the package has no such file.
std::string StateMapValue(const PackageFileInfo& package, const std::string& name) {
  auto it = package.mobstore_file_uri_map.find(name);
  return it == package.mobstore_file_uri_map.end() ? std::string() : it->second;
}

// The whole file. An empty file cannot be memory-mapped; for a rule file it
// simply means no rules.
absl::StatusOr<std::vector<uint8_t>> ReadWholeRuleFile(absl::string_view path) {
  absl::StatusOr<std::vector<uint8_t>> bytes = FileUtils::GetInstance()->Read(path);
  // Only an invalid-argument failure can stand for an empty file, so success and every other error
  // go straight back to the caller.
  if (bytes.ok() || !absl::IsInvalidArgument(bytes.status())) return bytes;
  absl::StatusOr<std::string> posix = FileUtils::PathFromUriString(path);
  std::error_code error;
  // The size is asked for only once the path is known to be a regular file, and error is tested
  // last so that it covers the size call too. If any part fails, the caller gets the status of the
  // first read and not that of this probe.
  if (posix.ok() && std::filesystem::is_regular_file(*posix, error) &&
      std::filesystem::file_size(*posix, error) == 0 && !error) {
    return std::vector<uint8_t>();
  }
  return bytes.status();
}

// The view borrows the vector's bytes, so the vector must stay alive and unchanged while the view
// is in use.
absl::string_view StateAsText(const std::vector<uint8_t>& bytes) {
  return absl::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Patches the update segment U over the translate segment T: a copy of U
// with T's data words XORed in from the copy's own data offset. False when
// those words would not lie inside the copy.
bool PatchTranslateSegment(const GenericSegment* translate, const GenericSegment* update,
                           std::unique_ptr<uint32_t[]>* patched) {
  const uint32_t t_length = translate->header.length;
  const uint32_t t_data = translate->data_offset;
  const uint32_t u_length = update->header.length;
  const uint32_t u_data = update->data_offset;
  // Counts whole 32-bit words of T's data. With length 102 and data offset 40 there are 62 bytes,
  // hence 15 words, and the last 2 bytes take no part. A data offset beyond the length gives 0
  // words, where the plain unsigned subtraction would wrap to a huge count.
  const uint64_t words = t_data <= t_length ? (uint64_t{t_length} - t_data) / 4 : 0;
  // The copy is patched through a uint32_t array, so its data offset must be a multiple of 4. The
  // sum is done in 64 bits so that it cannot wrap: offset 48 with 15 words ends at 108, which must
  // not exceed the update's length.
  if (u_data % 4 != 0 || uint64_t{u_data} + 4 * words > u_length) return false;
  auto copy = std::make_unique<uint32_t[]>(u_length / 4);
  std::memcpy(copy.get(), update, u_length);
  const uint8_t* from = SegmentBytes(translate, t_data);
  uint32_t* to = copy.get() + u_data / 4;
  // The XOR goes into the private copy, so the loaded bytes of both segments stay as they were.
  // T's words are fetched through a byte pointer, which is why only the copy's data offset has to
  // be a multiple of 4.
  for (uint64_t i = 0; i < words; ++i) to[i] ^= LoadU32(from + 4 * i);
  *patched = std::move(copy);
  return true;
}

// Frees the file buffers, but only for a state that owns them; bytes that belong to a caller are
// left alone and nothing else is reset either. The list keeps its entries with null data and zero
// size, and clearing the flag at the end makes a second call do nothing.
void ReleaseOwnedAreas(MergedDictState* state) {
  if (!state->owns_memory_areas) return;
  // Engines built over the bytes go first.
  state->extended_preprocessor.reset();
  for (auto& decoder : state->pbmt_decoders) decoder.reset();
  state->lm_approx_map.reset();
  state->nmt_batch_decoder.reset();
  state->reorder_model_block.reset();
  for (MemoryArea& area : state->memory_areas) {
    // The buffers came from ReadDictFile as const char arrays and were only recast to be stored as
    // byte areas, so they are cast back to that type for the array delete.
    delete[] reinterpret_cast<const char*>(area.data);
    area.data = nullptr;
    area.size = 0;
  }
  state->owns_memory_areas = false;
}

// Whether the loaded files gave both encodings, source words and target
// definitions; logs every missing item from the first one on, and names
// the first in `missing`.
bool CheckLoadedDictContents(const MergedDictState& state, std::string* missing) {
  // This array and kMessages run in parallel: entry i here must be the item that message i speaks
  // of, since the index found below picks the text handed back to the caller.
  const bool present[] = {state.src_encoding != nullptr, state.trg_encoding != nullptr,
                          !state.src_word_segments.empty(),
                          !state.trg_definition_segments.empty()};
  static constexpr const char* kMessages[] = {
      "FAIL LoadedDict no source encoding found.", "FAIL LoadedDict no target encoding found.",
      "FAIL LoadedDict no source words found.", "FAIL LoadedDict no target words found."};
  for (int i = 0; i < 4; ++i) {
    if (present[i]) continue;
    // The first missing item and every later one are reported.
    for (int j = i; j < 4; ++j) LOG(ERROR) << kMessages[j];
    *missing = kMessages[i];
    return false;
  }
  return true;
}

}  // namespace

MergedDictState::MergedDictState() = default;

// The engines are dropped explicitly because ReleaseOwnedAreas returns at once for a state that
// does not own its bytes, and member destruction would then follow declaration order in reverse.
// The preprocessor goes before reorder_model_block because its spec names that block by handle.
MergedDictState::~MergedDictState() {
  // Engines may read the file bytes and the registered reordering model
  // until they are gone.
  extended_preprocessor.reset();
  for (auto& decoder : pbmt_decoders) decoder.reset();
  lm_approx_map.reset();
  reorder_model_block.reset();
  ReleaseOwnedAreas(this);
}

void ReInitMergedDict(MergedDictState* state) {
  // Bytes the state owns would be lost with the list.
  ReleaseOwnedAreas(state);
  // The segments point into the areas, so both lists are emptied together; a segment left behind
  // would refer to bytes that may just have been freed.
  state->memory_areas.clear();
  state->segments.clear();
  state->src_lang_code.clear();
  state->trg_lang_code.clear();
  state->reverse_direction = 0;
  state->patched_translate_segment.reset();
  state->lm_approx_map.reset();
  // The options must not keep naming the model just destroyed.
  state->decoder_options.offline_lm = nullptr;
  for (auto& decoder : state->pbmt_decoders) decoder.reset();
}

namespace {

// The neural package of a direction whose packages lie in one directory.
std::string NMTPackageDir(absl::string_view package_dir, absl::string_view src_lang_code,
                          absl::string_view trg_lang_code) {
  // The two package names follow the prefix directly, with no separator, source first. The
  // directory therefore belongs to one direction only, and the opposite direction has its own.
  return file::JoinPath(package_dir, absl::StrCat(kVNMTV2DirPrefix,
                                                 parlux::GetDLCNameForParluxLang(src_lang_code),
                                                 parlux::GetDLCNameForParluxLang(trg_lang_code)));
}

}  // namespace

bool HasNMTModelSpec(absl::string_view package_dir, absl::string_view src_lang_code,
                     absl::string_view trg_lang_code) {
  // Something there that is refused (a link) declares the model too: its
  // load then fails with the reason rather than the direction passing as
  // phrase-based.
  absl::StatusOr<file::PackageDir> package = OpenPackageDirectory(
      {NMTPackageDir(package_dir, src_lang_code, trg_lang_code), {},
       PackageParentDirectory(package_dir)});
  // Only a not-found status, for the directory here or for the spec file below, answers no. The
  // spec is merely opened, not parsed, so a yes does not promise that the model will load.
  if (!package.ok()) return !absl::IsNotFound(package.status());
  return !absl::IsNotFound(package->OpenFile(kNMTModelSpecBaseFilename).status());
}

// Form for packages that lie under one root directory. It records names and opens nothing, so a
// missing directory shows up only in the cross-check. The merged dictionary is the root itself,
// and the neural and transliteration packages are subdirectories whose names are built from the
// package names of the languages, not from the raw codes.
void InitMergedDict(absl::string_view src_lang_code, absl::string_view trg_lang_code,
                    absl::string_view fallback_to_pb_path,
                    absl::string_view nmt_rapid_response_path,
                    absl::string_view stt_rapid_response_path,
                    absl::string_view src_translit_rapid_response_path,
                    absl::string_view trg_translit_rapid_response_path,
                    absl::string_view package_dir, MergedDictState* state) {
  ReInitMergedDict(state);
  state->src_lang_code = std::string(src_lang_code);
  state->trg_lang_code = std::string(trg_lang_code);
  state->fallback_to_pb_path = std::string(fallback_to_pb_path);
  state->nmt_rapid_response_path = std::string(nmt_rapid_response_path);
  state->stt_rapid_response_path = std::string(stt_rapid_response_path);
  state->src_translit_rapid_response_path = std::string(src_translit_rapid_response_path);
  state->trg_translit_rapid_response_path = std::string(trg_translit_rapid_response_path);
  const std::string src = parlux::GetDLCNameForParluxLang(src_lang_code);
  const std::string trg = parlux::GetDLCNameForParluxLang(trg_lang_code);
  // The package's directories below the caller's: none of them is a link.
  const std::string root = PackageParentDirectory(package_dir);
  state->merged_dict_package = {std::string(package_dir), {}, root};
  state->nmt_package = {NMTPackageDir(package_dir, src_lang_code, trg_lang_code), {}, root};
  state->src_translit_package = {
      file::JoinPath(package_dir, absl::StrCat(kTransliterationDirPrefix, src)), {}, root};
  state->trg_translit_package = {
      file::JoinPath(package_dir, absl::StrCat(kTransliterationDirPrefix, trg)), {}, root};
  // Says which of the two languages sorts first: 0 when the source does, 1 when the target does.
  // From "de" to "en" it is 0 and from "en" to "de" it is 1. AssignSegments compares it with the
  // low bit of a segment's type to tell source data from target data, so it must be set before the
  // cross-check.
  state->reverse_direction = trg_lang_code < src_lang_code ? 1 : 0;
}

// Form for callers that locate each package on their own. The descriptions are copied as given, so
// each package may independently name a directory or a map of file URIs, and an offline dictionary
// package can be supplied here.
void InitMergedDict(absl::string_view src_lang_code, absl::string_view trg_lang_code,
                    const PackageFileInfo& merged_dict_package,
                    const PackageFileInfo& nmt_package,
                    const PackageFileInfo& src_translit_package,
                    const PackageFileInfo& trg_translit_package,
                    const PackageFileInfo& offline_dictionary_package,
                    absl::string_view nmt_rapid_response_path,
                    absl::string_view stt_rapid_response_path,
                    absl::string_view src_translit_rapid_response_path,
                    absl::string_view trg_translit_rapid_response_path,
                    MergedDictState* state) {
  ReInitMergedDict(state);
  state->src_lang_code = std::string(src_lang_code);
  state->trg_lang_code = std::string(trg_lang_code);
  state->merged_dict_package = merged_dict_package;
  state->nmt_package = nmt_package;
  state->src_translit_package = src_translit_package;
  state->trg_translit_package = trg_translit_package;
  state->offline_dictionary_package = offline_dictionary_package;
  state->nmt_rapid_response_path = std::string(nmt_rapid_response_path);
  state->stt_rapid_response_path = std::string(stt_rapid_response_path);
  state->src_translit_rapid_response_path = std::string(src_translit_rapid_response_path);
  state->trg_translit_rapid_response_path = std::string(trg_translit_rapid_response_path);
  state->reverse_direction = trg_lang_code < src_lang_code ? 1 : 0;
}

// The state object itself survives and can be initialised again for another pair.
void UnloadDictionary(MergedDictState* state) { ReInitMergedDict(state); }

// Tells only that a dictionary is open or that file areas are listed. It does not say that the
// cross-check has run or passed.
bool IsValidDictionary(const MergedDictState& state) {
  return state.offline_dictionary != nullptr || !state.memory_areas.empty();
}

// An open offline dictionary takes precedence over the file areas. The result 0 stands for an
// unknown date, whether nothing is loaded, the dictionary reports an error or its text is not a
// number.
uint32_t GetBuildDate(const MergedDictState* state) {
  if (state->offline_dictionary != nullptr) {
    absl::StatusOr<std::string> date = state->offline_dictionary->GetBuildDate();
    if (!date.ok()) return 0;
    uint32_t number = 0;
    // Dashes are dropped and the remaining digits are read as one decimal number, so text of the
    // form "12-34" would give 1234. Other characters, or a value too large for 32 bits, make the
    // conversion fail.
    if (!absl::SimpleAtoi(absl::StrReplaceAll(*date, {{"-", ""}}), &number)) return 0;
    return number;
  }
  if (state->memory_areas.empty()) return 0;
  // Only the first area is asked, so the order in which files were added decides whose header
  // supplies the date.
  const MemoryArea& first = state->memory_areas.front();
  return DictionaryUtil::ReadBuildDateFromFileHeader(first.data, first.size);
}

// Must run before AssignSegments, which appends to the lists and sets only the roles it finds.
// Without the reset, a repeated cross-check would list segments twice and keep pointers for roles
// that the new data lacks. Later steps read a null pointer or a zero size as "this package has
// none". The areas and the segment list are inputs and stay untouched.
void ClearDerivedMembers(MergedDictState* state) {
  state->src_encoding = nullptr;
  state->trg_encoding = nullptr;
  state->src_word_segments.clear();
  state->trg_definition_segments.clear();
  state->trg_lm_segments.clear();
  state->translit_segments.clear();
  state->translate_segments.clear();
  state->cost_map = nullptr;
  state->lm_data = nullptr;
  state->lm_size = 0;
  state->lm_version = 0;
  state->compound_splitter_data = nullptr;
  state->compound_splitter_size = 0;
  state->decoder_options_data = nullptr;
  state->decoder_options_size = 0;
  state->decoder_options_version = 0;
  state->reorder_model_data = nullptr;
  state->reorder_model_size = 0;
  state->src_wpm_model_data = nullptr;
  state->src_wpm_model_size = 0;
  state->src_wpm_vocab_data = nullptr;
  state->src_wpm_vocab_size = 0;
  state->trg_wpm_vocab_data = nullptr;
  state->trg_wpm_vocab_size = 0;
  state->nmt_decoder_options_data = nullptr;
  state->nmt_decoder_options_size = 0;
  state->nmt_graph_data = nullptr;
  state->nmt_graph_size = 0;
  state->patched_translate_segment.reset();
  state->extended_preprocessor.reset();
  for (auto& decoder : state->pbmt_decoders) decoder.reset();
  state->lm_approx_map.reset();
  state->decoder_options.offline_lm = nullptr;
  state->reorder_model_block.reset();
}

// Works in two passes: all segments are validated before the first role is given, so no pointer is
// taken from a set that contains a bad segment. It fails only for an invalid segment or an invalid
// patched one. Segments of the other side, or of a type not listed, are passed over without an
// error.
bool AssignSegments(MergedDictState* state) {
  // Readers follow the offsets and counts inside segments without bounds of
  // their own: every segment must keep them inside itself.
  for (size_t i = 0; i < state->segments.size(); ++i) {
    const SegmentArea& area = state->segments[i];
    absl::Status valid = ValidateSegment(area.segment, area.length);
    if (!valid.ok()) {
      LOG(ERROR) << "Segment not OK: " << i << ": " << valid.message();
      return false;
    }
  }

  // The first encoding serves both languages, which covers a package with a single shared one. A
  // second encoding then replaces one side: the target when the source sorts first, the source
  // when reverse_direction is 1. So the order of encodings in the list matters, the first
  // belonging to the language that sorts first.
  bool seen_encoding = false;
  for (const SegmentArea& area : state->segments) {
    const char* segment = area.segment;
    const auto* generic = reinterpret_cast<const GenericSegment*>(segment);
    const SegmentHeaderFull& header = generic->header;
    const uint32_t type = header.segment;
    const uint32_t length = header.length;
    // The low bit of the type names the language the segment belongs to. With reverse_direction 1,
    // as from "en" to "de", odd types are the source side and even types the target side; with 0
    // it is the other way round. The two types of a LangA and LangB pair must therefore differ in
    // that bit.
    const bool source_side = static_cast<int32_t>(type & 1) == state->reverse_direction;

    if (type == kSegEncoding) {
      const auto* encoding = reinterpret_cast<const EncodingSegment*>(segment);
      if (!seen_encoding) {
        state->src_encoding = encoding;
        state->trg_encoding = encoding;
        seen_encoding = true;
      } else if (state->reverse_direction == 1) {
        state->src_encoding = encoding;
      } else {
        state->trg_encoding = encoding;
      }
      continue;
    }
    if (type == kSegCompoundSplitterModelA || type == kSegCompoundSplitterModelB) {
      VLOG(1) << "Found compound splitter model";
    }
    // Reads the stored byte count and points at the bytes behind it, with no check of its own. It
    // relies on the validation pass above having confirmed that the count stays inside the
    // segment.
    const auto blob = [&](const uint8_t** data, uint64_t* size) {
      *size = LoadU64(segment + kStateBlobCountOffset);
      *data = SegmentBytes(segment, kStateBlobDataOffset);
    };
    switch (type) {
      // The side alone picks the list: shared, source-only and target-only words of the source
      // language all become source words, and those of the target language all become definitions.
      case kSegSharedWordsLangA:
      case kSegSharedWordsLangB:
      case kSegSourceOnlyWordsLangA:
      case kSegSourceOnlyWordsLangB:
      case kSegTargetOnlyWordsLangA:
      case kSegTargetOnlyWordsLangB:
        (source_side ? state->src_word_segments : state->trg_definition_segments)
            .push_back(generic);
        break;
      case kSegTargetLangModelLangA:
      case kSegTargetLangModelLangB:
        // Only the language being written needs a language model. Every match is listed, but data,
        // size and version are overwritten together, so they describe the last one listed. The
        // cross-check depends on that when it names the failing segment.
        if (source_side) break;
        state->trg_lm_segments.push_back(generic);
        state->lm_data = SegmentBytes(segment, kStateDataSegmentOffset);
        state->lm_size = length - kStateDataSegmentOffset;
        state->lm_version = SegmentVersion(header);
        break;
      case kSegCompoundSplitterModelA:
      case kSegCompoundSplitterModelB: {
        if (!source_side) break;
        state->compound_splitter_data = SegmentBytes(segment, kStateCompoundSplitterOffset);
        // The whole rest of the segment is only a first setting. The header decides the final one:
        // a readable prefix moves the data past itself and gives the exact size, and an unreadable
        // one sets the size to 0. Size 0 leaves the splitter out of the preprocessor, so a bad
        // model costs that component but not the load.
        state->compound_splitter_size = length - kStateCompoundSplitterOffset;
        const CompoundSplitterHeader model = ParseCompoundSplitterHeader(segment, length);
        if (model.result == CompoundSplitterHeader::kNoPrefix) {
          LOG(WARNING) << "Failed to load compound splitter model";
          state->compound_splitter_size = 0;
        } else if (model.result == CompoundSplitterHeader::kBadNumber) {
          LOG(WARNING) << "Failed to parse compound splitter model size";
          state->compound_splitter_size = 0;
        } else {
          state->compound_splitter_data = SegmentBytes(segment, model.data_offset);
          state->compound_splitter_size = static_cast<uint32_t>(model.count);
          VLOG(1) << "Compound splitter model size: " << model.count;
        }
        break;
      }
      case kSegPhrasesLangA:
      case kSegPhrasesLangB:
        // Target phrases do double duty: they count as definitions and also carry the cost map at
        // a fixed offset. With several such segments the last one supplies the map.
        if (source_side) break;
        state->trg_definition_segments.push_back(generic);
        state->cost_map = reinterpret_cast<const CostMap*>(segment + kCostMapOffset);
        break;
      case kSegNgramsLangA:
      case kSegNgramsLangB:
        // These share the list with words and phrases, so they also count when the load is checked
        // for target definitions.
        if (!source_side) state->trg_definition_segments.push_back(generic);
        break;
      case kSegTransliterationLangA:
      case kSegTransliterationLangB:
        if (!source_side) state->translit_segments.push_back(generic);
        break;
      case kSegTranslatesLangA:
      case kSegTranslatesLangB:
        if (source_side) state->translate_segments.push_back(generic);
        break;
      case kSegUpdateLangA:
      case kSegUpdateLangB: {
        // An update applies only when exactly one translate segment has been met so far. The order
        // of the segments therefore matters: an update that comes before its translate segment is
        // skipped, and so is one that could refer to two.
        if (!source_side || state->translate_segments.size() != 1) break;
        const GenericSegment* translate = state->translate_segments.front();
        // An update shorter than the segment it patches is passed over, which leaves the translate
        // segment in use as it was and does not fail the load.
        if (length < translate->header.length) break;
        std::unique_ptr<uint32_t[]> patched;
        // An update whose patch would reach past its own end does not fit.
        if (!PatchTranslateSegment(translate, generic, &patched)) break;
        const auto* result = reinterpret_cast<const GenericSegment*>(patched.get());
        // The XOR yields offsets and counts that the first pass never saw, so the result is
        // validated like any other segment. An update that does not fit is merely skipped, but one
        // that fits and gives a broken segment refuses the load.
        absl::Status valid =
            ValidateSegment(reinterpret_cast<const char*>(patched.get()), length);
        if (!valid.ok()) {
          LOG(ERROR) << "Patched translate segment not OK: " << valid.message();
          return false;
        }
        // Moving the pointer does not move the words, so result still points at them afterwards.
        // The state has to keep this buffer as long as translate_segments refers to it. A further
        // update would be applied on top of this one, since the front entry is now the patched
        // segment.
        state->patched_translate_segment = std::move(patched);
        state->translate_segments.front() = result;
        break;
      }
      case kSegDecoderOptionsLangA:
      case kSegDecoderOptionsLangB:
        if (!source_side) break;
        state->decoder_options_data = SegmentBytes(segment, kStateDataSegmentOffset);
        state->decoder_options_size = length - kStateDataSegmentOffset;
        state->decoder_options_version = SegmentVersion(header);
        break;
      case kSegReorderModelLangA:
      case kSegReorderModelLangB:
        if (source_side) blob(&state->reorder_model_data, &state->reorder_model_size);
        break;
      case kSegSrcWPMModelLangA:
      case kSegSrcWPMModelLangB:
        if (source_side) blob(&state->src_wpm_model_data, &state->src_wpm_model_size);
        break;
      case kSegSrcWPMVocabLangA:
      case kSegSrcWPMVocabLangB:
        if (source_side) blob(&state->src_wpm_vocab_data, &state->src_wpm_vocab_size);
        break;
      case kSegTrgWPMVocabLangA:
      case kSegTrgWPMVocabLangB:
        // The target vocabulary is also chosen by the source side. For the word-piece and neural
        // segments the low bit marks the direction the model translates from, not the language the
        // data is in.
        if (source_side) blob(&state->trg_wpm_vocab_data, &state->trg_wpm_vocab_size);
        break;
      case kSegNMTDecOptionsLangA:
      case kSegNMTDecOptionsLangB:
        if (source_side) {
          blob(&state->nmt_decoder_options_data, &state->nmt_decoder_options_size);
        }
        break;
      case kSegNMTGraphLangA:
      case kSegNMTGraphLangB:
        if (source_side) blob(&state->nmt_graph_data, &state->nmt_graph_size);
        break;
      default:
        break;
    }
  }
  return true;
}

// Needs lm_data to be set. Besides checking, it builds lm_approx_map, which the decoder options
// check and the phrase-based decoders use afterwards, so it has to run before them.
bool LangModelSanityCheck(MergedDictState* state) {
  // The data begins 32 bytes into the segment, a multiple of 8, so this holds exactly when the
  // segment itself starts on an 8-byte boundary.
  if (reinterpret_cast<uintptr_t>(state->lm_data) % 8 != 0) {
    LOG(ERROR) << "FAIL lm segment not aligned.";
    return false;
  }
  int padding_factor;
  // The two accepted versions differ here only in the padding factor passed to the map: 1 for
  // version 256 and 8 for version 257. Any other version is refused before the data is read.
  if (state->lm_version == 256) {
    padding_factor = 1;
  } else if (state->lm_version == 257) {
    padding_factor = 8;
  } else {
    LOG(ERROR) << "Invalid trg lm version number.";
    return false;
  }
  bool accepted = false;
  uint64_t used = 0;
  state->lm_approx_map = std::make_unique<OfflineLMApproxMap>(
      const_cast<uint8_t*>(state->lm_data), state->lm_size, padding_factor, &accepted, &used);
  // The map reports how many bytes it used, and fewer than 16 may be left over. For a size of
  // 1000, 990 used bytes leave 10 and pass, while 984 leave 16 and fail. If more were reported
  // than the segment holds, the unsigned difference would wrap to a large number and fail as well.
  bool size_ok = accepted;
  if (!accepted) {
    LOG(ERROR) << "FAIL lm data not OK.";
    LOG(ERROR) << "FAIL lm size not OK.";
  } else if (uint64_t{state->lm_size} - used >= 16) {
    LOG(ERROR) << "FAIL lm size not OK.";
    size_ok = false;
  }
  // The map is asked for its fingerprinting name only when it was accepted and its size fits.
  // Because all three conditions share this branch, the fingerprinting message also follows a data
  // or size failure in the log.
  if (!accepted || !size_ok ||
      state->lm_approx_map->GetVocabFingerprintingName() != "Thumbprint") {
    LOG(ERROR) << "FAIL lm fingerprinting function not OK.";
    return false;
  }
  return true;
}

// Tests alignment only and does not look into the model. The bytes start at offset 40 of the
// segment, so an 8-byte aligned segment passes.
bool ReorderModelSanityCheck(MergedDictState* state) {
  if (reinterpret_cast<uintptr_t>(state->reorder_model_data) % 8 != 0) {
    LOG(ERROR) << "FAIL reorder model segment not aligned.";
    return false;
  }
  return true;
}

// The message is parsed into a local object and dropped; only whether it parses is of interest.
// The size is compared with the largest int first because ParseFromArray takes an int.
bool CompoundSplitterModelSanityCheck(MergedDictState* state) {
  nlp::CompoundVocabularies vocabularies;
  if (state->compound_splitter_data == nullptr ||
      state->compound_splitter_size > static_cast<uint32_t>(std::numeric_limits<int>::max()) ||
      !vocabularies.ParseFromArray(state->compound_splitter_data,
                                   static_cast<int>(state->compound_splitter_size))) {
    LOG(WARNING) << "Failed to parse compound vocabularies protocol buffer";
    return false;
  }
  return true;
}

// Parses into a local object and writes to options only after the last check, so a refusal leaves
// the caller's options as they were. Languages and mode options are handed over, but the language
// model is not: the caller sets that pointer itself.
bool DecoderOptionsSanityCheck(const MergedDictState* state, i18n::languages::Language source,
                               i18n::languages::Language target, DecoderOptions* options) {
  bool parsed_ok = false;
  DecoderOptions parsed(
      absl::string_view(reinterpret_cast<const char*>(state->decoder_options_data),
                        state->decoder_options_size),
      &parsed_ok);
  if (!parsed_ok) {
    LOG(ERROR) << "FAIL decoder options data not OK.";
    return false;
  }
  if (parsed.src_lang != source) {
    LOG(ERROR) << "FAIL decoder options src lang not OK.";
    return false;
  }
  if (parsed.trg_lang != target) {
    LOG(ERROR) << "FAIL decoder options trg lang not OK.";
    return false;
  }
  if (state->decoder_options_version == 256) {
    // Version 1.0 options name the segmenting preprocessing "upp"; this
    // preprocessor's upp segments, so they mean upp_noseg.
    for (auto& [mode, mode_options] : parsed.mode_options) {
      // The step list is split at colons and only a piece that is exactly "upp" is renamed. So
      // "a:upp:b" becomes "a:upp_noseg:b", while a piece that already reads "upp_noseg" stays as
      // it is. An empty list splits into one empty piece and joins back to empty.
      std::vector<std::string> pieces = absl::StrSplit(mode_options.preproc_todo, ':');
      for (std::string& piece : pieces) {
        if (piece == "upp") piece = "upp_noseg";
      }
      mode_options.preproc_todo = absl::StrJoin(pieces, ":");
    }
  } else if (state->decoder_options_version != 257) {
    LOG(ERROR) << "Invalid decoder options version.";
  }
  // What the search would stop on is refused here, with this load's model.
  parsed.offline_lm = state->lm_approx_map.get();
  const absl::Status usable = ParluxDecoder::CheckOptions(parsed);
  if (!usable.ok()) {
    LOG(ERROR) << "FAIL decoder options not usable: " << usable.message();
    return false;
  }
  options->src_lang = parsed.src_lang;
  options->trg_lang = parsed.trg_lang;
  options->mode_options = std::move(parsed.mode_options);
  return true;
}

// Assembles the component list as one text, each entry ending in a comma, from whichever models
// AssignSegments found. It also changes the state: the reordering model is registered in
// reorder_model_block, which must live as long as the preprocessor made from this text.
absl::StatusOr<std::string> BuildPreprocComponentSpecs(MergedDictState* state) {
  std::string specs = kPreprocComponentSpecs;
  if (state->compound_splitter_size != 0) {
    VLOG(1) << "Use compound splitter size: " << state->compound_splitter_size;
    // The model is embedded as raw bytes behind a byte count, so commas or colons among them can
    // be told apart from the separators of the list. Five bytes "a,b:c" are written as
    // "#BINDATA#5:a,b:c" and then the closing comma.
    absl::StrAppend(&specs, "PreprocDecompounder/decomp_src:model_spec=#BINDATA#",
                    state->compound_splitter_size, ":",
                    absl::string_view(reinterpret_cast<const char*>(state->compound_splitter_data),
                                      state->compound_splitter_size),
                    ",");
  }
  if (state->reorder_model_data != nullptr) {
    // The spec comes back to us as text: it names a registered block, so no
    // text can aim the reorderer at other memory.
    state->reorder_model_block = std::make_unique<nlp_pomar::mobile::LiveModelBlock>(
        state->reorder_model_data, state->reorder_model_size);
    const std::string pair =
        absl::StrCat(LanguageCode(state->src_language), LanguageCode(state->trg_language));
    absl::StrAppend(&specs, "PreprocWordReorderer/reorder_mobile_sort_", pair,
                    ":spec=\"MobileSortReordering/reorder_mobile_sort_", pair,
                    ":model_data_address=",
                    nlp_pomar::mobile::SimplePtoa(state->reorder_model_block->handle()),
                    ":model_data_size=", state->reorder_model_size,
                    "\":use_singleton_factory=false,");
  }
  // An embedded neural graph cannot be fed without the word-piece model that cuts up the source
  // text, so its absence is an error and not just one component fewer.
  if (state->nmt_graph_data != nullptr) {
    if (state->src_wpm_model_data == nullptr) {
      return absl::FailedPreconditionError("Check failed: mergeddictstate->src_wpm_model_data");
    }
    // Judged before it is encoded into the spec, as its reader judges it.
    RETURN_IF_ERROR(sentencepiece::CheckVocabularyBytes(state->src_wpm_model_size));
    std::string base32;
    if (!TOLVAx_strings::Base32Escape(
            absl::string_view(reinterpret_cast<const char*>(state->src_wpm_model_data),
                              state->src_wpm_model_size),
            &base32)) {
      return absl::InternalError(
          "Check failed: strings::Base32Escape(std::string(src_wpm_model_str), "
          "&src_wpm_base32_str)");
    }
    // The count is that of the encoded text, not of the model. Base32 writes 5 bytes as 8
    // characters, so a 10-byte model is announced with 16.
    absl::StrAppend(&specs, "PreprocWordPieceModelMobile/wpm:model_pb_base32_str=#BINDATA#",
                    base32.size(), ":", base32, ",");
  }
  return specs;
}

namespace {

// Keeps why the cross-check failed (already logged) for the load's caller;
// false.
bool KeptFailure(MergedDictState* state, std::string cause) {
  // Returns false so that a failing check can store its cause and leave in one statement. Use it
  // directly when the cause is already in the log; Refused would log it a second time.
  state->failure = std::move(cause);
  return false;
}

// Logs why the cross-check failed at `severity` and keeps it; false.
template <typename... Parts>
bool Refused(MergedDictState* state, absl::LogSeverity severity, const Parts&... cause) {
  // A stream joins the parts, so a cause can mix text, numbers and a status without converting
  // them first.
  std::ostringstream text;
  (text << ... << cause);
  LOG(LEVEL(severity)) << text.str();
  return KeptFailure(state, text.str());
}

// Chosen when no severity is given, and then logs as an error. A call whose second argument is a
// severity matches both templates, and the other one wins because it is more specialised.
template <typename... Parts>
bool Refused(MergedDictState* state, const Parts&... cause) {
  return Refused(state, absl::LogSeverity::kError, cause...);
}

}  // namespace

// Expects an init call to have run and memory_areas to be filled. The order is fixed by what each
// step reads: segments before roles, the language model before the decoder options, both before
// the decoders, and the registered reordering model before the preprocessor. Every false return
// leaves its cause in state->failure, and what was built up to that point stays in the state until
// it is unloaded or loaded again.
bool InitAndCrosscheckLoadedDict(MergedDictState* state) {
  state->failure.clear();
  // The files' headers, each file against the others, then the segments
  // they hold, alone and against each other.
  if (!SanityCheckFiles(state->memory_areas)) {
    LOG(ERROR) << "File check failed.";
    // The load is already refused at this point. The cross-check is still run, but its result is
    // not used, and the segment check below follows the same pattern.
    SanityCrossCheckFiles(state->memory_areas);
    return Refused(state, "File check failed.");
  }
  if (!SanityCrossCheckFiles(state->memory_areas)) {
    return Refused(state, "File check failed.");
  }
  state->segments.clear();
  if (!ExtractSegments(state->memory_areas, &state->segments)) {
    return Refused(state, "File check failed.");
  }
  if (!SanityCheckSegments(state->segments)) {
    LOG(ERROR) << "Segment check failed.";
    SanityCrossCheckSegments(state->segments);
    return Refused(state, "Segment check failed.");
  }
  if (!SanityCrossCheckSegments(state->segments)) {
    return Refused(state, "Segment check failed.");
  }

  // Each segment to its role, its offsets and counts checked.
  ClearDerivedMembers(state);
  if (!AssignSegments(state)) {
    return Refused(state, "Segment check failed.");
  }

  // The embedded language and reordering models.
  if (state->lm_data != nullptr && !LangModelSanityCheck(state)) {
    // The last listed segment is the one lm_data points into, because AssignSegments sets the two
    // together; that makes it the right one to name in the message.
    const uint32_t type = state->trg_lm_segments.back()->header.segment;
    return Refused(state, "LM check failed: segment type ", type, " (", SegmentTypeName(type),
                   ") of ", state->trg_lm_segments.back()->header.length,
                   " bytes holds no language model whose every entry lies inside it.");
  }
  if (state->reorder_model_data != nullptr && !ReorderModelSanityCheck(state)) {
    return Refused(state, "FAIL Reorder model check not OK.");
  }

  // Both language codes must name known languages.
  absl::StatusOr<i18n::languages::Language> source =
      DictionaryUtil::MergedDictLangToI18nLang(state->src_lang_code);
  if (source.ok()) {
    state->src_language = *source;
  } else {
    // A wrong source code is only logged for now, so that the target code is looked at too and
    // both problems reach the log. When both are wrong the stored cause names the target, since
    // that return comes first.
    LOG(ERROR) << "FAIL LoadedDict wrong srccode.";
  }
  absl::StatusOr<i18n::languages::Language> target =
      DictionaryUtil::MergedDictLangToI18nLang(state->trg_lang_code);
  if (!target.ok()) return Refused(state, "FAIL LoadedDict wrong targcode.");
  state->trg_language = *target;
  if (!source.ok()) return KeptFailure(state, "FAIL LoadedDict wrong srccode.");

  // Decoder options mean phrase-based decoding; they must suit the pair.
  if (state->decoder_options_data != nullptr) {
    if (!DecoderOptionsSanityCheck(state, state->src_language, state->trg_language,
                                   &state->decoder_options)) {
      return Refused(state, "Decoder options check failed.");
    }
    state->is_pbmt_supported = true;
    // Null without a model of this load, never one of an earlier load.
    state->decoder_options.offline_lm = state->lm_approx_map.get();
  } else {
    state->is_pbmt_supported = false;
  }

  // The preprocessor, from the specs the segments give.
  absl::StatusOr<std::string> specs = BuildPreprocComponentSpecs(state);
  if (!specs.ok()) {
    return Refused(state, specs.status().message());
  }
  VLOG(1) << "Creating EPP with spec: " << *specs;
  // The specs hold a handle to the reordering model, so they are only good while the block
  // registered by BuildPreprocComponentSpecs exists. Creation problems are not returned by the
  // constructor and have to be read from status() afterwards.
  state->extended_preprocessor =
      std::make_unique<nlp::ExtendedPreprocessor>(*specs, "", "", "", false, false);
  if (!state->extended_preprocessor->status().ok()) {
    return Refused(state, "Failed to create the preprocessor: ",
                   state->extended_preprocessor->status());
  }

  // The phrase-based decoders, one for each slice translated in parallel.
  if (state->is_pbmt_supported) {
    for (auto& decoder : state->pbmt_decoders) {
      // Each slot gets a decoder of its own, built from the same options. These name the state's
      // language model by raw pointer, which is why teardown resets the decoders before the model
      // when it releases owned bytes.
      decoder = std::make_unique<ParluxDecoder>(state->decoder_options);
    }
  }

  // The neural engine: the embedded graph, else the package's translator.
  if (state->nmt_graph_data != nullptr) {
    // A graph comes with its options and vocabularies; a package that lacks
    // one is refused, not trusted.
    const std::pair<const uint8_t*, const char*> required[] = {
        {state->nmt_decoder_options_data, "mergeddictstate->nmt_decoder_options_data"},
        {state->src_wpm_vocab_data, "mergeddictstate->src_wpm_vocab_data"},
        {state->trg_wpm_vocab_data, "mergeddictstate->trg_wpm_vocab_data"}};
    // Only presence is tested here. The text of the missing item goes into the stored cause, and
    // stopping now keeps a null pointer out of the decoder spec filled in below.
    for (const auto& [data, text] : required) {
      if (data == nullptr) {
        return Refused(state, "Check failed: ", text);
      }
    }
    if (!state->nmt_decoder_options.ParseFromArray(
            state->nmt_decoder_options_data,
            static_cast<int>(state->nmt_decoder_options_size))) {
      return Refused(state, "FAIL to parse NMT decoder options.");
    }
    kestrin_nmt::OfflineBatchDecoderSpec spec(state->nmt_decoder_options);
    // The spec receives addresses inside the loaded segments. ReleaseOwnedAreas therefore resets
    // the batch decoder before it frees the buffers.
    spec.greedy_spec.graph_spec.graph_data = state->nmt_graph_data;
    spec.greedy_spec.graph_spec.graph_data_size = state->nmt_graph_size;
    spec.greedy_spec.src_vocab_data = state->src_wpm_vocab_data;
    spec.greedy_spec.src_vocab_size = state->src_wpm_vocab_size;
    spec.greedy_spec.trg_vocab_data = state->trg_wpm_vocab_data;
    spec.greedy_spec.trg_vocab_size = state->trg_wpm_vocab_size;
    absl::StatusOr<std::unique_ptr<kestrin_nmt::OfflineBatchDecoderEigen>> decoder =
        kestrin_nmt::OfflineBatchDecoderEigen::Create(spec);
    if (!decoder.ok()) {
      return Refused(state, "Failed to create the NMT batch decoder: ", decoder.status());
    }
    state->nmt_batch_decoder = std::move(*decoder);
    // The fixed answers are loaded separately only for the embedded engine. On the package path
    // InitializeOfflineTranslator reads the same rule file and hands it to the translator.
    absl::Status rules = InitializeNMTRapidResponse(state);
    if (!rules.ok()) {
      return Refused(state, absl::LogSeverity::kInfo, rules);
    }
  } else {
    // An empty directory name is turned into a not-found status so that both cases take the same
    // way: no directory, but perhaps a URI map. Any other error means that something is there and
    // cannot be opened, which refuses the load instead of going on without the neural engine.
    const absl::Status exists = state->nmt_package.package_dir.empty()
                                    ? absl::NotFoundError("no directory")
                                    : OpenPackageDirectory(state->nmt_package).status();
    if (!exists.ok() && !absl::IsNotFound(exists)) {
      return Refused(state, "Failed to initialize V2 translator: ", exists);
    }
    if (exists.ok() || !state->nmt_package.mobstore_file_uri_map.empty()) {
      absl::Status translator = InitializeOfflineTranslator(state);
      if (!translator.ok()) {
        return Refused(state, "Failed to initialize V2 translator: ", translator);
      }
    } else {
      // Having no neural package is not a failure yet, because phrase-based decoding may serve the
      // pair. The engine check at the end settles it.
      LOG(ERROR) << state->nmt_package.package_dir << " not found: " << exists;
      LOG(ERROR) << "mobstore file uri map is empty.";
    }
  }

  // Rule sets, the offline dictionary and the transliteration models.
  if (state->is_pbmt_supported) {
    // These rules are read only when phrase-based decoding is available, and they come from the
    // merged dictionary's package.
    absl::Status fallback = InitializeFallbacktoPb(state);
    if (!fallback.ok()) {
      return Refused(state, "Failed to initialize fallback to pb: ", fallback);
    }
  }
  if (StateHasPackage(state->offline_dictionary_package)) {
    absl::Status dictionary = InitializeOfflineDictionary(state);
    if (!dictionary.ok()) {
      return Refused(state, "Failed to initialize dictionary: ", dictionary);
    }
  }
  // A rule file that its package simply does not have counts as success with no rules. What
  // arrives here is a real error, such as a file that is present but cannot be read.
  if (absl::Status stt = InitializeSTTRapidResponse(state); !stt.ok()) {
    return Refused(state, absl::LogSeverity::kWarning, stt);
  }
  if (absl::Status translit = InitializeTranslitModels(state); !translit.ok()) {
    return Refused(state, absl::LogSeverity::kWarning, translit);
  }

  // Script conversion when either side is Chinese.
  if (parlux::IsChinese(state->src_lang_code) || parlux::IsChinese(state->trg_lang_code)) {
    state->c2c_converter.emplace();
  }

  // Something to translate with.
  std::string missing;
  // An open offline dictionary makes the content check unnecessary, so a package without
  // encodings, words or definitions in segments can still pass. The check stores only the first
  // missing item as the cause, having logged it already.
  if (state->offline_dictionary == nullptr && !CheckLoadedDictContents(*state, &missing)) {
    return KeptFailure(state, missing);
  }
  // Every sentence that no fixed answer takes goes to an engine; without
  // one the first translation could not be served.
  if (!state->is_pbmt_supported && state->nmt_batch_decoder == nullptr &&
      state->offline_translator == nullptr) {
    // An offline dictionary alone gets past the content check but not past this one: it does not
    // count as an engine that can translate free text.
    return Refused(state, "FAIL LoadedDict no translation engine found.");
  }
  return true;
}

// Reads a set of files that share a base name and hands them to the cross-check. The common, the
// source and the update file are required, and the "_ocrfrom_" files are optional. With all set,
// the files of the other language are read too, and a missing file or failed check no longer
// empties the state.
bool LoadDictionaryInternal(absl::string_view prefix, const std::string& lang1,
                            const std::string& lang2, absl::string_view variant, bool all,
                            MergedDictState* state) {
  InitMergedDict(lang1, lang2, "", "", "", "", "", "", state);
  // Has to follow the init call, which releases buffers from an earlier load and clears this flag
  // along with them. It has to precede the first added file, so that each listed buffer is freed
  // when the state is reset, also when the load is given up halfway.
  state->owns_memory_areas = true;
  // The codes are sorted for the base name, so both directions find the same files. With prefix
  // "p" and variant "v", from "en" to "de" and from "de" to "en" both give "p_de_en_v"; only the
  // "_from_" part then names the source.
  const std::string& a = lang1 < lang2 ? lang1 : lang2;
  const std::string& b = lang1 < lang2 ? lang2 : lang1;
  const std::string base = absl::StrCat(prefix, "_", a, "_", b, "_", variant);

  const auto read = [](const std::string& path, const char** data, unsigned int* size) {
    return DictionaryUtil::ReadDictFile(path, data, size);
  };
  const auto add = [state](const char* data, unsigned int size) {
    state->memory_areas.push_back({reinterpret_cast<const uint8_t*>(data), size});
  };
  const char* data = nullptr;
  unsigned int size = 0;
  bool ok = true;

  if (read(base + "_both.bin", &data, &size)) {
    add(data, size);
  } else {
    std::fprintf(stderr, "\nLoadDictionary ReadDictFile both not OK.\n");
    ok = false;
  }
  bool read_ok = read(absl::StrCat(base, "_from_", lang1, ".bin"), &data, &size);
  // Once a required file has failed, ok stays false, and later required files are read but not
  // added to the areas.
  ok = ok && read_ok;
  if (ok) {
    add(data, size);
  } else {
    delete[] data;
    std::fprintf(stderr, "\nLoadDictionary ReadDictFile from* not OK.\n");
  }
  if (all) {
    read_ok = read(absl::StrCat(base, "_from_", lang2, ".bin"), &data, &size);
    if (ok && read_ok) {
      add(data, size);
    } else {
      delete[] data;
      std::fprintf(stderr, "\nLoadDictionary ReadDictFile from* not OK.\n");
      ok = false;
    }
  }
  read_ok = read(base + "_update.bin", &data, &size);
  ok = ok && read_ok;
  if (ok) {
    add(data, size);
  } else {
    delete[] data;
    std::fprintf(stderr, "\nLoadDictionary ReadDictFile update not OK.\n");
  }
  // These extra files do not touch ok, so their absence has no influence on the result. They are
  // added after the required ones.
  if (read(absl::StrCat(base, "_ocrfrom_", lang1, ".bin"), &data, &size)) add(data, size);
  if (all && read(absl::StrCat(base, "_ocrfrom_", lang2, ".bin"), &data, &size)) {
    add(data, size);
  }

  if (!ok && !all) {
    UnloadDictionary(state);
    return false;
  }
  const bool checked = InitAndCrosscheckLoadedDict(state);
  // Taken before the state may be unloaded below, since unloading empties the areas that the date
  // is read from. Both messages need it.
  const uint32_t build_date = GetBuildDate(state);
  if (ok && checked) {
    std::fprintf(stderr, "PASS SanityCheckFiles/Segments. %d\n", static_cast<int>(build_date));
    return true;
  }
  // With all set, the state is kept and success is reported even if a file or the check failed. A
  // caller that needs to know has to look at the state; a refused check has left its cause in
  // state->failure.
  if (all) return true;
  std::fprintf(stderr, "BAD: LoadDictionary corrupted files. %d\n", static_cast<int>(build_date));
  // Unloading does not clear state->failure, so the cause of a refused check can still be read
  // after this returns false.
  UnloadDictionary(state);
  return false;
}

bool LoadDictionary(absl::string_view prefix, const std::string& lang1, const std::string& lang2,
                    absl::string_view variant, MergedDictState* state) {
  return LoadDictionaryInternal(prefix, lang1, lang2, variant, false, state);
}

bool LoadDictionaryAll(absl::string_view prefix, const std::string& lang1,
                       const std::string& lang2, absl::string_view variant,
                       MergedDictState* state) {
  // The result carries no news: with all set, the loader has no path that returns false.
  LoadDictionaryInternal(prefix, lang1, lang2, variant, true, state);
  return true;
}

// Looks in one place only, chosen in this order: the explicit path, the package directory, the URI
// map. An empty result means there are no rules. A file absent from the directory or the map gives
// that empty result, while a failure to read an explicitly named file is returned as an error.
absl::StatusOr<std::vector<uint8_t>> ReadRapidResponseData(absl::string_view explicit_path,
                                                           const PackageFileInfo& package,
                                                           absl::string_view file_name) {
  if (!explicit_path.empty()) return ReadWholeRuleFile(explicit_path);
  if (!package.package_dir.empty()) {
    absl::StatusOr<file::PackageDir> directory = OpenPackageDirectory(package);
    // A missing directory is treated like a missing file, because rules are optional. Other errors
    // are passed on, so a directory that exists but cannot be opened does not pass as one without
    // rules.
    if (absl::IsNotFound(directory.status())) return std::vector<uint8_t>();
    if (!directory.ok()) return directory.status();
    absl::StatusOr<std::string> bytes = directory->ReadFile(file_name);
    if (absl::IsNotFound(bytes.status())) return std::vector<uint8_t>();
    if (!bytes.ok()) return bytes.status();
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
  }
  const std::string uri = StateMapValue(package, std::string(file_name));
  if (uri.empty()) return std::vector<uint8_t>();
  return ReadWholeRuleFile(uri);
}

absl::Status InitializeNMTRapidResponse(MergedDictState* state) {
  ASSIGN_OR_RETURN(
      std::vector<uint8_t> rules,
      ReadRapidResponseData(state->nmt_rapid_response_path, state->nmt_package,
                            StateRuleFileName(kNMTRapidResponseFilePrefix, state->src_lang_code,
                                         state->trg_lang_code)));
  if (!rules.empty()) {
    state->nmt_rapid_response =
        std::make_unique<translating::offline::NMTRapidResponse>(StateAsText(rules), true);
  }
  return absl::OkStatus();
}

absl::Status InitializeFallbacktoPb(MergedDictState* state) {
  ASSIGN_OR_RETURN(
      std::vector<uint8_t> rules,
      ReadRapidResponseData(state->fallback_to_pb_path, state->merged_dict_package,
                            StateRuleFileName(kFallbackToPBFilePrefix, state->src_lang_code,
                                         state->trg_lang_code)));
  if (!rules.empty()) {
    state->fallback_to_pb = std::make_unique<translating::offline::FallbackToPB>(StateAsText(rules));
  }
  return absl::OkStatus();
}

absl::Status InitializeSTTRapidResponse(MergedDictState* state) {
  // The dictionary's own package is preferred as soon as it names anything, even if it turns out
  // to hold no rule file; the merged dictionary's package is then not tried.
  const PackageFileInfo& package = StateHasPackage(state->offline_dictionary_package)
                                       ? state->offline_dictionary_package
                                       : state->merged_dict_package;
  ASSIGN_OR_RETURN(
      std::vector<uint8_t> rules,
      ReadRapidResponseData(state->stt_rapid_response_path, package,
                            StateRuleFileName(kSTTRapidResponseFilePrefix, state->src_lang_code,
                                         state->trg_lang_code)));
  if (!rules.empty()) {
    state->stt_rapid_response =
        std::make_unique<translating::offline::STTRapidResponse>(StateAsText(rules));
  }
  return absl::OkStatus();
}

// Opens the two spec files and the rules, parses the specs and creates the translator over the
// remaining model files. The state is changed only after creation has succeeded, so an early error
// leaves offline_translator as it was.
absl::Status InitializeOfflineTranslator(MergedDictState* state) {
  using ::translating::offline::translator::Translator;
  const PackageFileInfo& package = state->nmt_package;
  std::string model_path;
  std::string processor_path;
  // A directory's files are mapped below its descriptor, opened once.
  std::optional<file::PackageDir> directory;
  std::shared_ptr<const vantor::device::mt::embedded::FileHandle> model_file;
  std::shared_ptr<const vantor::device::mt::embedded::FileHandle> processor_file;
  if (!package.package_dir.empty()) {
    model_path = file::JoinPath(package.package_dir, kNMTModelSpecBaseFilename);
    processor_path = file::JoinPath(package.package_dir, kNMTPrePostProcessorSpecBaseFilename);
    // From here on, directory having a value is the sign that the package is a directory, and it
    // later selects the matching way to create the translator.
    ASSIGN_OR_RETURN(directory, OpenPackageDirectory(package));
    ASSIGN_OR_RETURN(model_file, FileHandle::Create(*directory, kNMTModelSpecBaseFilename));
    ASSIGN_OR_RETURN(processor_file,
                     FileHandle::Create(*directory, kNMTPrePostProcessorSpecBaseFilename));
  } else {
    model_path = StateMapValue(package, kNMTModelSpecBaseFilename);
    processor_path = StateMapValue(package, kNMTPrePostProcessorSpecBaseFilename);
    ASSIGN_OR_RETURN(model_file, FileHandle::Create(model_path));
    ASSIGN_OR_RETURN(processor_file, FileHandle::Create(processor_path));
  }
  const std::string rule_file_name =
      StateRuleFileName(kNMTRapidResponseFilePrefix, state->src_lang_code, state->trg_lang_code);
  ASSIGN_OR_RETURN(std::vector<uint8_t> rules,
                   ReadRapidResponseData(state->nmt_rapid_response_path, package, rule_file_name));

  Translator::TranslationModelSpec model_spec;
  // ParseFromArray takes the length as an int, so the limit is tested first and a longer file is
  // refused without being parsed. The path is kept in a separate variable just to name the file in
  // this error.
  if (model_file->length() > INT32_MAX ||
      !model_spec.ParseFromArray(model_file->data(), static_cast<int>(model_file->length()))) {
    return absl::InvalidArgumentError(absl::StrCat("Failed to parse pb: ", model_path));
  }
  Translator::PrePostProcessorSpec processor_spec;
  if (processor_file->length() > INT32_MAX ||
      !processor_spec.ParseFromArray(processor_file->data(),
                                     static_cast<int>(processor_file->length()))) {
    return absl::InvalidArgumentError(absl::StrCat("Failed to parse pb: ", processor_path));
  }

  translating::offline::translator::vnmtv2::RegisterTfliteDriver(1);
  // One replica: the translator starts no worker pool of its own.
  constexpr int32_t kNumReplicas = 1;
  absl::StatusOr<std::unique_ptr<Translator>> translator;
  if (directory.has_value()) {
    translator = Translator::Create(std::move(model_spec), std::move(processor_spec), *directory,
                                    StateAsText(rules), kNumReplicas);
  } else {
    Translator::FileHandleMap files;
    for (const auto& [name, uri] : package.mobstore_file_uri_map) {
      // The two specs and the rules have been read already and are passed on their own. Everything
      // else in the map is opened under its name, and a single file that cannot be opened ends the
      // initialisation.
      if (name == kNMTModelSpecBaseFilename || name == kNMTPrePostProcessorSpecBaseFilename ||
          name == rule_file_name) {
        continue;
      }
      ASSIGN_OR_RETURN(files[name], FileHandle::Create(uri));
    }
    translator = Translator::Create(std::move(model_spec), std::move(processor_spec), files,
                                    StateAsText(rules), kNumReplicas);
  }
  if (!translator.ok()) return translator.status();
  state->offline_translator = std::move(*translator);
  size_t longest = 0;
  // Finds the longest vocabulary piece, asking for as large a sample as the parameter allows. An
  // empty vocabulary leaves the length at 0.
  for (const std::string& piece : state->offline_translator->SourceVocabularySample(
           std::numeric_limits<int32_t>::max())) {
    size_t code_points = 0;
    // Counts code points, not bytes: in UTF-8 each byte of the form 10xxxxxx continues a character
    // and is skipped. "né" is the three bytes 6E C3 A9, of which A9 is skipped, so the length is
    // 2.
    for (const char c : piece) code_points += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    longest = std::max(longest, code_points);
  }
  state->longest_source_piece = longest;
  return absl::OkStatus();
}

// Both ways of locating the file end in the same Create call, which takes over the opened file. A
// package naming neither a directory nor a map is an error here, so the cross-check calls this
// only after StateHasPackage.
absl::Status InitializeOfflineDictionary(MergedDictState* state) {
  using ::translating::offline::dictionary::Dictionary;
  const PackageFileInfo& package = state->offline_dictionary_package;
  absl::StatusOr<std::unique_ptr<Dictionary>> dictionary;
  if (!package.package_dir.empty()) {
    ASSIGN_OR_RETURN(const file::PackageDir directory, OpenPackageDirectory(package));
    ASSIGN_OR_RETURN(auto file, FileHandle::Create(directory, kOfflineDictionaryBaseFileName));
    dictionary = Dictionary::Create(state->src_lang_code, state->trg_lang_code, std::move(file));
  } else if (!package.mobstore_file_uri_map.empty()) {
    ASSIGN_OR_RETURN(auto file,
                     FileHandle::Create(StateMapValue(package, kOfflineDictionaryBaseFileName)));
    dictionary = Dictionary::Create(state->src_lang_code, state->trg_lang_code, std::move(file));
  } else {
    return absl::InternalError("Nothing to load in STT and lexicon dictionary.");
  }
  if (!dictionary.ok()) return dictionary.status();
  state->offline_dictionary = std::move(*dictionary);
  return absl::OkStatus();
}

absl::Status InitializeTranslitModels(MergedDictState* state) {
  // The source comes first, and an error there ends the call before the target is tried. A
  // language without transliteration is no error, so it does not keep the other one from being set
  // up.
  RETURN_IF_ERROR(InitializeTranslitModel(state->src_lang_code,
                                          state->src_translit_rapid_response_path,
                                          state->src_translit_package,
                                          &state->src_translit_model));
  return InitializeTranslitModel(state->trg_lang_code, state->trg_translit_rapid_response_path,
                                 state->trg_translit_package, &state->trg_translit_model);
}

// Success does not promise a model: an unsupported language, a missing directory or a package that
// names no files all return OK and leave *model as it was. An error is returned when the rules, a
// model file or the directory cannot be read, or when the build itself fails.
absl::Status InitializeTranslitModel(absl::string_view lang_code,
                                     absl::string_view explicit_path,
                                     const PackageFileInfo& package,
                                     std::unique_ptr<const translit::api::TranslitModel>* model) {
  using ::translit::api::TranslitModelFactory;
  const std::string language = parlux::GetDLCNameForParluxLang(lang_code);
  if (!TranslitModelFactory::IsRomanizerSupported(language, kTranslitService)) {
    return absl::OkStatus();
  }
  // The file name uses the language code as the caller gave it, while the factory is asked with
  // the converted name. The two can differ, so they must not be swapped.
  const std::string rule_file_name =
      absl::StrCat(kTranslitRapidResponseFilePrefix, lang_code, kRapidResponseFileSuffix);
  ASSIGN_OR_RETURN(std::vector<uint8_t> rule_bytes,
                   ReadRapidResponseData(explicit_path, package, rule_file_name));
  const absl::string_view rules = StateAsText(rule_bytes);

  absl::StatusOr<std::unique_ptr<const translit::api::TranslitModel>> built;
  // Tells a build that was never tried from one that failed. A default-constructed StatusOr holds
  // an error, so testing built alone would turn the case with no files at all into a failed load.
  bool attempted = false;
  if (!TranslitModelFactory::RomanizerNeedsModelFiles(language, kTranslitService)) {
    built = TranslitModelFactory::CompactRomanizer(language, kTranslitService, rules, "", {});
    attempted = true;
  } else if (!package.package_dir.empty()) {
    absl::StatusOr<file::PackageDir> directory = OpenPackageDirectory(package);
    // Model files that are not installed cost only the transliteration, so the load goes on. A
    // directory that is there but cannot be opened is reported as an error instead.
    if (absl::IsNotFound(directory.status())) {
      LOG(WARNING) << "Transliteration model directory does not exist.";
      return absl::OkStatus();
    }
    if (!directory.ok()) return directory.status();
    // The model reads below the directory opened here, whatever its path
    // names by then.
    built = TranslitModelFactory::CompactRomanizer(language, kTranslitService, rules,
                                                   directory->DescriptorPath(), {});
    attempted = true;
  } else if (package.mobstore_file_uri_map.empty()) {
    LOG(WARNING) << "not able to create transliteration model due to empty package dir and "
                    "mobstore file uri map";
  } else {
    TranslitModelFactory::FileHandleMap files;
    for (const auto& [name, uri] : package.mobstore_file_uri_map) {
      // The rules were read above and go to the factory as text, so their file is not opened again
      // as a model file.
      if (name == rule_file_name) continue;
      ASSIGN_OR_RETURN(files[name], FileHandle::Create(uri));
    }
    built = TranslitModelFactory::CompactRomanizer(language, kTranslitService, rules, "", files);
    attempted = true;
  }
  if (attempted) {
    if (!built.ok()) return built.status();
    *model = std::move(*built);
  }
  if (*model == nullptr) LOG(WARNING) << "Transliterator is not created.";
  return absl::OkStatus();
}

}  // namespace translating::native_app::mergeddict
