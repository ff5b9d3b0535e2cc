// Seed inputs of extended_preprocessor_fuzzer, language_names_fuzzer,
// preproc_c2c_fuzzer, preproc_front_ends_fuzzer,
// thai_sentence_breaker_fuzzer.
#include <cstdint>
#include <string>

#include "absl/strings/str_cat.h"
#include "compat/sentencepiece/fuzz/hand_made_spm_model.h"
#include "nlp/word_piece/word_piece_model_testing.h"
#include "sentencepiece_model.pb.h"
#include "strings/encodings.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::EncodeField;
using tolva_fuzz::HandMadeSpmModel;
using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(PreprocChainSeeds) {
  auto names = [](const std::string& name, const std::string& text) {
    Seed("nlp/preproc/internal", "language_names_fuzzer", name, text);
  };
  names("codes", "en-fr");
  names("names", "Chinese (Taiwan)-Filipino");
  names("underscore", "pt_BR");
  names("three", "de-en-fr");

  // A chain of one SentencePiece component whose model travels in the spec.
  using Piece = sentencepiece::ModelProto::SentencePiece;
  sentencepiece::ModelProto model =
      HandMadeSpmModel(sentencepiece::TrainerSpec::UNIGRAM, {{"\xE2\x96\x81", -1, Piece::NORMAL},
                                                             {"a", -2, Piece::NORMAL},
                                                             {"b", -2, Piece::NORMAL},
                                                             {"\xE2\x96\x81"
                                                              "ab",
                                                              -1, Piece::NORMAL}});
  model.mutable_normalizer_spec()->set_add_dummy_prefix(true);
  std::string base32;
  TOLVAx_strings::Base32Escape(model.SerializeAsString(), &base32);
  auto chain = [](const std::string& name, const std::string& spec, const std::string& todo,
                  const std::string& options, const std::string& text) {
    Seed("nlp/preproc/internal", "extended_preprocessor_fuzzer", name,
         EncodeField(spec) + EncodeField(todo) + EncodeField(options) + text);
  };
  const std::string spm =
      absl::StrCat("PreprocSentencePieceModel/spm:mode=tokenize:serialized_model=#BINDATA#",
                   base32.size(), ":", base32);
  chain("tokenize", spm, "spm", "budget=64", "ab ba\tab\nb a");
  chain("annotate",
        absl::StrCat("PreprocSentencePieceModel/tok:mode=annotate:serialized_model=#BINDATA#",
                     base32.size(), ":", base32),
        "tok", "hopwell_offset=2:x=", "aab bba");
  chain("unknown_component", "PreprocNothing/n:x=1", "n", "", "text");
  chain("components",
        "PreprocLowercaser/lc:activate_languages=,PreprocAddPeriod/add_period30:mode=annotate,"
        "PreprocB2A/b2a," + spm,
        "lc:b2a:add_period30:spm", "", "The Colour of HONOUR\nsecond line");
  chain("bad_model", "PreprocSentencePieceModel/spm:serialized_model=MFRGG===", "spm", "", "ab");
  // The sub-sentence splitter, whose options become a language-pair
  // configuration of their own: a chain in its options, a serialized
  // model, placeholders bound by its map, or the running todo.
  chain("subsplit",
        "PreprocSubSentenceSplitter/split:max_length=3:epp_components=\"PreprocLowercaser/lc\""
        ":todo=lc," + spm,
        "split:spm", "", "Aaa bbb ab ba ab b a");
  chain("subsplit_serialized",
        "PreprocSubSentenceSplitter/split:max_length=2:serialized_spm_model=" + base32, "split", "",
        "ab ab ab ba");
  chain("subsplit_variables",
        "PreprocSubSentenceSplitter/split:max_length=4:mirrel_map=lang=de,x=y"
        ":epp_components=\"PreprocLowercaser/lc:activate_languages=${lang}\":todo=lc",
        "split", "", "Aaa Bbb Ccc Ddd Eee");
  chain("subsplit_from_todo", "PreprocSubSentenceSplitter/split:max_length=3," + spm,
        "split:spm", "preproc_todo=split:spm", "ab ba ab ba abab");
}

TOLVA_FUZZ_SEEDS(PreprocFrontEndSeeds) {
  // The tokenizing front ends and the WordPiece component: a switch byte
  // (component, tokenized input, language), options, model bytes, the
  // per-call option, token marks (1 meta, 2 context), text.
  auto front_end = [](const std::string& name, uint8_t switches, const std::string& options,
                      const std::string& model, const std::string& apply,
                      const std::string& marks, const std::string& text) {
    Seed("nlp/preproc/internal", "preproc_front_ends_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(options) + EncodeField(model) +
             EncodeField(apply) + EncodeField(marks) + text);
  };
  const std::string wpm_model = HelloWordPieceModel().Serialized();
  front_end("upp_offline", 0, "use_offline_settings=true", "", "", "",
            "Hello, well-known world \xE3\x80\x82 - \xE3\x80\x9C <a href=u> http://a-b.test");
  front_end("upp_tamil", 0x10, "upp_todo=\"left:finalpunct:right\"", "", "", "",
            "\xE0\xAE\xAA\xE0\xAE\xA4\xE0\xAF\x8D \xE0\xAE\xA4\xE0\xAE\xAE\xE0\xAE\xBF"
            "\xE0\xAE\xB4\xE0\xAF\x8D\xE0\xAF\x8A.");
  front_end("upp_tokenized_text", 4, "upp_todo=\"left:finalpunct:right\"", "", "true",
            std::string("\x01\x00\x02", 3), "(m) a, (c)! b.");
  front_end("upp_ethiopic", 0x20, "upp_todo=left:skip_post_normalization=false", "", "", "",
            "\xE1\x88\xB0\xE1\x8D\xA1\xE1\x88\x88\xE1\x8D\xA1\xE1\x8D\xA1 x\xE2\x80\x8By");
  front_end("upp2_spans", 1, "upp_todo=\"left:finalpunct:right\"", "", "",
            std::string("\x01\x00\x00\x02", 4), "(m) a, b. (c)!");
  front_end("upp2_bad_option", 1, "split_hyphenated_words=maybe", "", "", "", "a b");
  front_end("upp2_bad_call_option", 1, "upp_todo=left", "", "maybe", "", "a b");
  front_end("wpm_tokenize", 3, "mode=tokenize", wpm_model, "", std::string("\x00\x00\x01", 3),
            "hello world hexxo <m>");
  front_end("wpm_annotate", 3, "", wpm_model, "", "", "hello  world HELLO");
  front_end("wpm_bad_mode", 2, "mode=foo", "", "", "", "hello");
  front_end("wpm_bad_model", 3, "", "not a model", "", "", "hello");
}

TOLVA_FUZZ_SEEDS(PreprocC2CSeeds) {
  auto c2c = [](const std::string& name, const std::string& options, uint8_t language,
                uint8_t direction, const std::string& text) {
    Seed("nlp/preproc/internal", "preproc_c2c_fuzzer", name,
         EncodeField(options) + std::string(1, static_cast<char>(language)) +
             std::string(1, static_cast<char>(direction)) + text);
  };
  c2c("sc2tc", "direction=SC2TC", 16, 1, "\u5934\u53D1 \u5E72\u51C0 hello");
  c2c("tc2sc_languages", "activate_languages=zh-TW,ja:direction=TC2SC", 69, 2,
      "\u982D\u9AEE \u8A08\u756B\xE5\xA4");
  c2c("lower_case", "direction=sc2tc", 16, 0, "\u5934");
  c2c("no_direction", "activate_languages=zh", 16, 3, "x");
}

TOLVA_FUZZ_SEEDS(ThaiBreakerSeeds) {
  auto thai = [](const std::string& name, uint8_t switches, const std::string& text) {
    Seed("nlp/preproc/internal", "thai_sentence_breaker_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + text);
  };
  const std::string hello =
      "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5";
  const std::string long_thai =
      "\xE0\xB8\x9C\xE0\xB8\xA1\xE0\xB8\x8A\xE0\xB8\xB7\xE0\xB9\x88\xE0\xB8\xAD\xE0\xB8\xAA"
      "\xE0\xB8\xA1\xE0\xB8\x8A\xE0\xB8\xB2\xE0\xB8\xA2\xE0\xB9\x83\xE0\xB8\x88\xE0\xB8\x94"
      "\xE0\xB8\xB5\xE0\xB8\xA1\xE0\xB8\xB2\xE0\xB8\x81";
  thai("noneshort", 4, hello + "\t" + long_thai + " .\t" + long_thai + "\t( x )");
  thai("after25ng", 5, long_thai + "\t" + hello + " ,\t(" + hello + ")\t" + long_thai);
  thai("add_periods", 6, hello + "\t" + long_thai + "\t\t" + long_thai + " ?");
  thai("lao_khmer_burmese", 7,
       "\xE0\xBA\xAA\xE0\xBA\xB0\xE0\xBA\x9A\xE0\xBA\xB2\xE0\xBA\x8D\xE0\xBA\x94\xE0\xBA\xB5\t"
       "\xE1\x9E\x87\xE1\x9F\x86\xE1\x9E\x9A\xE1\x9E\xB6\xE1\x9E\x94\t"
       "\xE1\x80\x99\xE1\x80\x84\xE1\x80\xBA\xE1\x80\xB9\xE1\x80\x82\xE1\x80\x9C\xE1\x80\xAC");
  thai("latin_only", 6, "hello world\tsecond piece .\tthird");
}
