// Seed inputs of extended_preprocessor_fuzzer.
#include <string>

#include "absl/strings/str_cat.h"
#include "compat/sentencepiece/fuzz/hand_made_spm_model.h"
#include "sentencepiece_model.pb.h"
#include "strings/encoding/encodings.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::EncodeField;
using tolva_fuzz::HandMadeSpmModel;
using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(PreprocChainSeeds) {
  // A chain of one SentencePiece component whose model travels in the spec.
  using Piece = sentencepiece::ModelProto::SentencePiece;
  // The marker and "ab" are separate literals because a hex escape takes every hex digit that
  // follows it; in one literal, the last escape would swallow the "a" and "b".
  sentencepiece::ModelProto model =
      HandMadeSpmModel(sentencepiece::TrainerSpec::UNIGRAM, {{"\xE2\x96\x81", -1, Piece::NORMAL},
                                                             {"a", -2, Piece::NORMAL},
                                                             {"b", -2, Piece::NORMAL},
                                                             {"\xE2\x96\x81"
                                                              "ab",
                                                              -1, Piece::NORMAL}});
  // The dummy prefix puts a space mark before the text, so a leading "ab" can match the marked
  // "ab" piece and not just the single letters.
  model.mutable_normalizer_spec()->set_add_dummy_prefix(true);
  std::string base32;
  // Base32 uses neither ':' nor ',', which separate options and components in the spec, so the raw
  // model bytes cannot break the spec apart.
  TOLVAx_strings::Base32Escape(model.SerializeAsString(), &base32);
  auto chain = [](const std::string& name, const std::string& spec, const std::string& todo,
                  const std::string& options, const std::string& text) {
    Seed("nlp/preproc/pipeline", "extended_preprocessor_fuzzer", name,
         EncodeField(spec) + EncodeField(todo) + EncodeField(options) + text);
  };
  // The number after #BINDATA# is the length of the base32 text that follows the colon, not the
  // size of the serialized model.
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
  // Here the base32 text follows the equals sign directly, without the #BINDATA# length header
  // used in the chains above.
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
