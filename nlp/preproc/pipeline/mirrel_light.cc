#include "nlp/preproc/pipeline/mirrel_light.h"

#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"
#include "i18n/languages/language_utils.h"
#include "nlp/components/component_utilities.h"
#include "nlp/nmt/data/language_codes.h"
#include "nlp/preproc/pipeline/extended_preprocessor.h"
#include "nlp/preproc/language_names/language_names.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "util/status/status_builder.h"

namespace nlp {
namespace {

// These prefixes begin the two halves of every table key. kDefaultLabel in the header spells them
// out again, so a change to one must be made to the other or the default entry is no longer found.
constexpr char kSourcePrefix[] = "mttrain_srclang=";
constexpr char kTargetPrefix[] = "mttrain_trglang=";

// Language names are tried before codes: "ENGLISH" resolves as a name and becomes "en", while text
// that is no known name is normalised as a code, as when "zh-TW" becomes "zh-Hant". An empty
// string means undetermined and gives "und".
std::string GetNormalizedBcp47Code(absl::string_view code) {
  if (code.empty()) return "und";
  // "ga" would otherwise be taken for a language name.
  if (absl::EqualsIgnoreCase(code, "ga")) return "ga";
  i18n::languages::Language language;
  if (LanguageFromName(code, &language)) return nmt::data::NormalizeLanguageCode(language);
  return nmt::data::NormalizeLanguageCode(code);
}

// An empty list gives an empty string, which the callers use as their test for "nothing
// configured".
std::string JoinRepeated(const google::protobuf::RepeatedPtrField<std::string>& items,
                         absl::string_view separator) {
  return absl::StrJoin(items, separator);
}

MirrelLight::ToDo MakeToDo(const kestrin_nn::MirrelPB::Config& config) {
  MirrelLight::ToDo todo;
  todo.source_todo = JoinRepeated(config.preproc_source_todos(), ":");
  todo.target_todo = JoinRepeated(config.preproc_target_todos(), ":");
  for (const kestrin_nn::MirrelPB::Config::Multisource& multi : config.multisources()) {
    const std::string key = absl::StrCat(multi.input_label(), ":", multi.output_label());
    const std::string source = JoinRepeated(multi.preproc_source_todos(), ":");
    const std::string target = JoinRepeated(multi.preproc_target_todos(), ":");
    if (!source.empty()) todo.multisource_source_todos.emplace(key, source);
    if (!target.empty()) todo.multisource_target_todos.emplace(key, target);
  }
  return todo;
}

// StrReplaceAll scans each item once and does not look again at text it has inserted, so the order
// of the replacements cannot change the result.
void RewriteField(const std::vector<std::pair<std::string, std::string>>& replacements,
                  google::protobuf::RepeatedPtrField<std::string>* items) {
  for (std::string& item : *items) item = absl::StrReplaceAll(item, replacements);
}

}  // namespace

MirrelLight::MirrelLight(const kestrin_nn::MirrelPB& config,
                         const std::map<std::string, std::string>& variables,
                         bool use_shared_factory, kestrin_nn::MirrelPB* rewritten,
                         std::weak_ptr<PreprocComponentFactory> factory) {
  // Everything below must read the substituted copy and not `config`, or components would be built
  // with raw placeholders.
  const kestrin_nn::MirrelPB mirrel = MirrelLightUtilities::RewriteMirrelProto(config, variables);
  if (rewritten != nullptr) rewritten->CopyFrom(mirrel);

  const std::string src = JoinRepeated(mirrel.extended_preproc_components_src(), ",");
  const std::string trg = JoinRepeated(mirrel.extended_preproc_components_trg(), ",");
  const std::string pool = JoinRepeated(mirrel.extended_preproc_components(), ",");
  if (!src.empty()) LOG(WARNING) << "Deprecated use of extended_preproc_components_src: " << src;
  if (!trg.empty()) LOG(WARNING) << "Deprecated use of extended_preproc_components_trg: " << trg;
  std::string specs;
  // The string must stay truly empty when no list has entries, because a factory's components may
  // only be used with a message that lists none. Otherwise both commas are written even around
  // empty lists, so a pool on its own arrives as ",,pool".
  if (!src.empty() || !trg.empty() || !pool.empty()) specs = absl::StrCat(src, ",", trg, ",", pool);

  ExtendedPreprocSpec epp_spec;
  epp_spec.preproc_spec = std::move(specs);
  epp_spec.factory = std::move(factory);
  epp_spec.flag = false;
  // The preprocessor's status is not examined here. An unknown component therefore still yields a
  // constructed object, and the error comes back from Preprocess.
  preprocessor_ = std::make_unique<ExtendedPreprocessor>(epp_spec, use_shared_factory);

  for (const kestrin_nn::MirrelPB::Config& entry : mirrel.configs()) {
    const ToDo todo = MakeToDo(entry);
    for (const std::string& label : entry.labels()) {
      const std::vector<absl::string_view> fields = absl::StrSplit(label, ',');
      // Stricter than GetNormalizedConfig, which maps an empty label to the default: an empty
      // label splits into one field and stops construction here. The default entry has to be
      // written out with both languages.
      CHECK(fields.size() == 2)
          << "Two fields are required. For monolingual text set both languages to the same.";
      const std::string nrm_config = MirrelLightUtilities::GetNormalizedConfig(label);
      // Insertion happens inside the CHECK, which evaluates its condition in every build mode; a
      // DCHECK would drop the insertion from optimised builds. Since keys are normalised,
      // "a=en,b=JAPANESE" collides with a label naming ENGLISH and Japanese.
      CHECK(todos_.emplace(nrm_config, todo).second)
          << "Failed to add todo for config: " << label
          << "Likely that your config contains duplicate/conflicting todos for "
          << "the same language pair.";
    }
  }
  // Without a default entry, default_todo_ keeps its empty strings and maps, and that is what
  // unknown pairs receive.
  if (auto it = todos_.find(MirrelLightUtilities::kDefaultLabel); it != todos_.end()) {
    default_todo_ = it->second;
  }
  // Presence decides, not content: a version explicitly set to "" is returned as "", and only an
  // unset one becomes "0.0".
  version_ = mirrel.has_version() ? mirrel.version() : "0.0";
}

MirrelLight::MirrelLight(absl::string_view path,
                         const std::map<std::string, std::string>& variables,
                         bool use_shared_factory, kestrin_nn::MirrelPB* rewritten) {
  LOG(FATAL) << "Reading from files is not supported in Pellum and IOS builds";
}

// Defined here because the header only forward-declares ExtendedPreprocessor, and the unique_ptr
// member needs the complete type to delete it.
MirrelLight::~MirrelLight() = default;

const MirrelLight::ToDo& MirrelLight::GetToDo(i18n::languages::Language source,
                                              i18n::languages::Language target) const {
  return GetToDo(std::make_pair(source, target));
}

const MirrelLight::ToDo& MirrelLight::GetToDo(
    const std::pair<i18n::languages::Language, i18n::languages::Language>& pair) const {
  auto it = todos_.find(MirrelLightUtilities::GetNormalizedConfig(pair));
  return it == todos_.end() ? default_todo_ : it->second;
}

const MirrelLight::ToDo& MirrelLight::GetToDo(absl::string_view source_code,
                                              absl::string_view target_code) const {
  auto it = todos_.find(MirrelLightUtilities::GetNormalizedConfig(source_code, target_code));
  return it == todos_.end() ? default_todo_ : it->second;
}

const MirrelLight::ToDo& MirrelLight::GetToDo(const std::pair<std::string, std::string>& pair)
    const {
  return GetToDo(absl::string_view(pair.first), absl::string_view(pair.second));
}

absl::Status MirrelLight::Preprocess(const ExtendedPreprocOptions& options,
                                     absl::string_view todo, absl::string_view text,
                                     std::vector<Segment>* segments) const {
  // Checked before the preprocessor is called, so a rejected call leaves the caller's segments as
  // they were.
  if (segments == nullptr || !segments->empty()) {
    return absl::InvalidArgumentError("segments cannot be null and must be empty");
  }
  return preprocessor_->PreprocessUsingText(options, todo, text, segments);
}

absl::StatusOr<std::string> MirrelLight::Preprocess(const ExtendedPreprocOptions& options,
                                                    absl::string_view todo,
                                                    absl::string_view text) const {
  std::vector<Segment> segments;
  const absl::Status status = preprocessor_->PreprocessUsingText(options, todo, text, &segments);
  if (!status.ok()) return util::StatusBuilder(status);
  return PreprocUtilities::GetSurfaceText(segments);
}

// Unlike the text overload, this one takes segments that already hold content, because they are
// the input as well as the output.
absl::Status MirrelLight::Preprocess(const ExtendedPreprocOptions& options,
                                     absl::string_view todo,
                                     std::vector<Segment>* segments) const {
  if (segments == nullptr) return absl::InvalidArgumentError("segments cannot be null");
  return preprocessor_->PreprocessUsingSegments(options, todo, segments);
}

PreprocComponent::Counters MirrelLight::ExtractAndClearCounters() const {
  PreprocComponent::Counters counters;
  preprocessor_->ExtractAndClearCounters(&counters);
  return counters;
}

// Only the first two colon-separated pieces are used. "de:GA" gives de and ga, and "de" alone
// gives de and und; even an empty string splits into one empty piece, so pieces[0] exists.
std::string MirrelLightUtilities::MakeLabel(absl::string_view language_pair) {
  const std::vector<absl::string_view> pieces = absl::StrSplit(language_pair, ':');
  const absl::string_view target = pieces.size() > 1 ? pieces[1] : absl::string_view();
  return absl::StrCat(kSourcePrefix, GetNormalizedBcp47Code(pieces[0]), ",", kTargetPrefix,
                      GetNormalizedBcp47Code(target));
}

std::string MirrelLightUtilities::GetNormalizedConfig(absl::string_view label) {
  if (label.empty()) return kDefaultLabel;
  std::vector<absl::string_view> language_names;
  // Position alone decides which language is the source; the text left of the first '=' is
  // ignored, so "s=de,t=ja" works. A field without '=' counts as empty and later becomes "und".
  for (const absl::string_view field : absl::StrSplit(label, ',')) {
    const size_t equals = field.find('=');
    language_names.push_back(equals == absl::string_view::npos ? absl::string_view()
                                                               : field.substr(equals + 1));
  }
  CHECK(language_names.size() == 2) << "Could not parse label '" << label << "'";
  return absl::StrCat(kSourcePrefix, GetNormalizedBcp47Code(language_names[0]), ",",
                      kTargetPrefix, GetNormalizedBcp47Code(language_names[1]));
}

std::string MirrelLightUtilities::GetNormalizedConfig(absl::string_view source,
                                                      absl::string_view target) {
  if (source.empty() && target.empty()) return GetNormalizedConfig(kDefaultLabel);
  // The two values are joined into a label and split again, so neither may contain a comma: a
  // third field would trip the CHECK in the label overload. If only one is empty, that side
  // becomes "und".
  return GetNormalizedConfig(absl::StrCat(kSourcePrefix, source, ",", kTargetPrefix, target));
}

std::string MirrelLightUtilities::GetNormalizedConfig(
    const std::pair<i18n::languages::Language, i18n::languages::Language>& pair) {
  // Enum values go through their language names, so they take the same path as a label written
  // with names and reach the same key.
  return GetNormalizedConfig(absl::StrCat(kSourcePrefix, LanguageName(pair.first), ",",
                                          kTargetPrefix, LanguageName(pair.second)));
}

std::pair<std::string, std::string> MirrelLightUtilities::GetLanguageCodePair(
    absl::string_view label) {
  // Only the two fixed prefixes are removed, wherever they occur. Unlike GetNormalizedConfig, this
  // does not skip other field names, so a field "s=de" would keep its "s=".
  const std::string bare =
      absl::StrReplaceAll(label, {{kSourcePrefix, ""}, {kTargetPrefix, ""}});
  const std::vector<absl::string_view> pieces = absl::StrSplit(bare, ',');
  const absl::string_view source = pieces[0];
  const absl::string_view target = pieces.size() > 1 ? pieces[1] : absl::string_view();
  return {GetNormalizedBcp47Code(GetLanguageCode(source).ToString()),
          GetNormalizedBcp47Code(GetLanguageCode(target).ToString())};
}

kestrin_nn::MirrelPB MirrelLightUtilities::RewriteMirrelProto(
    const kestrin_nn::MirrelPB& config, const std::map<std::string, std::string>& variables) {
  kestrin_nn::MirrelPB rewritten(config);
  if (variables.empty()) return rewritten;
  std::vector<std::pair<std::string, std::string>> replacements;
  replacements.reserve(variables.size());
  for (const auto& [name, value] : variables) {
    // The closing brace is part of the search text, so a variable "a" matches "${a}" but not the
    // beginning of "${ab}".
    replacements.emplace_back(absl::StrCat("${", name, "}"), value);
  }
  RewriteField(replacements, rewritten.mutable_extended_preproc_components());
  RewriteField(replacements, rewritten.mutable_extended_preproc_components_src());
  RewriteField(replacements, rewritten.mutable_extended_preproc_components_trg());
  return rewritten;
}

// The set merges repeated names and returns them sorted. The src and trg lists are not consulted,
// although RewriteMirrelProto replaces placeholders there too.
std::set<std::string> MirrelLightUtilities::GetVariables(const kestrin_nn::MirrelPB& config) {
  std::set<std::string> variables;
  for (const std::string& spec : config.extended_preproc_components()) {
    const absl::StatusOr<std::set<std::string>> found =
        ComponentUtilities::GetVariables(ComponentUtilities::GetComponentOptions(spec, ':'));
    if (!found.ok()) {
      // The preprocessor reports the malformed spec when it is built.
      LOG(WARNING) << "Malformed component spec: " << found.status().message();
      // Skipping only the malformed spec keeps the names found in the others.
      continue;
    }
    variables.insert(found->begin(), found->end());
  }
  return variables;
}

bool MirrelLightUtilities::HasVariables(const kestrin_nn::MirrelPB& config) {
  return !GetVariables(config).empty();
}

}  // namespace nlp
