/*
 * Keeps a map from string keys to double values, prints it as one "map:" line and parses such text
 * back. Keys of several parts are joined with '.' into one string, so both kinds of key share the
 * same storage. The methods set, get, Increment, Size and PrintMe take mutex_ around the values,
 * while the print format has its own lock, format_mu_. ExportedAvgMap pairs two such maps, a count
 * and a sum, under the same keys.
 */
#include "stats/io/exported_map.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_split.h"
#include "absl/strings/strip.h"
#include "strings/split/split.h"

namespace {

bool IsSpace(char c) { return absl::ascii_isspace(static_cast<unsigned char>(c)); }

}  // namespace

ExportedMap::ExportedMap(absl::string_view name, absl::string_view key_name)
    : ExportedMap(name, key_name, nullptr, nullptr) {}

ExportedMap::ExportedMap(absl::string_view name, absl::string_view key_name,
                         absl::Mutex* mutex)
    : ExportedMap(name, key_name, mutex, nullptr) {}

ExportedMap::ExportedMap(absl::string_view name, absl::string_view key_name,
                         const char* docstring)
    : ExportedMap(name, key_name, nullptr, docstring) {}

// An empty key_name is stored as "class", so the printed header still has a name.
ExportedMap::ExportedMap(absl::string_view name, absl::string_view key_name,
                         absl::Mutex* mutex, const char* docstring)
    : ExportedVariableList(name, mutex, docstring),
      key_name_(key_name.empty() ? "class" : std::string(key_name)) {
  Initialize();
}

ExportedMap::ExportedMap(absl::string_view name, const std::vector<std::string>& key_names,
                         absl::Mutex* mutex, const char* docstring)
    : ExportedVariableList(name, mutex, docstring) {
  InitKeyNames(key_names);
  Initialize();
}

ExportedMap::ExportedMap(absl::string_view name, absl::Span<const std::string> key_names,
                         const char* docstring)
    : ExportedVariableList(name, nullptr, docstring) {
  InitKeyNames(key_names);
  Initialize();
}

// Destroy runs while values_ still exists, since members are destroyed only after this body.
ExportedMap::~ExportedMap() { Destroy(); }

// Joins the names into one, {"method", "code"} becoming "method.code". JoinAndEscape returns true
// when it had to replace a character, and for key names that ends the process instead of silently
// renaming.
void ExportedMap::InitKeyNames(absl::Span<const std::string> key_names) {
  key_size_ = static_cast<int>(key_names.size());
  if (JoinAndEscape(key_names, "_", &key_name_)) {
    LOG(FATAL) << "Found illegal characters ('.' or whitespace) in key vector "
               << "for ExportedMap '" << this->name() << "'.";
  }
  // Catches an empty vector and also a single empty name, as both join to "".
  CHECK(!key_name_.empty()) << "Empty key vector provided to ExportedMap '" << this->name()
                            << "'.";
}

// Inserts a missing key with 0. The reference points into values_, and a lock taken here would end
// before the caller used it.
double& ExportedMap::operator[](absl::string_view key) { return values_[key]; }
double& ExportedMap::operator[](const std::vector<std::string>& key) {
  return values_[Key(key)];
}

bool ExportedMap::HasKey(absl::string_view key) const { return values_.contains(key); }
bool ExportedMap::HasKey(const std::vector<std::string>& key) const {
  return HasKey(Key(key));
}

void ExportedMap::Erase(absl::string_view key) { values_.erase(key); }
void ExportedMap::Erase(const std::vector<std::string>& key) { Erase(Key(key)); }

void ExportedMap::EraseMatchingKeys(const std::vector<const char*>& pattern) {
  // Matching keys are gathered first, because erasing an entry inside the loop would invalidate
  // the iterator standing on it.
  std::vector<std::string> matching;
  for (const auto& [key, value] : values_) {
    if (KeyMatches(key, pattern)) matching.push_back(key);
  }
  for (const std::string& key : matching) values_.erase(key);
}

// A null pattern entry matches any piece, and the number of pieces must agree: "a.b" matches {"a",
// nullptr} but not {"a"}.
bool ExportedMap::KeyMatches(const std::string& key, const std::vector<const char*>& pattern) {
  std::vector<std::string> pieces;
  TOLVAx_strings::SplitStringWithEscaping(key, '.', &pieces);
  if (pieces.size() != pattern.size()) return false;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pattern[i] != nullptr && pieces[i] != pattern[i]) return false;
  }
  return true;
}

void ExportedMap::Clear() { values_.clear(); }

void ExportedMap::GetAsMap(std::map<std::string, double>* out) const {
  out->clear();
  out->insert(values_.begin(), values_.end());
}

void ExportedMap::set(absl::string_view key, double value) {
  // MutexLockMaybe does nothing when the mutex is null, which is what the constructors without a
  // mutex argument pass on.
  absl::MutexLockMaybe lock(mutex_);
  values_[key] = value;
}
void ExportedMap::set(const std::vector<std::string>& key, double value) {
  set(Key(key), value);
}

double ExportedMap::get(absl::string_view key) const {
  absl::MutexLockMaybe lock(mutex_);
  // Uses find instead of [], so reading an unknown key yields 0 without adding it.
  const auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}
double ExportedMap::get(const std::vector<std::string>& key) const { return get(Key(key)); }
double ExportedMap::get(std::initializer_list<std::string> key) const {
  return get(std::vector<std::string>(key));
}

void ExportedMap::Increment(absl::string_view key, double amount) {
  absl::MutexLockMaybe lock(mutex_);
  // A new key starts at 0, so a first Increment by 5 leaves 5.
  values_[key] += amount;
}
void ExportedMap::Increment(const std::vector<std::string>& key, double amount) {
  Increment(Key(key), amount);
}
void ExportedMap::Increment(std::initializer_list<std::string> key, double amount) {
  Increment(std::vector<std::string>(key), amount);
}

size_t ExportedMap::Size() const {
  absl::MutexLockMaybe lock(mutex_);
  return values_.size();
}

bool ExportedMap::IsEmpty() const { return Size() == 0; }

// Clamps to 1 through 99, so 0 becomes 1. It also ends integer format: whichever of the two
// setters ran last decides.
void ExportedMap::SetPrecision(int precision) {
  absl::MutexLock lock(&format_mu_);
  precision_ = std::clamp(precision, 1, 99);
  integer_format_ = false;
}

void ExportedMap::SetIntegerFormat() {
  absl::MutexLock lock(&format_mu_);
  integer_format_ = true;
}

int ExportedMap::precision() const {
  absl::MutexLock lock(&format_mu_);
  return precision_;
}

// Copies the entries and the format under their locks, one after the other, then sorts and formats
// with neither held, so writers don't wait for the formatting. With key name "class", precision 6
// and entries "b" = 3 and "a x" = 2.5, the text is "map:class a_x:2.5 b:3 ", trailing space
// included.
void ExportedMap::PrintMe(IOBuffer* out) {
  std::vector<std::pair<std::string, double>> entries;
  {
    absl::MutexLockMaybe lock(mutex_);
    entries.assign(values_.begin(), values_.end());
  }
  bool integer_format;
  int precision;
  {
    absl::MutexLock lock(&format_mu_);
    integer_format = integer_format_;
    precision = precision_;
  }
  // Sorting by key makes the output independent of the container's own order.
  std::sort(entries.begin(), entries.end());
  std::string text = absl::StrCat("map:", Escape(key_name_), " ");
  for (const auto& [key, value] : entries) {
    if (integer_format) {
      absl::StrAppendFormat(&text, "%s:%.0f ", Escape(key), value);
    } else {
      absl::StrAppendFormat(&text, "%s:%.*g ", Escape(key), precision, value);
    }
  }
  out->Append(text.data(), text.size());
}

// Replaces dots inside an element with `escape`, so that they differ from the joining dots:
// {"a.b", "c"} with escape "\." gives "a\.b.c". Returns true if a dot or whitespace was replaced.
bool ExportedMap::JoinAndEscape(absl::Span<const std::string> elements,
                                absl::string_view escape, std::string* out) {
  out->clear();
  bool space = false;
  bool replaced = false;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out->push_back('.');
    for (char c : elements[i]) {
      if (c == '.') {
        out->append(escape.data(), escape.size());
        replaced = true;
      } else {
        space = space || IsSpace(c);
        out->push_back(c);
      }
    }
  }
  // Whitespace in `escape` reaches the output only if some dot was replaced, so the next test
  // needs both flags.
  const bool escape_space = std::any_of(escape.begin(), escape.end(), IsSpace);
  if (!space && !(replaced && escape_space)) return replaced;
  std::replace_if(out->begin(), out->end(), IsSpace, '_');
  static std::atomic<bool> warned{false};
  // Only the first exchange returns false, so the warning appears once per process even when
  // threads race.
  if (!warned.exchange(true)) {
    LOG(WARNING) << "Whitespace found in ExportedMap key. Converting to '_'. New key value: "
                 << *out;
  }
  return true;
}

std::string ExportedMap::ConstructKey(const std::vector<std::string>& elements,
                                      int expected_size) {
  std::string key;
  JoinAndEscape(elements, "\\.", &key);
  // Checked after joining so that the failure message can show the key.
  CHECK(elements.size() == static_cast<size_t>(expected_size))
      << "Incorrect key size provided to ExportedMap.  Expected " << expected_size
      << " but got " << elements.size() << ". (Key = " << key << ")";
  return key;
}

// Decode splits on blanks and newlines, so whitespace left in a key would break its entry in two.
std::string ExportedMap::Escape(std::string text) {
  std::replace_if(text.begin(), text.end(), IsSpace, '_');
  return text;
}

std::string ExportedMap::Unescape(absl::string_view text) { return std::string(text); }

// Reads the text PrintMe writes, optionally in double quotes. A bad header or a single bad entry
// gives null, not a partial map; a header without entries gives an empty map.
std::unique_ptr<std::map<std::string, double>> ExportedMap::Decode(absl::string_view text,
                                                                   std::string* key_name) {
  // The size test keeps a lone quote from counting as both ends, which would make size() - 2 wrap
  // around.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  const std::vector<absl::string_view> pieces =
      absl::StrSplit(text, absl::ByAnyChar(" \n"), absl::SkipEmpty());
  if (pieces.empty() || pieces[0].size() < 4 || !absl::StartsWith(pieces[0], "map:")) {
    return nullptr;
  }
  // Set before the entries are parsed, so it may have changed even when the result is null.
  if (key_name != nullptr) *key_name = std::string(pieces[0].substr(4));
  auto entries = std::make_unique<std::map<std::string, double>>();
  for (size_t i = 1; i < pieces.size(); ++i) {
    // The last colon ends the key, which may hold colons itself: "a:b:3" is key "a:b" with value
    // 3.
    const size_t colon = pieces[i].rfind(':');
    if (colon == absl::string_view::npos) return nullptr;
    double value;
    if (!absl::SimpleAtod(pieces[i].substr(colon + 1), &value)) return nullptr;
    (*entries)[Unescape(pieces[i].substr(0, colon))] = value;
  }
  return entries;
}

// Adds one label to a name: "x" with k and v gives "x{k=v}", and adding j and w to that gives
// "x{k=v,j=w}". ConsumeSuffix strips the closing brace so that the new label goes inside the
// existing pair.
std::string ExportedMap::MapVariableName(absl::string_view base_name, absl::string_view key,
                                         absl::string_view value) {
  CHECK(!base_name.empty()) << "Cannot add " << key << "=" << value
                            << "to an empty base_name.";
  if (absl::ConsumeSuffix(&base_name, "}")) {
    return absl::StrCat(base_name, ",", key, "=", value, "}");
  }
  return absl::StrCat(base_name, "{", key, "=", value, "}");
}

ExportedAvgMap::ExportedAvgMap(absl::string_view name, absl::string_view key_name,
                               const char* docstring)
    : ExportedAvgMap(name, key_name, nullptr, docstring) {}

// Name "rpc" yields "rpc-total-count" and "rpc-overall-sum"; both maps are given the same mutex
// and docstring.
ExportedAvgMap::ExportedAvgMap(absl::string_view name, absl::string_view key_name,
                               absl::Mutex* mutex, const char* docstring)
    : total_count_(absl::StrCat(name, "-total-count"), key_name, mutex, docstring),
      overall_sum_(absl::StrCat(name, "-overall-sum"), key_name, mutex, docstring) {
  Initialize();
}

ExportedAvgMap::ExportedAvgMap(absl::string_view name, const std::vector<std::string>& key_names,
                               const char* docstring)
    : ExportedAvgMap(name, key_names, nullptr, docstring) {}

ExportedAvgMap::ExportedAvgMap(absl::string_view name, const std::vector<std::string>& key_names,
                               absl::Mutex* mutex, const char* docstring)
    : total_count_(absl::StrCat(name, "-total-count"), key_names, mutex, docstring),
      overall_sum_(absl::StrCat(name, "-overall-sum"), key_names, mutex, docstring) {
  Initialize();
}

// Adds 1 to the count and `amount` to the sum: amounts 2 and 4 leave 2 and 6, an average of 3.
void ExportedAvgMap::Increment(absl::string_view key, double amount) {
  total_count_.Increment(key, 1);
  overall_sum_.Increment(key, amount);
}

void ExportedAvgMap::Increment(const std::vector<std::string>& key, double amount) {
  total_count_.Increment(key, 1);
  overall_sum_.Increment(key, amount);
}

// Both maps are emptied together, since a sum without its count gives no average.
void ExportedAvgMap::Clear() {
  total_count_.Clear();
  overall_sum_.Clear();
}
