// Seed inputs of reordering_features_fuzzer.
#include <string>
#include <utility>
#include <vector>

#include "nlp/pomar/components/common/mobile/task_spec.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/translator_data/memory_image_writer.h"

namespace {

using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

// The Seed call takes a FEL text, a words text and an actions text as encoded fields, and leaves
// the model image as the unframed tail, so nothing may be appended after the image.
TOLVA_FUZZ_SEEDS(ReorderingSeeds) {
  // Builds a model image from a spec that holds just the parts asked for: an empty argument leaves
  // its input or parameter out altogether, so image("", "") is the image of a spec with neither.
  auto image = [](const std::string& tags, const std::string& dimension) {
    nlp_pomar::mobile::TaskSpec spec;
    std::vector<std::pair<std::string, std::string>> files;
    if (!tags.empty()) {
      auto* input = spec.add_input();
      input->set_name("tag-map");
      input->add_part()->set_file_path("reordering/tag-map");
      files.emplace_back("reordering/tag-map", tags);
    }
    if (!dimension.empty()) {
      auto* parameter = spec.add_parameter();
      parameter->set_name("hashed_word_dimension");
      parameter->set_value(dimension);
    }
    return tolva_testing::WriteInMemoryModelImage(spec, files);
  };
  auto seed = [](const std::string& name, const std::string& fel, const std::string& words,
                 const std::string& actions, const std::string& bytes) {
    Seed("nlp/pomar/components/reordering/sort/mobile", "reordering_features_fuzzer", name,
         EncodeField(fel) + EncodeField(words) + EncodeField(actions) + bytes);
  };
  // The first line gives the number of tag lines that follow. DT is not among them, so "the/DT" in
  // the seed below carries a tag outside the map.
  const std::string tags = "3\nNN 10\nVB 7\nJJ 7\n";
  // The action bytes start with a zero byte, so the string needs its explicit length: built from
  // the literal alone it would come out empty.
  seed("tags_and_hashes",
       "input.no-morvane-tag input(1).no-morvane-tag stack.hashed-word "
       "stack(1).token.word-byte",
       "the/DT house/NN is/VB red/JJ", std::string("\0\0\1\0\2\2\2", 7), image(tags, "1000"));
  seed("sort_features",
       "sort-input.token.word-byte sort-input(1).token.word-byte "
       "stack.span-rightmost.token.word-byte stack.follows.token.word-byte "
       "stack.precedes.token.word-byte input(-3).span-rightmost.token.word-byte "
       "stack.has-swapped-while-sorting",
       "a b c d", std::string("\0\0\1\0\2\0\2\2", 8), image("", ""));
  seed("offsets", "input(2).offset(-1).token.word-byte stack.offset(1).hashed-word",
       "x y z", "", image("", "7"));
  // The counts rise from 1 to 5 here, while those of the tag map above run downwards, 10, 7, 7.
  seed("bad_tag_map", "input.no-morvane-tag", "a/NN", "", image("2\nNN 1\nVB 5\n", ""));
  // The text "0" is not empty, so the parameter is written with that value instead of being left
  // out.
  seed("bad_dimension", "input.hashed-word", "a", "", image("", "0"));
}
