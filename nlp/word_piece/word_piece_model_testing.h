// WordPieceTestModel: builds small nlp.WordPieceModelPB messages for tests
// and benchmarks of the WordPiece model and preprocessor.
//
//   WordPieceTestModel m;
//   m.Unit("a", 1);                 // a basic unit and its symbol
//   m.Symbol(7, "ab");              // a symbol that only merges make
//   m.Merge(1, 2, 7);
//   model.LoadFromPbStr(m.Serialized());
//   model.LoadFromPbStr(HelloWordPieceModel().Serialized());   // a ready one
#ifndef NLP_WORD_PIECE_WORD_PIECE_MODEL_TESTING_H_
#define NLP_WORD_PIECE_WORD_PIECE_MODEL_TESTING_H_

#include <cstdint>
#include <string>

#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "nlp/word_piece/word_piece_model.pb.h"

class WordPieceTestModel {
 public:
  WordPieceTestModel() {
    pb_.set_model_i32(0);
    pb_.set_basic_separators("");
  }

  WordPieceTestModel& Unit(const std::string& text, int32_t id) {
    (*pb_.mutable_string2symbol())[text] = id;
    return Symbol(id, text);
  }
  WordPieceTestModel& Symbol(int32_t id, const std::string& text) {
    auto& symbol = (*pb_.mutable_symbolset())[id];
    symbol.set_str(text);
    symbol.set_i64(id);
    return *this;
  }
  WordPieceTestModel& Merge(int32_t left, int32_t right, int32_t merged) {
    auto* merge = pb_.add_symbolpairset();
    merge->mutable_i32i32_pair()->set_i32_1(left);
    merge->mutable_i32i32_pair()->set_i32_2(right);
    merge->set_i32(merged);
    return *this;
  }
  WordPieceTestModel& Exception(const std::string& word) {
    pb_.add_exceptions(word);
    return *this;
  }
  WordPieceTestModel& RegexException(const std::string& pattern) {
    pb_.add_regex_exceptions(pattern);
    return *this;
  }
  WordPieceTestModel& Separators(const std::string& separators) {
    pb_.set_basic_separators(separators);
    return *this;
  }

  nlp::WordPieceModelPB& pb() { return pb_; }
  // Map fields in a fixed order, so that the same model gives the same bytes
  // (seed files are written from it).
  std::string Serialized() const {
    std::string out;
    {
      google::protobuf::io::StringOutputStream stream(&out);
      google::protobuf::io::CodedOutputStream coded(&stream);
      coded.SetSerializationDeterministic(true);
      pb_.SerializeToCodedStream(&coded);
    }
    return out;
  }

 private:
  nlp::WordPieceModelPB pb_;
};

// A model of units for U+2581, U+2585 and h e l o w r d (ids 1 to 9);
// merges that spell "\u2581he", "llo" and "\u2581world"; the exceptions
// "HELLO" and "\u2581\u2585o".
inline WordPieceTestModel HelloWordPieceModel() {
  const std::string bow = "\xE2\x96\x81";  // U+2581
  const std::string unk = "\xE2\x96\x85";  // U+2585
  WordPieceTestModel m;
  m.Unit(bow, 1).Unit(unk, 2);
  int id = 3;
  for (const char* c : {"h", "e", "l", "o", "w", "r", "d"}) m.Unit(c, id++);
  m.Symbol(20, bow + "h").Merge(1, 3, 20).Symbol(21, bow + "he").Merge(20, 4, 21);
  m.Symbol(22, "ll").Merge(5, 5, 22).Symbol(23, "llo").Merge(22, 6, 23);
  m.Symbol(24, bow + "w").Merge(1, 7, 24).Symbol(25, bow + "wo").Merge(24, 6, 25);
  m.Symbol(26, bow + "wor").Merge(25, 8, 26);
  m.Symbol(27, bow + "worl").Merge(26, 5, 27);
  m.Symbol(28, bow + "world").Merge(27, 9, 28);
  m.Exception("HELLO").Exception(bow + unk + "o");
  return m;
}

#endif  // NLP_WORD_PIECE_WORD_PIECE_MODEL_TESTING_H_
