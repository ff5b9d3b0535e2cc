/*
 * Turns the counted options text of a package into the decoder's plain records, and prints those
 * records for logs. Parsing fills a local message first, checks its languages and sizes, and only
 * then writes to the object, which is how a refused text leaves the old options intact. Both
 * parsing constructors go through ParseFromString and differ only in how they report failure.
 */
#include "nlp/parlux/decoder/decoder_options.h"

#include <limits>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/numbers.h"

namespace {

// The records hold the search's sizes as int32; a larger count in the
// message would turn negative.
bool FitsRecord(uint32_t value) { return value <= std::numeric_limits<int32_t>::max(); }

// Checked on the raw integer, before the casts to the enumeration in ParseFromString;
// NUM_LANGUAGES itself is already out of range.
bool IsLanguageValue(int32_t value) {
  return value >= 0 && value < i18n::languages::NUM_LANGUAGES;
}

// A value other than CAMERA or TEXT prints as SPEECH, including one the enumeration does not name.
const char* ModeName(parlux::ProcessMode mode) {
  switch (mode) {
    case parlux::CAMERA: return "CAMERA";
    case parlux::TEXT: return "TEXT";
    default: return "SPEECH";
  }
}

}  // namespace

DecoderOptions::DecoderOptions(absl::string_view text, bool* ok) { *ok = ParseFromString(text); }

// CHECK evaluates its argument in optimised builds too, so the parse always runs. Its failure
// message quotes the expression, and the death test matches "ParseFromString(s)", so renaming the
// parameter breaks that test.
DecoderOptions::DecoderOptions(absl::string_view s) { CHECK(ParseFromString(s)); }

bool DecoderOptions::ParseFromString(absl::string_view text) {
  // Only the first colon separates, since the message bytes may contain more. Without a colon the
  // data is empty, and only a count of 0 gets past the size check.
  const size_t colon = text.find(':');
  const absl::string_view count_part = text.substr(0, colon);
  const absl::string_view data =
      colon == absl::string_view::npos ? absl::string_view() : text.substr(colon + 1);
  int32_t count;
  if (!absl::SimpleAtoi(count_part, &count)) {
    LOG(INFO) << "Could not parse number from '" << count_part << "'";
    return false;
  }
  parlux::DecoderOptions message;
  // The size test comes before ParseFromArray so that it never reads past the text: "12:" with 5
  // bytes stops here. Bytes beyond the count are ignored.
  if (count < 0 || static_cast<size_t>(count) > data.size() ||
      !message.ParseFromArray(data.data(), count)) {
    LOG(INFO) << "Could not parse proto buffer.";
    return false;
  }
  // Package data that the records cannot hold is refused here rather than
  // met later as a broken invariant of the decoder.
  if (!IsLanguageValue(message.src_lang()) || !IsLanguageValue(message.trg_lang())) {
    LOG(INFO) << "Decoder options name no language: src_lang " << message.src_lang()
              << ", trg_lang " << message.trg_lang();
    return false;
  }
  for (const parlux::DecoderModeOptions& entry : message.mode_options()) {
    if (!FitsRecord(entry.jump_width()) || !FitsRecord(entry.beamsize_cardinality()) ||
        !FitsRecord(entry.beamsize_coverage())) {
      LOG(INFO) << "Decoder mode options out of range: jump_width " << entry.jump_width()
                << ", beamsize_cardinality " << entry.beamsize_cardinality()
                << ", beamsize_coverage " << entry.beamsize_coverage();
      return false;
    }
  }

  src_lang = static_cast<i18n::languages::Language>(message.src_lang());
  trg_lang = static_cast<i18n::languages::Language>(message.trg_lang());
  for (const parlux::DecoderModeOptions& entry : message.mode_options()) {
    // Finds or creates the mode's record. The map is not cleared first, so modes from an earlier
    // parse that this message omits remain.
    DecoderModeOptions& mode = mode_options[entry.mode()];
    mode.pt_weight = entry.pt_weight();
    mode.monotone_weight = entry.monotone_weight();
    mode.lm_order = entry.ngram_order();
    mode.jump_width = static_cast<int32_t>(entry.jump_width());
    mode.beamsize_cardinality = static_cast<int32_t>(entry.beamsize_cardinality());
    mode.beamsize_coverage = static_cast<int32_t>(entry.beamsize_coverage());
    mode.preproc_todo = entry.preproc_todo();
    mode.mode_flag = entry.mode_flag();
    mode.lm_weight.insert(mode.lm_weight.end(), entry.lm_weight().begin(),
                          entry.lm_weight().end());
  }
  return true;
}

// The weights end in a space, not a newline, so monotone_weight follows on their line. Neither
// lm_order nor mode_flag is printed, so records differing only there look alike.
std::ostream& operator<<(std::ostream& os, const DecoderModeOptions& options) {
  os << "pt_weight: " << options.pt_weight << "\n";
  for (float w : options.lm_weight) os << "lm_weight: " << w << " ";
  os << "monotone_weight: " << options.monotone_weight << "\n";
  os << "jump_width: " << options.jump_width << "\n";
  os << "beamsize_cardinality: " << options.beamsize_cardinality << "\n";
  os << "beamsize_coverage: " << options.beamsize_coverage << "\n";
  os << "preproc_todo: " << options.preproc_todo << "\n";
  return os;
}

std::ostream& operator<<(std::ostream& os, const DecoderOptions& options) {
  os << "src_lang: " << static_cast<int>(options.src_lang) << "\n";
  os << "trg_lang: " << static_cast<int>(options.trg_lang) << "\n";
  for (const auto& [mode, mode_options] : options.mode_options) {
    os << "Mode: " << ModeName(mode) << "\n" << mode_options;
  }
  return os;
}
