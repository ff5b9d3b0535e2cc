#include "nlp/components/component_utilities.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "absl/functional/function_ref.h"
#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"
#include "re2/re2.h"
#include "strings/encoding/log_excerpt.h"
#include "strings/split/split.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace nlp {
namespace {

constexpr absl::string_view kPrefix = ComponentUtilities::kBinDataPrefix;

bool StartsWithBlock(absl::string_view text) { return absl::StartsWith(text, kPrefix); }

// A block's length field: a decimal 32-bit number. A negative length would
// move the scan backwards, so it is refused like any other bad number.
absl::StatusOr<size_t> ParseBlockLength(absl::string_view digits) {
  int32_t n = 0;
  if (!absl::SimpleAtoi(digits, &n) || n < 0) {
    return util::InvalidArgumentErrorBuilder()
           << "Could not parse length in '" << digits << "'";
  }
  return static_cast<size_t>(n);
}

// The byte length of the block that starts `block` (prefix, digits, ":" and
// the announced bytes); it must lie within `block`.
absl::StatusOr<size_t> GetBinDataLength(absl::string_view block) {
  if (!absl::ConsumePrefix(&block, kPrefix)) {
    return util::InvalidArgumentErrorBuilder() << "absl::ConsumePrefix(&s, kBinDataPrefix)";
  }
  const size_t colon = std::min(block.find(':'), block.size());
  ASSIGN_OR_RETURN(const size_t n, ParseBlockLength(block.substr(0, colon)));
  // Counted in 64 bits: a length near the 32-bit limit must not wrap.
  const uint64_t len = kPrefix.size() + colon + 1 + static_cast<uint64_t>(n);
  if (len > kPrefix.size() + block.size()) {
    return util::InvalidArgumentErrorBuilder() << "len <= orig_len";
  }
  return static_cast<size_t>(len);
}

// The byte length of the raw value at the start of `text`: up to the first
// separator outside quotes and blocks.
absl::StatusOr<size_t> RawValueLength(absl::string_view text, char separator) {
  VLOG(1) << "Get value from '" << text.substr(0, 100) << "'";
  bool in_quotes = false;
  size_t j = 0;
  while (j < text.size()) {
    const char c = text[j];
    if (c == '"') {
      in_quotes = !in_quotes;
      ++j;
    } else if (StartsWithBlock(text.substr(j))) {
      ASSIGN_OR_RETURN(const size_t len, GetBinDataLength(text.substr(j)));
      j += len;
    } else if (c == separator && !in_quotes) {
      break;
    } else {
      ++j;
    }
  }
  return j;
}

// Decodes the raw value `raw` into `*value`, or, when `value` is null, only
// checks that it decodes: a value is copied only where it is wanted, for
// it may hold a whole model.
absl::Status DecodeValue(absl::string_view raw, std::string* value) {
  if (raw == "\"\"") {
    // Empty.
  } else if (StartsWithBlock(raw)) {
    absl::string_view s = raw.substr(kPrefix.size());
    const size_t colon = std::min(s.find(':'), s.size());
    ASSIGN_OR_RETURN(const size_t num, ParseBlockLength(s.substr(0, colon)));
    const std::string head = absl::StrCat(num, ":");
    if (!absl::ConsumePrefix(&s, head)) {
      return util::InvalidArgumentErrorBuilder()
             << "Could not consume " << head << " in " << raw.substr(kPrefix.size());
    }
    if (num > s.size()) return util::InvalidArgumentErrorBuilder() << "num <= s.size()";
    if (value != nullptr) value->assign(s.data(), num);
  } else if (absl::StartsWith(raw, "--")) {
    if (value != nullptr) value->assign(raw.data(), raw.size());
  } else {
    if (value != nullptr) value->reserve(raw.size());
    size_t i = 0;
    while (i < raw.size()) {
      if (StartsWithBlock(raw.substr(i))) {
        ASSIGN_OR_RETURN(const size_t len, GetBinDataLength(raw.substr(i)));
        if (value != nullptr) value->append(raw.data() + i, len);
        i += len;
      } else if (raw[i] == '"') {
        if (i + 1 < raw.size() && raw[i + 1] == '"') {
          if (value != nullptr) value->push_back('"');
          i += 2;
        } else {
          ++i;
        }
      } else {
        if (value != nullptr) value->push_back(raw[i]);
        ++i;
      }
    }
  }
  if (value != nullptr) VLOG(1) << "Value: " << absl::string_view(*value).substr(0, 100);
  return absl::OkStatus();
}

using OptionAction =
    absl::FunctionRef<void(absl::string_view key, absl::string_view raw, std::string&& value)>;

// Walks the items of `text`, handing each key, raw value and decoded value to
// `action`; empty items are skipped. Unless `decode`, values are only
// checked and `action` gets an empty one.
absl::Status ProcessOptions(absl::string_view text, char separator, bool decode,
                            OptionAction action) {
  size_t i = 0;
  while (i < text.size()) {
    VLOG(1) << "str: " << text.substr(i);
    size_t p = i;
    while (p < text.size() && text[p] != '=' && text[p] != separator) ++p;
    if (p == text.size()) {
      action(text.substr(i), absl::string_view(), std::string());
      break;
    }
    if (text[p] == separator) {
      if (p > i) action(text.substr(i, p - i), absl::string_view(), std::string());
      i = p + 1;
      continue;
    }
    if (p == i) {
      return util::InvalidArgumentErrorBuilder()
             << "Found empty key in '" << text.substr(i) << "'";
    }
    ASSIGN_OR_RETURN(const size_t raw_length, RawValueLength(text.substr(p + 1), separator));
    const absl::string_view raw = text.substr(p + 1, raw_length);
    std::string value;
    RETURN_IF_ERROR(DecodeValue(raw, decode ? &value : nullptr));
    action(text.substr(i, p - i), raw, std::move(value));
    i = p + 1 + raw_length + 1;
  }
  return absl::OkStatus();
}

std::string OptionListDebugString(const ComponentOptionList& list) {
  return absl::StrCat(
      "[",
      absl::StrJoin(list, ", ",
                    [](std::string* out, const std::pair<std::string, std::string>& kv) {
                      absl::StrAppend(out, "(", kv.first, ", ", kv.second, ")");
                    }),
      "]");
}

std::string SetDebugString(absl::string_view name, const std::set<std::string>& set) {
  return absl::StrCat(name, " = [", absl::StrJoin(set, ", "), "]");
}

// Writes the items of a rewritten options text, quoting values that need it.
class OptionsWriter {
 public:
  explicit OptionsWriter(char separator) : separator_(separator) {}

  // The key, and "=" with the value only when the value is not empty.
  void AddItem(absl::string_view key, absl::string_view value) {
    if (value.empty()) {
      StartItem();
      out_.append(key.data(), key.size());
    } else {
      AddValue(key, value);
    }
  }
  // The key, "=" and the value, also when that is empty.
  void AddValue(absl::string_view key, absl::string_view value) {
    if (ComponentUtilities::NeedsEscaping(value, separator_)) {
      AddVerbatim(key, absl::StrCat("\"", value, "\""));
    } else {
      AddVerbatim(key, value);
    }
  }
  void AddVerbatim(absl::string_view key, absl::string_view value) {
    StartItem();
    absl::StrAppend(&out_, key, "=", value);
  }
  std::string Take() && { return std::move(out_); }

 private:
  void StartItem() {
    if (!out_.empty()) out_.push_back(separator_);
  }

  const char separator_;
  std::string out_;
};

std::set<std::string> SplitTodo(absl::string_view todo) {
  return absl::StrSplit(todo, ':', absl::SkipEmpty());
}

}  // namespace

// ---- Options ------------------------------------------------------------------

absl::StatusOr<ComponentOptionList> ComponentUtilities::ParseOptions(absl::string_view options,
                                                                     char separator) {
  ComponentOptionList result;
  RETURN_IF_ERROR(ProcessOptions(
      options, separator, /*decode=*/true,
      [&result](absl::string_view key, absl::string_view, std::string&& value) {
        result.emplace_back(std::string(key), std::move(value));
      }));
  VLOG(1) << "Options: result = " << OptionListDebugString(result);
  return result;
}

absl::Status ComponentUtilities::ParseOptionsString(absl::string_view options,
                                                    ComponentOptionList* list) {
  ASSIGN_OR_RETURN(*list, ParseOptions(options, ':'));
  return absl::OkStatus();
}

absl::StatusOr<ComponentOptionList> ComponentUtilities::ParseOptionsStringWithComma(
    absl::string_view options) {
  return ParseOptions(options, ',');
}

const std::string& ComponentUtilities::FindOptionValue(absl::string_view key,
                                                       const ComponentOptionList& options,
                                                       const std::string& default_value) {
  for (const auto& [k, v] : options) {
    if (k == key) return v;
  }
  return default_value;
}

// ---- Taking a spec apart -------------------------------------------------------

namespace {
absl::string_view SpecHead(absl::string_view spec, char separator) {
  return spec.substr(0, spec.find(separator));
}
}  // namespace

std::string ComponentUtilities::GetComponentName(absl::string_view spec, char separator) {
  const absl::string_view head = SpecHead(spec, separator);
  return std::string(head.substr(0, head.find('/')));
}

absl::StatusOr<std::string> ComponentUtilities::GetComponentShortName(absl::string_view spec,
                                                                      char separator) {
  const absl::string_view head = SpecHead(spec, separator);
  const size_t slash = head.find('/');
  if (slash == absl::string_view::npos) return std::string(head);
  if (slash + 1 == head.size()) {
    return util::InvalidArgumentErrorBuilder()
           << "The separator '/' is not followed by a short name in " << spec;
  }
  return std::string(head.substr(slash + 1));
}

std::string ComponentUtilities::GetComponentId(absl::string_view spec, char separator) {
  const absl::string_view head = SpecHead(spec, separator);
  if (absl::StrContains(head, '/')) return std::string(head);
  return absl::StrCat(head, "/", head);
}

std::string ComponentUtilities::GetComponentOptions(absl::string_view spec, char separator) {
  const size_t pos = spec.find(separator);
  if (pos == absl::string_view::npos) return std::string();
  return std::string(spec.substr(pos + 1));
}

// ---- Spec lists ----------------------------------------------------------------

absl::Status ComponentUtilities::SplitArguments(absl::string_view text, char separator,
                                                std::vector<std::string>* out) {
  // Each item is a stretch of `text`, found as a view and copied once:
  // data blocks are whole models.
  std::vector<absl::string_view> pieces;
  size_t start = 0;
  bool in_quotes = false;
  size_t j = 0;
  while (j < text.size()) {
    if (StartsWithBlock(text.substr(j))) {
      const absl::string_view rest = text.substr(j + kPrefix.size());
      const size_t colon = rest.find(':');
      if (colon == absl::string_view::npos) {
        return util::InvalidArgumentErrorBuilder()
               << "Found invalid #BINDATA# escape in '" << text << "'";
      }
      ASSIGN_OR_RETURN(const size_t n, ParseBlockLength(rest.substr(0, colon)));
      if (rest.size() - colon - 1 < n) {
        return util::InvalidArgumentErrorBuilder()
               << "Length encoding exceeds actual string '" << text << "'";
      }
      j += kPrefix.size() + colon + 1 + n;
      continue;
    }
    const char c = text[j];
    if (c == separator && !in_quotes) {
      if (j > start) pieces.push_back(text.substr(start, j - start));
      start = ++j;
      continue;
    }
    if (c == '"') in_quotes = !in_quotes;
    ++j;
  }
  if (j > start) pieces.push_back(text.substr(start, j - start));
  out->reserve(out->size() + pieces.size());
  for (const absl::string_view piece : pieces) out->emplace_back(piece);
  return absl::OkStatus();
}

absl::StatusOr<std::set<std::string>> ComponentUtilities::GetComponentSpecs(
    absl::string_view spec_list) {
  std::vector<std::string> specs;
  RETURN_IF_ERROR(SplitArguments(spec_list, ',', &specs));
  return std::set<std::string>(std::make_move_iterator(specs.begin()),
                               std::make_move_iterator(specs.end()));
}

absl::Status ComponentUtilities::GetComponentListFromString(absl::string_view spec_list,
                                                            std::vector<std::string>* out) {
  return SplitArguments(spec_list, ',', out);
}

// ---- Writing options -------------------------------------------------------------

bool ComponentUtilities::NeedsEscaping(absl::string_view value, char separator) {
  if (value.empty() || StartsWithBlock(value)) return false;
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"' && value[1] != '"') {
    return false;
  }
  for (const char c : value) {
    if (c == ',' || c == '=' || c == separator) return true;
  }
  return false;
}

absl::StatusOr<std::string> ComponentUtilities::BinEscapedSpec(absl::string_view text) {
  size_t pos = text.find(kPrefix);
  if (pos == absl::string_view::npos) return std::string(text);
  std::string out;
  size_t cur = 0;
  while (pos != absl::string_view::npos) {
    const absl::string_view rest = text.substr(pos + kPrefix.size());
    const size_t colon = rest.find(':');
    if (colon == absl::string_view::npos) {
      return util::InvalidArgumentErrorBuilder()
             << "Found invalid #BINDATA# escape in '" << rest << "'";
    }
    ASSIGN_OR_RETURN(const size_t n, ParseBlockLength(rest.substr(0, colon)));
    const absl::string_view bytes = rest.substr(colon + 1);
    if (n > bytes.size()) {
      return util::InvalidArgumentErrorBuilder()
             << "Length encoding exceeds actual string '" << bytes << "'";
    }
    absl::StrAppend(&out, text.substr(cur, pos - cur), kPrefix, kReplace);
    cur = pos + kPrefix.size() + colon + 1 + n;
    pos = text.find(kPrefix, cur);
  }
  absl::StrAppend(&out, text.substr(cur));
  return out;
}

absl::StatusOr<std::string> ComponentUtilities::ReduceOptionsString(
    absl::string_view options, char separator, const absl::flat_hash_set<std::string>& keep_keys,
    const absl::flat_hash_set<std::string>& drop_keys) {
  OptionsWriter writer(separator);
  RETURN_IF_ERROR(ProcessOptions(
      options, separator, /*decode=*/false,
      [&](absl::string_view key, absl::string_view raw, std::string&&) {
        VLOG(1) << "Include key '" << key << "'";
        const std::string k(key);
        if (drop_keys.contains(k)) return;
        if (!keep_keys.empty() && !keep_keys.contains(k)) return;
        writer.AddItem(key, raw);
      }));
  return std::move(writer).Take();
}

absl::StatusOr<std::string> ComponentUtilities::SetValuesInOptionsString(
    absl::string_view options, char separator,
    const absl::flat_hash_map<std::string, std::string>& values) {
  OptionsWriter writer(separator);
  RETURN_IF_ERROR(ProcessOptions(
      options, separator, /*decode=*/false,
      [&](absl::string_view key, absl::string_view raw, std::string&&) {
        const auto it = values.find(key);
        if (it == values.end()) {
          writer.AddItem(key, raw);
        } else {
          writer.AddValue(key, it->second);
        }
      }));
  return std::move(writer).Take();
}

absl::StatusOr<std::string> ComponentUtilities::ReplaceStringsInValues(
    absl::string_view options, char separator,
    const std::map<std::string, std::string>& replacements) {
  OptionsWriter writer(separator);
  RETURN_IF_ERROR(ProcessOptions(
      options, separator, /*decode=*/false,
      [&](absl::string_view key, absl::string_view raw, std::string&&) {
        if (raw.empty()) {
          writer.AddItem(key, raw);
        } else if (absl::StrContains(raw, kPrefix)) {
          writer.AddVerbatim(key, raw);
        } else {
          writer.AddValue(key, absl::StrReplaceAll(raw, replacements));
        }
      }));
  return std::move(writer).Take();
}

absl::StatusOr<std::string> ComponentUtilities::ReplaceStringsInValues(
    absl::string_view options, char separator,
    std::initializer_list<std::pair<absl::string_view, absl::string_view>> replacements) {
  std::map<std::string, std::string> map;
  for (const auto& [from, to] : replacements) map.emplace(from, to);
  return ReplaceStringsInValues(options, separator, map);
}

void ComponentUtilities::SplitEscapedStringUsing(absl::string_view text,
                                                 absl::string_view delimiters,
                                                 std::vector<std::string>* out, bool skip_empty,
                                                 bool unescape_quotes, bool strip_quotes) {
  if (text.empty()) return;
  std::vector<std::string> pieces;
  std::string piece;
  bool in_quotes = false;
  for (const char c : text) {
    if (c == '"') in_quotes = !in_quotes;
    if (!in_quotes && absl::StrContains(delimiters, c)) {
      if (!piece.empty() || !skip_empty) pieces.push_back(std::move(piece));
      piece.clear();
      continue;
    }
    piece.push_back(c);
  }
  if (!piece.empty() || !skip_empty) pieces.push_back(std::move(piece));
  if (in_quotes) LOG(ERROR) << "Unclosed quotation in " << TOLVAx_strings::LogExcerpt(text);
  for (std::string& p : pieces) {
    if (unescape_quotes) absl::StrReplaceAll({{"\"\"", "\""}}, &p);
    if (strip_quotes && p.size() > 2 && p.front() == '"' && p.back() == '"') {
      p = p.substr(1, p.size() - 2);
    }
    if (!p.empty() || !skip_empty) out->push_back(std::move(p));
  }
}

std::vector<std::string> ComponentUtilities::SplitEscapedStringUsing(
    absl::string_view text, absl::string_view delimiters, bool skip_empty, bool unescape_quotes,
    bool strip_quotes) {
  std::vector<std::string> out;
  SplitEscapedStringUsing(text, delimiters, &out, skip_empty, unescape_quotes, strip_quotes);
  return out;
}

// ---- Variables --------------------------------------------------------------------

absl::StatusOr<std::set<std::string>> ComponentUtilities::GetVariables(
    absl::string_view options, std::set<std::string>* variables) {
  static LazyRE2 kVariableName = {"[a-zA-Z][a-zA-Z_\\-0-9]*"};
  ASSIGN_OR_RETURN(const ComponentOptionList parsed, ParseOptions(options, ':'));
  std::set<std::string> names;
  for (const auto& [key, value] : parsed) {
    size_t pos = 0;
    while (true) {
      const size_t start = value.find("${", pos);
      if (start == std::string::npos) break;
      const size_t end = value.find('}', start);
      if (end == std::string::npos) break;
      const absl::string_view name =
          absl::string_view(value).substr(start + 2, end - start - 2);
      if (RE2::FullMatch(re2::StringPiece(name.data(), name.size()), *kVariableName)) names.emplace(name);
      pos = end;
    }
  }
  if (variables != nullptr) variables->insert(names.begin(), names.end());
  return names;
}

absl::StatusOr<bool> ComponentUtilities::HasVariables(absl::string_view options) {
  ASSIGN_OR_RETURN(const std::set<std::string> names, GetVariables(options));
  return !names.empty();
}

// ---- Spec sets and todo lists -----------------------------------------------------

absl::StatusOr<bool> ComponentUtilities::MergeComponentSets(const std::set<std::string>& set1,
                                                            const std::set<std::string>& set2,
                                                            std::set<std::string>* merged) {
  std::map<std::string, std::string> by_short_name;
  bool ok = true;
  for (const std::string& spec : set1) {
    ASSIGN_OR_RETURN(std::string short_name, GetComponentShortName(spec, ':'));
    VLOG(1) << short_name << "\t" << spec;
    const auto [it, inserted] = by_short_name.emplace(short_name, spec);
    if (!inserted && it->second != spec) {
      LOG(ERROR) << "Double inclusion of short_name: " << short_name;
      LOG(ERROR) << "Offending component set: " << SetDebugString("component_set1", set1);
      ok = false;
    }
  }
  for (const std::string& spec : set2) {
    ASSIGN_OR_RETURN(std::string short_name, GetComponentShortName(spec, ':'));
    VLOG(1) << short_name << "\t" << spec;
    const auto [it, inserted] = by_short_name.emplace(short_name, spec);
    if (!inserted && it->second != spec) {
      LOG(ERROR) << "Reused short_name has different spec: " << short_name;
      LOG(ERROR) << "Original spec: " << it->second;
      LOG(ERROR) << "Offending component set: " << SetDebugString("component_set2", set2);
      ok = false;
    }
  }
  if (!ok) return false;
  merged->clear();
  for (auto& [short_name, spec] : by_short_name) merged->insert(std::move(spec));
  return true;
}

bool ComponentUtilities::HasValidComponentSpecs(const std::set<std::string>& specs,
                                                absl::string_view todo) {
  bool ok = true;
  std::map<std::string, std::string> by_short_name;
  for (const std::string& spec : specs) {
    const absl::string_view head = SpecHead(spec, ':');
    const size_t slash = head.find('/');
    const absl::string_view type = head.substr(0, slash);
    const absl::string_view short_name =
        slash == absl::string_view::npos ? head : head.substr(slash + 1);
    if (type.empty() || short_name.empty()) {
      LOG(WARNING) << "Bad component spec: " << spec;
      ok = false;
      continue;
    }
    const auto [it, inserted] = by_short_name.emplace(short_name, spec);
    if (!inserted && it->second != spec) {
      LOG(WARNING) << "Could not insert: " << spec << "\n"
                   << "List of components: " << SetDebugString("component_specs", specs);
      ok = false;
    }
  }
  for (absl::string_view operation : absl::StrSplit(todo, ':', absl::SkipEmpty())) {
    if (by_short_name.contains(std::string(operation))) continue;
    LOG(WARNING) << "WARNING: Did not find component spec for operation '" << operation << "'\n"
                 << "List of components: " << SetDebugString("component_specs", specs);
    ok = false;
  }
  return ok;
}

absl::StatusOr<std::string> ComponentUtilities::GetOverrideTodo(absl::string_view todo,
                                                                absl::string_view override_text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (override_text.empty() ||
      !TOLVAx_strings::SplitStringIntoKeyValuePairs(override_text, "/", ":", &pairs)) {
    return util::InvalidArgumentErrorBuilder()
           << "Could not parse key-value list. Expected a string of form: "
              "'shortname1/replace1:shortname2/replace2:...' but got "
           << override_text;
  }
  std::map<std::string, std::string> overrides;
  for (auto& [key, value] : pairs) overrides.emplace(std::move(key), std::move(value));
  std::vector<std::string> operations;
  for (absl::string_view operation : absl::StrSplit(todo, ':', absl::SkipEmpty())) {
    const auto it = overrides.find(std::string(operation));
    operations.emplace_back(it == overrides.end() ? std::string(operation) : it->second);
  }
  return absl::StrJoin(operations, ":");
}

absl::StatusOr<std::string> ComponentUtilities::ReduceComponentList(absl::string_view spec_list,
                                                                    absl::string_view todo) {
  std::vector<std::string> specs;
  RETURN_IF_ERROR(SplitArguments(spec_list, ',', &specs));
  std::set<std::string> wanted = SplitTodo(todo);
  std::string result;
  for (const std::string& spec : specs) {
    ASSIGN_OR_RETURN(const std::string short_name, GetComponentShortName(spec, ':'));
    if (wanted.erase(short_name) == 0) continue;
    if (!result.empty()) result.push_back(',');
    result.append(spec);
  }
  if (!wanted.empty()) {
    return util::InvalidArgumentErrorBuilder()
           << "Could not find component specs for operations: '" << absl::StrJoin(wanted, ":")
           << "' while parsing component specs: " << spec_list;
  }
  return result;
}

}  // namespace nlp
