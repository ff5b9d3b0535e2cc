// Seed inputs of sentence_splitter_fuzzer.
#include <cstdint>
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "translate/lib/sentence_splitter/sentence_splitter.pb.h"

namespace {

using tolva_fuzz::DeterministicBytes;
using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

// Each call writes one input in the byte order the fuzz target reads back: the switches, the
// limit, then the request. Between them the language codes reach the Chinese, Thai and space-based
// breakers.
TOLVA_FUZZ_SEEDS(SentenceSplitterSeeds) {
  // Switch byte, long-sentence limit, then the request.
  auto splitter = [](const std::string& name, uint8_t switches, uint8_t limit,
                     const std::string& code, const std::string& text) {
    std::string request;
    // Bit 0 must agree with the payload: when it is set the target parses the rest as a message,
    // otherwise it reads a code field and takes what remains as text.
    if ((switches & 1) != 0) {
      translating::util::SentenceSplitterInput message;
      message.set_language_code(code);
      message.set_text(text);
      request = DeterministicBytes(message);
    } else {
      request = EncodeField(code) + text;
    }
    // The braced list builds the string from two chars, so a zero switch byte is kept as data
    // instead of ending the string.
    Seed("translate/lib/sentence_splitter", "sentence_splitter_fuzzer", name,
         std::string{static_cast<char>(switches), static_cast<char>(limit)} + request);
  };
  splitter("english", 0, 200, "en",
           "Mr. Smith went to Washington. He arrived on Jan. 5th! Did he? \"Yes.\" (See p. 3.) "
           "It cost 3.50 dollars.\n\nNew paragraph");
  splitter("message", 1, 200, "de", "Am 3. Mai kam er an. Er sah z.B. Hunde. Dann ging er.");
  splitter("chinese", 1, 200, "zh-CN",
           "\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x82\xE4\xB8\x96\xE7\x95\x8C\xEF\xBC\x81"
           "\xE2\x80\x9C\xE5\xA5\xBD\xE3\x80\x82\xE2\x80\x9D\xE5\x86\x8D\xE8\xA7\x81");
  splitter("japanese", 0, 200, "ja",
           "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x80\x82\xE5\xA4\xA7\xE9\x98\xAA\xEF\xBC\x9F x");
  splitter("thai", 0, 200, "th",
           "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5\xE0\xB8\x84"
           "\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A \xE0\xB8\x9C\xE0\xB8\xA1\xE0\xB8\x8A\xE0\xB8\xB7"
           "\xE0\xB9\x88\xE0\xB8\xAD\xE0\xB8\xAA\xE0\xB8\xA1\xE0\xB8\x8A\xE0\xB8\xB2\xE0\xB8\xA2 "
           "(ok) \xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A.");
  // Switch value 2 keeps line feeds, and the text has one between two sentences.
  splitter("korean", 2, 200, "ko",
           "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94.\n\xEB\x84\xA4? "
           "\xEC\xA2\x8B\xEC\x95\x84\xEC\x9A\x94!");
  splitter("long_pieces", 4, 8, "fr", "Une phrase assez longue pour etre coupee. Et une autre.");
  // 24 is 8 + 16: ends inside quotes count, and the "1." is not held back as an ordinal since it
  // does not open its sentence.
  splitter("quotes", 24, 20, "en", "He said \"Stop. Now.\" and left. See (Fig. 2.) 1. Item.");
  splitter("fullwidth", 0, 200, "en", "One\xEF\xBC\x8E Two\xEF\xBC\x81 Three\xE2\x80\xA6 four");
  splitter("unknown_code", 1, 200, "xx-notacode", "Some text. More.");
  // With bit 0 clear the invalid bytes reach the splitter unparsed and exercise its repair step.
  splitter("invalid_utf8", 0, 200, "es", "Hola\xC0\xAF. \xFF\xFE Adi\xC3\xB3s.");
}
