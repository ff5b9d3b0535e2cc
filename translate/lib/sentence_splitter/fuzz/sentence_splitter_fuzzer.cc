// The sentence splitter over a request: the serialized request message, or
// a language code and a text. Input: a switch byte (bit 0 the rest is a
// message, bit 1 keep line feeds, bit 2 cut long sentences, bit 3 break
// inside quotes, bit 4 keep ordinal periods breakable), a byte for the
// long-sentence limit, then the message, or a field holding the language
// code and the text. The ranges tile the text and the sentences lie in it;
// every character of the text maps to at most one ASCII character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/flags/commandlineflags.h"
#include "translate/lib/sentence_splitter/punctuation_mapper.h"
#include "translate/lib/sentence_splitter/sentence_splitter.h"
#include "translate/lib/sentence_splitter/sentence_splitter.pb.h"
#include "testing/fuzz/fuzz_support.h"

DECLARE_V1_int32(long_sentence_limit);
DECLARE_V1_bool(force_breaking_long_sentences);
DECLARE_V1_bool(break_sentence_inside_quotes_and_parentheses);
DECLARE_V1_bool(avoid_break_after_ordinals);

namespace {

// Sets the splitter's flags for one input and puts them back after.
class SplitterFlagsForInput {
 public:
  SplitterFlagsForInput(uint8_t switches, uint8_t limit)
      : limit_(FLAGS_long_sentence_limit),
        force_(FLAGS_force_breaking_long_sentences),
        quotes_(FLAGS_break_sentence_inside_quotes_and_parentheses),
        ordinals_(FLAGS_avoid_break_after_ordinals) {
    FLAGS_long_sentence_limit = limit;
    FLAGS_force_breaking_long_sentences = (switches & 4) != 0;
    FLAGS_break_sentence_inside_quotes_and_parentheses = (switches & 8) != 0;
    FLAGS_avoid_break_after_ordinals = (switches & 16) == 0;
  }
  ~SplitterFlagsForInput() {
    FLAGS_long_sentence_limit = limit_;
    FLAGS_force_breaking_long_sentences = force_;
    FLAGS_break_sentence_inside_quotes_and_parentheses = quotes_;
    FLAGS_avoid_break_after_ordinals = ordinals_;
  }

 private:
  int32_t limit_;
  bool force_;
  bool quotes_;
  bool ordinals_;
};

}  // namespace

TOLVA_FUZZ_TARGET(sentence_splitter_fuzzer) {
  using translate::sentence_splitter::PunctuationMapper;
  using translate::sentence_splitter::SentenceSplitter;
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  const SplitterFlagsForInput flags(switches, in.Byte());
  translating::util::SentenceSplitterInput request;
  if ((switches & 1) != 0) {
    if (!request.ParseFromArray(in.Rest().data(), static_cast<int>(in.Rest().size()))) return 0;
  } else {
    request.set_language_code(in.Field());
    request.set_text(std::string(in.Rest()));
  }
  const std::string& text = request.text();

  const translating::util::SentenceSplitterOutput answer =
      SentenceSplitter::BreakTextPassedByProto(request);
  if (answer.status().code() == 0) {
    int64_t total = 0;
    for (const auto& range : answer.ranges()) {
      FUZZ_CHECK(range.length() >= 0) << "range of " << range.length() << " bytes";
      total += range.length();
    }
    FUZZ_CHECK(total == static_cast<int64_t>(text.size()))
        << "ranges of " << total << " bytes over " << text.size();
  } else {
    FUZZ_CHECK(answer.ranges_size() == 0) << "ranges with a failure";
  }

  translate::sentence_splitter::SentenceSplitterOptions options;
  options.language_code = request.language_code();
  options.preserve_newlines = (switches & 2) != 0;
  size_t covered = 0;
  for (const auto& [piece, type] : SentenceSplitter::SplitWithTypes(options, text)) {
    FUZZ_CHECK(piece.data() == text.data() + covered) << "pieces do not follow each other";
    covered += piece.size();
  }
  FUZZ_CHECK(covered == text.size()) << "pieces of " << covered << " bytes over " << text.size();

  // The mapper takes one character at a time; look at the first few.
  size_t at = 0;
  for (int n = 0; n < 64 && at < text.size(); ++n) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string character = text.substr(at, length);
    const std::string& mapped = PunctuationMapper::MapPunctuation(character);
    FUZZ_CHECK(mapped == character || mapped.size() <= 1) << "mapped to " << mapped.size();
    at += length;
  }
  return 0;
}
