// Seed inputs of universal_preprocessor_fuzzer,
// universal_token_matcher_fuzzer.
#include <cstdint>
#include <string>

#include "nlp/preproc/upp2/universal_preprocessor2.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

// Registers the seeds through two small helpers, one for each fuzzer's input layout. The order in
// which a helper joins its parts is the seed's format, so it has to agree with the order in which
// the fuzzer reads them.
TOLVA_FUZZ_SEEDS(Upp2Seeds) {
  auto tokens = [](const std::string& name, const std::string& words, const std::string& list) {
    Seed("nlp/preproc/upp2", "universal_token_matcher_fuzzer", name, EncodeField(words) + list);
  };
  // One list mixes a comment, an empty line, tabs and spaces as separators, an option, and a
  // language given by name beside ones given by code.
  tokens("list", "Mr. mr. ETC. z.B. x",
         "# titles\nen\tMr.\nen etc.\nde  z.B.  is_case_sensitive=true\n\nGerman Nr.\n");
  tokens("bad_option", "a", "en a is_case_sensitive=maybe\n");
  tokens("bad_language", "a", "xx-notalanguage a\n");
  auto upp = [](const std::string& name, uint8_t switches, const std::string& todo,
                const std::string& text) {
    Seed("nlp/preproc/upp2", "universal_preprocessor_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(todo) + text);
  };
  const std::string default_todo =
      nlp::universal_preprocessor::UniversalPreprocessor2::GetDefaultTodo();
  upp("fullwidth", 0, default_todo,
      "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\x91 \xEF\xBD\xB6\xEF\xBE\x9E (Hello.) "
      "http://x.test/a?b=1 <b>bold</b> 3.5km");
  upp("malayalam", 1, "left:finalpunct:right", "\xE0\xB4\xA8\xE0\xB5\x8D\xE2\x80\x8D x.");
  // The literal is cut before the b because b is a hex digit and would lengthen the \xA8 escape.
  upp("invalid", 3, default_todo, "a\xC0\xAF\xE2\x80\xA8" "b\xFF Mr. Smith's e-mail: a@b.test");
  upp("unknown_operation", 2, "left:no-such-operation", "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAB");
}
