// Seed inputs of embedding_network_fuzzer, fel_parser_fuzzer,
// lite_strings_fuzzer, memory_image_fuzzer, term_frequency_map_fuzzer.
#include <string>

#include "nlp/pomar/components/common/mobile/embedding_network.pb.h"
#include "nlp/pomar/components/common/mobile/task_spec.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/translator_data/memory_image_writer.h"

namespace {

using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(ToolkitSeeds) {
  const std::string folder = "nlp/pomar/components/common/mobile";
  // The words go in as an encoded field and the text follows bare, because the fuzzer reads one
  // field and takes the rest as the text.
  auto fel = [&folder](const std::string& name, const std::string& words, const std::string& text) {
    Seed(folder, "fel_parser_fuzzer", name, EncodeField(words) + text);
  };
  fel("nested", "The cat sat", "offset(-1).capitalization offset(1).word-byte");
  fel("parameters", "Hello WORLD 42",
      "hashed-char-ngrams(size=4,include_terminators=true,id_dim=997):ngrams # comment\n"
      "offset(2) { capitalization word-byte }");
  // The parenthesis after offset is never closed.
  fel("bad", "x", "offset(1.capitalization");

  nlp_pomar::mobile::TaskSpec spec;
  auto* parameter = spec.add_parameter();
  parameter->set_name("id_dim");
  parameter->set_value("0x10");
  auto* input = spec.add_input();
  input->set_name("tag-map");
  // The path is the key under which the image stores the blob, so looking up the input tag-map
  // leads to the tags bytes.
  input->add_part()->set_file_path("tags");
  // An input without parts gets no path when the context is filled, and the inputs after it are
  // still handled.
  spec.add_input()->set_name("no-parts");
  Seed(folder, "memory_image_fuzzer", "model",
       tolva_testing::WriteInMemoryModelImage(spec, {{"tags", "2\nNN 5\nVB 3\n"}}));
  Seed(folder, "memory_image_fuzzer", "unaligned",
       tolva_testing::WriteInMemoryModelImage(spec, {{"tags", "1\nx 1\n"}, {"other", "y"}}, 1));

  auto terms = [&folder](const std::string& name, const std::string& text) {
    Seed(folder, "term_frequency_map_fuzzer", name, text);
  };
  // Two terms share the count 5, which the order allows since counts may stay equal, and one term
  // contains a space.
  terms("tags", "3\nNN 7\nnew york 5\nVB 5\n");
  // The count rises from 1 to 2, against the order that the fuzzer checks in a map that reads.
  terms("increasing", "2\na 1\nb 2\n");
  // The first line announces five terms but only one follows.
  terms("short", "5\na 1\n");

  auto lite = [&folder](const std::string& name, const std::string& text) {
    Seed(folder, "lite_strings_fuzzer", name, text);
  };
  lite("hex", " 0x1F ");
  lite("float", "-1.5e-3");
  lite("pointer", "7fffdeadbeef");
  lite("list", "a;;b, c");

  // Puts 1 where row and column are equal and 0 elsewhere, since such cells are cols + 1 apart:
  // with 4 rows and 3 columns, the indexes 0, 4 and 8 get 1 and the last row stays zero.
  auto floats = [](nlp_pomar::mobile::MatrixParams* m, int rows, int cols) {
    m->set_rows(rows);
    m->set_cols(cols);
    for (int i = 0; i < rows * cols; ++i) m->add_value(i % (cols + 1) == 0 ? 1.0f : 0.0f);
  };
  nlp_pomar::mobile::EmbeddingNetworkProto network;
  auto* embedding = network.add_embeddings();
  embedding->set_rows(4);
  embedding->set_cols(2);
  embedding->set_quant_type(1);
  // The explicit length is needed because the bytes include a zero, at which a plain literal would
  // end. Eight bytes cover the 4 by 2 matrix.
  embedding->set_quant_weights(std::string("\x80\x00\xFF\x81\x81\x81\x10\xF0", 8));
  embedding->set_col_scales(std::string("\x80\x3E\x80\x3E\x80\x3E\x80\x3E", 8));
  network.add_embedding_num_features(2);
  // The shapes chain: two features of 2 columns each make 4 inputs for the 4 hidden rows, and the
  // 3 hidden columns match the 3 bias values and the 3 softmax rows.
  floats(network.add_hidden(), 4, 3);
  floats(network.add_hidden_bias(), 3, 1);
  floats(network.mutable_softmax(), 3, 2);
  floats(network.mutable_softmax_bias(), 2, 1);
  // The fuzzer takes this byte modulo 4 as the feature count, so 2 gives two features.
  std::string features(1, '\x02');
  // The fuzzer shifts each value right by one, so the id is stored doubled: 3 becomes 6 and reads
  // back as 3. Seven zero bytes complete the eight and keep the top bit clear, which selects the
  // plain type.
  for (int id : {1, 3})
    features += std::string(1, static_cast<char>(id << 1)) + std::string(7, '\0');
  Seed(folder, "embedding_network_fuzzer", "uint8",
       EncodeField(network.SerializeAsString()) + features);
}
