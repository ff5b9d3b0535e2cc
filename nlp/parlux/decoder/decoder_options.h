// The camera-text phrase decoder's option records, read from a package's
// options text: a decimal byte count N, ":", then the N bytes of a
// serialized parlux::DecoderOptions message.
//
//   bool ok = false;
//   DecoderOptions options(text_from_package, &ok);
//   if (!ok) return ...;
//   const DecoderModeOptions& text_mode = options.mode_options.at(parlux::TEXT);
//
// The records share their names with the messages of
// nlp/parlux/decoder_options.proto; the records live in the global namespace
// and the messages in parlux. Plain values, no locking.
#ifndef TOLVA_NLP_PARLUX_DECODER_DECODER_OPTIONS_H_
#define TOLVA_NLP_PARLUX_DECODER_DECODER_OPTIONS_H_

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/parlux/decoder_options.pb.h"

class OfflineLMApproxMap;

// The settings of one process mode. Default-constructed: all zero, empty
// and false; parsing fills in the message's defaults.
struct DecoderModeOptions {
  float pt_weight = 0;             // "OFFLINE_PHRASE" weight
  std::vector<float> lm_weight;    // "OFFLINE_LM" weights
  float monotone_weight = 0;       // "OFFLINE_DISTORTION" weight; 0 leaves it out
  int32_t lm_order = 0;            // n-gram order of the language-model feature
  int32_t jump_width = 0;          // the search's maximum jump width
  int32_t beamsize_cardinality = 0;
  int32_t beamsize_coverage = 0;
  std::string preproc_todo;        // preprocessing of the source text
  bool mode_flag = false;          // copied from the message, not read
};

struct DecoderOptions {
  // No languages set, no mode entries, no language model.
  DecoderOptions() = default;
  // Parses `text`; `*ok` receives the result of ParseFromString.
  DecoderOptions(absl::string_view text, bool* ok);
  // Parses `text`; a failure is fatal.
  explicit DecoderOptions(absl::string_view text);

  // False, after a log line, when the count is not a number or the message
  // does not parse from that many bytes after the ":"; the options then
  // keep what they held. Mode entries of one mode merge: later scalars win,
  // language-model weights are appended. The language model is not touched.
  bool ParseFromString(absl::string_view text);

  i18n::languages::Language src_lang = i18n::languages::ENGLISH;
  i18n::languages::Language trg_lang = i18n::languages::ENGLISH;
  // Not owned; set by the front end when the pair's package has a language
  // model. Copies share it.
  const OfflineLMApproxMap* offline_lm = nullptr;
  std::map<parlux::ProcessMode, DecoderModeOptions> mode_options;
};

// The printed form of the verbose logs.
std::ostream& operator<<(std::ostream& os, const DecoderModeOptions& options);
std::ostream& operator<<(std::ostream& os, const DecoderOptions& options);

#endif  // TOLVA_NLP_PARLUX_DECODER_DECODER_OPTIONS_H_
