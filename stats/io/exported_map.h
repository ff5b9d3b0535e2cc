// Exported maps: numeric entries keyed by text, printed in the one-line map
// form "map:KEYNAME key:value key:value " that Decode reads back, and the
// key rules shared with the other map variables.
//
//   static ExportedMap requests("requests", "method");
//   requests.Increment("get", 1);          // prints "map:method get:1 "
#ifndef TOLVA_STATS_IO_EXPORTED_MAP_H_
#define TOLVA_STATS_IO_EXPORTED_MAP_H_

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/node_hash_map.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/types/span.h"
#include "iobuffer/iobuffer.h"
#include "stats/io/exported_variable.h"

class ExportedMap : public ExportedVariableList {
 public:
  // Single key: an empty key name prints as "class".
  ExportedMap(absl::string_view name, absl::string_view key_name);
  ExportedMap(absl::string_view name, absl::string_view key_name, absl::Mutex* mutex);
  ExportedMap(absl::string_view name, absl::string_view key_name, absl::Mutex* mutex,
              const char* docstring);
  ExportedMap(absl::string_view name, absl::string_view key_name, const char* docstring);
  // Multi-key: key names without "." or white space (fatal otherwise).
  ExportedMap(absl::string_view name, const std::vector<std::string>& key_names,
              absl::Mutex* mutex, const char* docstring);
  ExportedMap(absl::string_view name, absl::Span<const std::string> key_names,
              const char* docstring);
  ~ExportedMap() override;

  // Unlocked: the caller holds the mutex when other threads use the map.
  double& operator[](absl::string_view key);
  double& operator[](const std::vector<std::string>& key);
  bool HasKey(absl::string_view key) const;
  bool HasKey(const std::vector<std::string>& key) const;
  void Erase(absl::string_view key);
  void Erase(const std::vector<std::string>& key);
  // Erases the keys whose elements match; a null element matches any.
  void EraseMatchingKeys(const std::vector<const char*>& pattern);
  void Clear();
  void GetAsMap(std::map<std::string, double>* out) const;

  // Locked by the variable's mutex.
  void set(absl::string_view key, double value);
  void set(const std::vector<std::string>& key, double value);
  double get(absl::string_view key) const;
  double get(const std::vector<std::string>& key) const;
  double get(std::initializer_list<std::string> key) const;
  void Increment(absl::string_view key, double amount);
  void Increment(const std::vector<std::string>& key, double amount);
  void Increment(std::initializer_list<std::string> key, double amount);
  size_t Size() const;
  bool IsEmpty() const;

  // Significant digits, clamped to 1..99; turns integer format off.
  void SetPrecision(int precision);
  void SetIntegerFormat();
  int precision() const;

  void PrintMe(IOBuffer* out) override;

  // Joins with "." replacing each "." inside an element by `escape`; true
  // when anything was escaped or white space turned into "_".
  static bool JoinAndEscape(absl::Span<const std::string> elements, absl::string_view escape,
                            std::string* out);
  // Whether the key's elements (split at unescaped ".") match the pattern;
  // a null element matches any.
  static bool KeyMatches(const std::string& key, const std::vector<const char*>& pattern);
  static std::string ConstructKey(const std::vector<std::string>& elements, int expected_size);
  // White space becomes "_".
  static std::string Escape(std::string text);
  static std::string Unescape(absl::string_view text);
  // The entries of printed map text, or null when it is no map text.
  static std::unique_ptr<std::map<std::string, double>> Decode(absl::string_view text,
                                                               std::string* key_name);
  // "rpc" + method=get -> "rpc{method=get}"; "rpc{a=b}" -> "rpc{a=b,method=get}".
  static std::string MapVariableName(absl::string_view base_name, absl::string_view key,
                                     absl::string_view value);

  const std::string& key_name() const { return key_name_; }

 private:
  void InitKeyNames(absl::Span<const std::string> key_names);
  std::string Key(const std::vector<std::string>& key) const {
    return ConstructKey(key, key_size_);
  }

  absl::node_hash_map<std::string, double> values_;
  std::string key_name_;
  mutable absl::Mutex format_mu_;
  bool integer_format_ ABSL_GUARDED_BY(format_mu_) = false;
  int precision_ ABSL_GUARDED_BY(format_mu_) = 17;
  int key_size_ = -1;
};

// A count map ("NAME-total-count", integer format) and a sum map
// ("NAME-overall-sum") from which a reader computes averages.
class ExportedAvgMap {
 public:
  ExportedAvgMap(absl::string_view name, absl::string_view key_name, const char* docstring);
  ExportedAvgMap(absl::string_view name, absl::string_view key_name, absl::Mutex* mutex,
                 const char* docstring);
  ExportedAvgMap(absl::string_view name, const std::vector<std::string>& key_names,
                 const char* docstring);
  ExportedAvgMap(absl::string_view name, const std::vector<std::string>& key_names,
                 absl::Mutex* mutex, const char* docstring);

  void Initialize() { total_count_.SetIntegerFormat(); }
  void Increment(absl::string_view key, double amount);
  void Increment(const std::vector<std::string>& key, double amount);
  void SetSumIntegerFormat() { overall_sum_.SetIntegerFormat(); }
  void GetTotalCountMap(std::map<std::string, double>* out) const {
    total_count_.GetAsMap(out);
  }
  void GetOverallSumMap(std::map<std::string, double>* out) const {
    overall_sum_.GetAsMap(out);
  }
  void Clear();

 private:
  ExportedMap total_count_;
  ExportedMap overall_sum_;
};

#endif  // TOLVA_STATS_IO_EXPORTED_MAP_H_
