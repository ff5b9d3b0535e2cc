// One configuration of the phrase-based decoder: a source and a target
// language plus further settings, as one line of comma-separated key=value
// pairs ("mttrain_srclang=en,mttrain_trglang=fr"). Pairs after the first
// "/" are variants.
//
//   kestrin_nlp::Config config(i18n::languages::ENGLISH, i18n::languages::FRENCH);
//   config.label();        // "mttrain_srclang=ENGLISH,mttrain_trglang=FRENCH"
//   config.ShortName();    // "enfr"
//   absl::StatusOr<kestrin_nlp::Config> c = kestrin_nlp::Config::Parse(text_from_package);
//
// A Config is a value: copied freely, ordered, compared and printed by its
// label. The constructors treat a text that does not parse as a program
// error and stop the process; text that comes from model data goes through
// Parse, which reports the same faults as an error status.
#ifndef TOLVA_NLP_KESTRIN_NLP_CONFIG_H_
#define TOLVA_NLP_KESTRIN_NLP_CONFIG_H_

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "absl/status/statusor.h"
#include "i18n/languages/language.pb.h"

namespace kestrin_nlp {

class Config {
 public:
  // Fatal for a duplicate key within the head or within the variants
  // ("duplicate value: (key, value)"), a missing language key ("Map key not
  // found: mttrain_trglang") or a value that names no language.
  explicit Config(const std::string& text);
  // The text "mttrain_srclang=<name>,mttrain_trglang=<name>" with the
  // languages' names.
  Config(i18n::languages::Language src, i18n::languages::Language trg);
  // The label is composed from the maps in key order.
  Config(const std::map<std::string, std::string>& config_map,
         const std::map<std::string, std::string>& variant_map);
  Config(const Config&) = default;
  Config& operator=(const Config&) = default;

  // The text constructor's parse, with its faults as invalid-argument
  // statuses carrying the same messages.
  static absl::StatusOr<Config> Parse(const std::string& text);

  const std::string& label() const { return label_; }
  const std::map<std::string, std::string>& config_map() const { return config_map_; }
  const std::map<std::string, std::string>& variant_map() const { return variant_map_; }
  i18n::languages::Language src_lang() const { return src_lang_; }
  i18n::languages::Language trg_lang() const { return trg_lang_; }
  // 0..65535, from config_map alone.
  int32_t id() const { return id_; }

  // The two languages' codes run together, then "_" and the value of each
  // variant pair in key order ("enfr", "enfr_v").
  std::string ShortName() const;

  friend bool operator<(const Config& a, const Config& b) { return a.label_ < b.label_; }
  friend bool operator==(const Config& a, const Config& b) { return a.label_ == b.label_; }
  friend bool operator!=(const Config& a, const Config& b) { return !(a == b); }

 private:
  Config() = default;

  std::string label_;
  std::map<std::string, std::string> config_map_;
  std::map<std::string, std::string> variant_map_;
  i18n::languages::Language src_lang_ = i18n::languages::UNKNOWN_LANGUAGE;
  i18n::languages::Language trg_lang_ = i18n::languages::UNKNOWN_LANGUAGE;
  int32_t id_ = 0;
};

// Writes the label.
std::ostream& operator<<(std::ostream& os, const Config& config);

}  // namespace kestrin_nlp

#endif  // TOLVA_NLP_KESTRIN_NLP_CONFIG_H_
