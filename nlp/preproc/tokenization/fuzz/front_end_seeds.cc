// Seed inputs of preproc_front_ends_fuzzer.
#include <cstdint>
#include <string>

#include "nlp/word_piece/word_piece_model_testing.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(PreprocFrontEndSeeds) {
  // The tokenizing front ends and the WordPiece component: a switch byte
  // (component, tokenized input, language), options, model bytes, the
  // per-call option, token marks (1 meta, 2 context), text.
  auto front_end = [](const std::string& name, uint8_t switches, const std::string& options,
                      const std::string& model, const std::string& apply,
                      const std::string& marks, const std::string& text) {
    // The order must match the fuzzer's reads: one raw byte, four encoded fields, then the text
    // unencoded, because the fuzzer takes whatever remains.
    Seed("nlp/preproc/tokenization", "preproc_front_ends_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(options) + EncodeField(model) +
             EncodeField(apply) + EncodeField(marks) + text);
  };
  const std::string wpm_model = HelloWordPieceModel().Serialized();
  front_end("upp_offline", 0, "use_offline_settings=true", "", "", "",
            "Hello, well-known world \xE3\x80\x82 - \xE3\x80\x9C <a href=u> http://a-b.test");
  // 0x10 sets bits 4-5 to 1, which picks Tamil; the component bits stay 0.
  front_end("upp_tamil", 0x10, "upp_todo=\"left:finalpunct:right\"", "", "", "",
            "\xE0\xAE\xAA\xE0\xAE\xA4\xE0\xAF\x8D \xE0\xAE\xA4\xE0\xAE\xAE\xE0\xAE\xBF"
            "\xE0\xAE\xB4\xE0\xAF\x8D\xE0\xAF\x8A.");
  // The explicit length keeps the zero byte in the marks; a plain C string would end there and
  // lose the third mark.
  front_end("upp_tokenized_text", 4, "upp_todo=\"left:finalpunct:right\"", "", "true",
            std::string("\x01\x00\x02", 3), "(m) a, (c)! b.");
  // 0x20 gives language index 2, UNKNOWN_LANGUAGE.
  front_end("upp_ethiopic", 0x20, "upp_todo=left:skip_post_normalization=false", "", "", "",
            "\xE1\x88\xB0\xE1\x8D\xA1\xE1\x88\x88\xE1\x8D\xA1\xE1\x8D\xA1 x\xE2\x80\x8By");
  front_end("upp2_spans", 1, "upp_todo=\"left:finalpunct:right\"", "", "",
            std::string("\x01\x00\x00\x02", 4), "(m) a, b. (c)!");
  front_end("upp2_bad_option", 1, "split_hyphenated_words=maybe", "", "", "", "a b");
  // This bad value travels in the per-call options, not in the spec, so it can matter only once
  // the component has been created.
  front_end("upp2_bad_call_option", 1, "upp_todo=left", "", "maybe", "", "a b");
  front_end("wpm_tokenize", 3, "mode=tokenize", wpm_model, "", std::string("\x00\x00\x01", 3),
            "hello world hexxo <m>");
  front_end("wpm_annotate", 3, "", wpm_model, "", "", "hello  world HELLO");
  // Component 2 has the same type as 3, but the fuzzer adds the model field to the spec only for
  // 3.
  front_end("wpm_bad_mode", 2, "mode=foo", "", "", "", "hello");
  // Any bytes can be written as Base32, so these reach the component as a well-formed option
  // holding an unusable model.
  front_end("wpm_bad_model", 3, "", "not a model", "", "", "hello");
}
