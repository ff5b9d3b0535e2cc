// Writers of offline-dictionary files ("dictionary.bin", identifier "BD00")
// for tests. MakeBd00 builds a well-formed file from translation entries;
// WriteBd00 writes exactly the fields it is given, so tests can leave out or
// damage any of them.
//
//   Bd00File file = MakeBd00("en", "de", {{"house", "Haus", 1}}, {{"Haus", "house", 1}});
//   file.build_date = "2023-02-01";
//   dir.Write("dictionary.bin", WriteBd00(file));
//
//   file.x_to_y->count->pop_back();             // index vectors of different sizes
//   file.y_trie.reset();                        // no Y trie
#ifndef TESTING_BD00_WRITER_H_
#define TESTING_BD00_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace tolva_testing {

// One mapping; an absent member is not written.
struct Bd00Mapping {
  bool write_index = true;
  bool write_content = true;
  std::optional<std::vector<uint32_t>> start;
  std::optional<std::vector<uint8_t>> count;
  std::optional<std::vector<int32_t>> target_id;
  std::optional<std::vector<uint8_t>> part_of_speech;
};

// The root table; an absent member is not written. Tries are marisa-trie
// images.
struct Bd00File {
  std::optional<std::string> leading_text;
  std::optional<std::string> x_lang_code;
  std::optional<std::string> y_lang_code;
  std::optional<std::string> x_trie;
  std::optional<std::string> y_trie;
  std::optional<Bd00Mapping> x_to_y;
  std::optional<Bd00Mapping> y_to_x;
  std::optional<std::string> build_date;
  std::optional<std::string> trailing_text;
  // Four characters.
  std::string file_identifier = "BD00";
};

// One translation of a source phrase; entries of one phrase keep their
// order.
struct Bd00Entry {
  std::string source;
  std::string target;
  int part_of_speech;
};

// The marisa-trie image of `keys` (duplicates allowed).
std::string MarisaTrieImage(const std::vector<std::string>& keys);
// The key id marisa gave `key` in `image`, or -1.
int MarisaKeyId(const std::string& image, absl::string_view key);

// Tries of every phrase of both directions (X: x_to_y sources and y_to_x
// targets; Y the others) and both mappings.
Bd00File MakeBd00(absl::string_view x_lang_code, absl::string_view y_lang_code,
                  const std::vector<Bd00Entry>& x_to_y, const std::vector<Bd00Entry>& y_to_x);

// The flat buffer of `file`; the trie vectors are 8-byte aligned as marisa
// likes them.
std::string WriteBd00(const Bd00File& file);

}  // namespace tolva_testing

#endif  // TESTING_BD00_WRITER_H_
