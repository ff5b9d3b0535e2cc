// MergedDictState: everything one loaded translation direction consists of:
// the merged-dictionary bytes and the segment list over them, the segments
// sorted by role for the direction, the pair's package locations and rule
// files, and every engine built for the pair.
//
//   MergedDictState state;
//   InitMergedDict("en", "de", "", "", "", "", "", "/packages/de_en", &state);
//   state.memory_areas.push_back({file_bytes, file_size});
//   if (!InitAndCrosscheckLoadedDict(&state)) return DICT_ERR_BAD_FILE;
//
// The cross-check turns the bytes into a working pair: file and segment
// checks, segment assignment, model checks, the preprocessor, phrase-based
// decoders, the neural engine, rule sets, offline dictionary and
// transliteration models. Bad package bytes fail it with logged reasons;
// they never end the process. The state has no lock: it is filled and read
// under the dictionary manager's lock.
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTSTATE_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTSTATE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/c2c/c2c_converter.h"
#include "i18n/languages/language.pb.h"
#include "nlp/parlux/decoder/decoder_options.h"
#include "nlp/parlux/nmt_decoder/nmt_decoder_options.pb.h"
#include "translating/native_app/dictionary/mergeddictformat.h"
#include "translating/native_app/dictionary/package.h"

class OfflineLMApproxMap;
class ParluxDecoder;

namespace kestrin_nmt {
class OfflineBatchDecoderEigen;
}  // namespace kestrin_nmt

namespace nlp {
class ExtendedPreprocessor;
}  // namespace nlp

namespace nlp_pomar::mobile {
class LiveModelBlock;
}  // namespace nlp_pomar::mobile

namespace translating::offline {
class FallbackToPB;
class NMTRapidResponse;
class STTRapidResponse;
namespace dictionary {
class Dictionary;
}  // namespace dictionary
namespace translator {
class Translator;
}  // namespace translator
}  // namespace translating::offline

namespace translit::api {
class TranslitModel;
}  // namespace translit::api

namespace translating::native_app::mergeddict {

// The fixed start of every pair's preprocessing component-spec list; each
// spec ends with ",". A todo text selects the components by the short names
// after the slashes.
inline constexpr char kPreprocComponentSpecs[] =
    "PreprocUniversalPreprocessing/upp:use_offline_settings=true,"
    "PreprocUniversalPreprocessing/upp_noseg:upp_todo=\"left:finalpunct:"
    "emoticons:right:punctseq:symboldquot:symbolbrack:units:num:symbolsep:"
    "symbolmisc:symbolcons:contractions_light:dates\","
    "PreprocUniversalPreprocessing/upp_charseg:upp_todo=\"char_segment:left:"
    "finalpunct:emoticons:right:punctseq:symboldquot:symbolbrack:units:num:"
    "symbolsep:symbolmisc:symbolcons:contractions_light:dates\","
    "PreprocB2A/b2a,"
    "PreprocLowercaser/lc:activate_languages=,"
    "PreprocAddPeriod/add_period30:max_sent_len=30:use_wpm_tokens=true:"
    "mode=annotate,"
    "PreprocAddPeriod/add_period150:max_sent_len=150:use_wpm_tokens=true:"
    "mode=annotate,";

inline constexpr char kVNMTV2DirPrefix[] = "translate_";
inline constexpr char kTransliterationDirPrefix[] = "translit_";

struct MergedDictState {
  MergedDictState();
  ~MergedDictState();
  MergedDictState(const MergedDictState&) = delete;
  MergedDictState& operator=(const MergedDictState&) = delete;

  // The loaded merged-dictionary files in load order. Their bytes belong to
  // the package files, or to the state when `owns_memory_areas` is set.
  std::vector<MemoryArea> memory_areas;
  // Every segment of every file, in file and segment order.
  std::vector<SegmentArea> segments;
  std::string src_lang_code;
  std::string trg_lang_code;
  // Explicit rule-file paths; empty to look in the packages.
  std::string fallback_to_pb_path;
  std::string nmt_rapid_response_path;
  std::string stt_rapid_response_path;
  std::string src_translit_rapid_response_path;
  std::string trg_translit_rapid_response_path;
  PackageFileInfo merged_dict_package;
  PackageFileInfo nmt_package;
  PackageFileInfo src_translit_package;
  PackageFileInfo trg_translit_package;
  PackageFileInfo offline_dictionary_package;
  i18n::languages::Language src_language = {};
  i18n::languages::Language trg_language = {};
  // 1 when the direction runs from the dictionary's second language (B) to
  // its first (A): the source segments are then the odd types.
  int32_t reverse_direction = 0;

  // Segment roles; every pointer points into the file bytes (or into
  // `patched_translate_segment`).
  const EncodingSegment* src_encoding = nullptr;
  const EncodingSegment* trg_encoding = nullptr;
  std::vector<const GenericSegment*> src_word_segments;
  // The target language's word, phrase and n-gram segments, in list order.
  std::vector<const GenericSegment*> trg_definition_segments;
  std::vector<const GenericSegment*> trg_lm_segments;
  std::vector<const GenericSegment*> translit_segments;
  std::vector<const GenericSegment*> translate_segments;
  // The translate segment patched by an update segment, or null.
  std::unique_ptr<uint32_t[]> patched_translate_segment;
  // The target phrase segment's cost map; null without a phrase segment.
  const CostMap* cost_map = nullptr;
  const uint8_t* lm_data = nullptr;
  uint32_t lm_size = 0;
  uint16_t lm_version = 0;
  const uint8_t* compound_splitter_data = nullptr;
  // 0 when the model is unusable.
  uint32_t compound_splitter_size = 0;
  // Present when either language is Chinese.
  std::optional<C2CConverter> c2c_converter;
  DecoderOptions decoder_options;
  const uint8_t* decoder_options_data = nullptr;
  uint32_t decoder_options_size = 0;
  uint16_t decoder_options_version = 0;
  const uint8_t* reorder_model_data = nullptr;
  uint64_t reorder_model_size = 0;
  bool is_pbmt_supported = false;
  std::unique_ptr<OfflineLMApproxMap> lm_approx_map;
  std::unique_ptr<nlp::ExtendedPreprocessor> extended_preprocessor;
  std::array<std::unique_ptr<ParluxDecoder>, 4> pbmt_decoders;
  const uint8_t* src_wpm_model_data = nullptr;
  uint64_t src_wpm_model_size = 0;
  const uint8_t* src_wpm_vocab_data = nullptr;
  uint64_t src_wpm_vocab_size = 0;
  const uint8_t* trg_wpm_vocab_data = nullptr;
  uint64_t trg_wpm_vocab_size = 0;
  const uint8_t* nmt_decoder_options_data = nullptr;
  uint64_t nmt_decoder_options_size = 0;
  const uint8_t* nmt_graph_data = nullptr;
  uint64_t nmt_graph_size = 0;
  nlp::NMTDecoderOptions nmt_decoder_options;
  std::unique_ptr<kestrin_nmt::OfflineBatchDecoderEigen> nmt_batch_decoder;
  std::unique_ptr<translating::offline::translator::Translator> offline_translator;
  // The most code points of a piece of the offline translator's source
  // vocabulary, read when it loads: a word the model knows whole is one
  // piece, so a longer one is none it knows. 0 where not read.
  size_t longest_source_piece = 0;
  std::unique_ptr<translating::offline::dictionary::Dictionary> offline_dictionary;
  std::unique_ptr<translating::offline::FallbackToPB> fallback_to_pb;
  std::unique_ptr<translating::offline::NMTRapidResponse> nmt_rapid_response;
  std::unique_ptr<translating::offline::STTRapidResponse> stt_rapid_response;
  std::unique_ptr<const translit::api::TranslitModel> src_translit_model;
  std::unique_ptr<const translit::api::TranslitModel> trg_translit_model;

  // Set by the prefix loader, whose file bytes (new[] arrays) the state
  // releases in UnloadDictionary.
  bool owns_memory_areas = false;
  // Why the last InitAndCrosscheckLoadedDict failed; empty after one that
  // passed.
  std::string failure;
  // Registers the reordering model while the preprocessor may read it; the
  // component spec names this block's handle, never an address.
  std::unique_ptr<nlp_pomar::mobile::LiveModelBlock> reorder_model_block;
};

// Clears and initialises `state` for a pair whose packages lie in one
// directory: the neural package is `package_dir`/translate_<src><trg>, the
// transliteration packages `package_dir`/translit_<lang>.
void InitMergedDict(absl::string_view src_lang_code,
                    absl::string_view trg_lang_code,
                    absl::string_view fallback_to_pb_path,
                    absl::string_view nmt_rapid_response_path,
                    absl::string_view stt_rapid_response_path,
                    absl::string_view src_translit_rapid_response_path,
                    absl::string_view trg_translit_rapid_response_path,
                    absl::string_view package_dir, MergedDictState* state);
// The same from five explicit package locations; `fallback_to_pb_path`
// keeps its value.
void InitMergedDict(absl::string_view src_lang_code,
                    absl::string_view trg_lang_code,
                    const PackageFileInfo& merged_dict_package,
                    const PackageFileInfo& nmt_package,
                    const PackageFileInfo& src_translit_package,
                    const PackageFileInfo& trg_translit_package,
                    const PackageFileInfo& offline_dictionary_package,
                    absl::string_view nmt_rapid_response_path,
                    absl::string_view stt_rapid_response_path,
                    absl::string_view src_translit_rapid_response_path,
                    absl::string_view trg_translit_rapid_response_path,
                    MergedDictState* state);
// Whether the neural package of the direction `src_lang_code` ->
// `trg_lang_code` in `package_dir`, laid out as the first InitMergedDict
// reads it, holds the model settings that declare the direction.
bool HasNMTModelSpec(absl::string_view package_dir, absl::string_view src_lang_code,
                     absl::string_view trg_lang_code);
// Empties the file and segment lists and codes, releases the patched copy,
// the language model and the phrase-based decoders, and the file bytes the
// state owns (with the engines built over them). Other engines and the
// locations stay until the next initialisation replaces them.
void ReInitMergedDict(MergedDictState* state);
// ReInitMergedDict, for a state whose file bytes it owns (prefix loader).
void UnloadDictionary(MergedDictState* state);
// An offline dictionary or at least one loaded file.
bool IsValidDictionary(const MergedDictState& state);
// The build date as a decimal year-month-day number; 0 when none can be
// read.
uint32_t GetBuildDate(const MergedDictState* state);

// Clears the members derived from segments and destroys the language
// model, preprocessor and phrase-based decoders.
void ClearDerivedMembers(MergedDictState* state);
// Assigns the checked `segments` to the state's roles.
// Every segment's offsets and counts are validated first; false, after an
// error log, when one points outside its segment. An update segment that
// does not fit its translate segment is ignored.
bool AssignSegments(MergedDictState* state);

// The whole cross-check and engine set-up; false (with the reasons logged)
// when the pair cannot be used.
bool InitAndCrosscheckLoadedDict(MergedDictState* state);
// Opens the target language model over its segment, every entry checked
// (OfflineLMApproxMap); false (reasons logged) when it does not load whole.
bool LangModelSanityCheck(MergedDictState* state);
bool ReorderModelSanityCheck(MergedDictState* state);
// Whether the compound-splitter model parses as compound vocabularies; not
// part of the cross-check, where the decompounder refuses a bad model.
bool CompoundSplitterModelSanityCheck(MergedDictState* state);
// The package's options for the pair: they must parse, name its languages
// and be options the phrase search can serve with the state's language
// model (ParluxDecoder::CheckOptions); `*options` gets them only then.
bool DecoderOptionsSanityCheck(const MergedDictState* state,
                               i18n::languages::Language source,
                               i18n::languages::Language target,
                               DecoderOptions* options);
// The preprocessing component specs of the pair: kPreprocComponentSpecs and
// the compound-splitting, reordering and WordPiece specs that apply.
// Registers the reordering model's block in the state. An error when a
// WordPiece model is announced but missing.
absl::StatusOr<std::string> BuildPreprocComponentSpecs(MergedDictState* state);

// Prefix loader: reads prefix_<A>_<B>_<variant>_*.bin into the state, which
// owns the bytes, and cross-checks them. Not on the translation road.
bool LoadDictionary(absl::string_view prefix, const std::string& lang1,
                    const std::string& lang2, absl::string_view variant,
                    MergedDictState* state);
// All files; always true.
bool LoadDictionaryAll(absl::string_view prefix, const std::string& lang1,
                       const std::string& lang2, absl::string_view variant,
                       MergedDictState* state);
bool LoadDictionaryInternal(absl::string_view prefix, const std::string& lang1,
                            const std::string& lang2, absl::string_view variant,
                            bool all, MergedDictState* state);

// Engine set-up. A rule file absent from its package is no error.
absl::StatusOr<std::vector<uint8_t>> ReadRapidResponseData(
    absl::string_view explicit_path, const PackageFileInfo& package,
    absl::string_view file_name);
absl::Status InitializeNMTRapidResponse(MergedDictState* state);
absl::Status InitializeOfflineTranslator(MergedDictState* state);
absl::Status InitializeFallbacktoPb(MergedDictState* state);
absl::Status InitializeOfflineDictionary(MergedDictState* state);
absl::Status InitializeSTTRapidResponse(MergedDictState* state);
absl::Status InitializeTranslitModels(MergedDictState* state);
absl::Status InitializeTranslitModel(
    absl::string_view lang_code, absl::string_view explicit_path,
    const PackageFileInfo& package,
    std::unique_ptr<const translit::api::TranslitModel>* model);

}  // namespace translating::native_app::mergeddict

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTSTATE_H_
