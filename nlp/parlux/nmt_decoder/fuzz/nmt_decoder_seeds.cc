// Seed inputs of nmt_batch_decoder_fuzzer, nmt_graph_decoder_fuzzer,
// vocab_fuzzer.
#include <string>

#include "nlp/parlux/decoder_options.pb.h"
#include "nlp/parlux/nmt_decoder/nmt_decoder_options.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/translator_data/nmt_graph_writer.h"

namespace {

using tolva_fuzz::DeterministicBytes;
using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(NmtDecoderSeeds) {
  auto graph = [](const std::string& name, int n, int vs, int vt, const std::string& blob) {
    Seed("nlp/parlux/nmt_decoder", "nmt_graph_decoder_fuzzer", name,
         std::string{static_cast<char>(n), static_cast<char>(vs), static_cast<char>(vt)} + blob);
  };
  const std::string small =
      tolva_testing::MakeNmtGraph(tolva_testing::RandomNmtGraphFloats(2, 3, 5, 1));
  graph("small", 2, 3, 5, small);
  graph("wider", 3, 4, 6,
        tolva_testing::MakeNmtGraph(tolva_testing::RandomNmtGraphFloats(3, 4, 6, 2)));
  graph("trailing_byte", 2, 3, 5, small + '\0');

  const std::string vocab = tolva_testing::MakeNmtVocab({"a", "b", "c", "d", "e", "f", "g"});
  auto decoder = [&](const std::string& name, float length_factor, int max_batch_size,
                     const std::string& trg_vocab, const std::string& blob) {
    nlp::NMTDecoderOptions options;
    options.set_src_lang(1);
    options.set_num_lstms(2);
    options.set_num_nodes(2);
    options.set_src_vocab_size(10);
    options.set_trg_vocab_size(10);
    options.set_max_length_factor(length_factor);
    options.set_num_buckets(3);
    options.set_min_length(2);
    options.set_log_length_factor(0.7f);
    options.set_max_batch_size(max_batch_size);
    Seed("nlp/parlux/nmt_decoder", "nmt_batch_decoder_fuzzer", name,
         EncodeField(DeterministicBytes(options)) + EncodeField(vocab) + EncodeField(trg_vocab) +
             blob);
  };
  const std::string blob =
      tolva_testing::MakeNmtGraph(tolva_testing::RandomNmtGraphFloats(2, 10, 10, 3));
  decoder("shared_vocab", 1.5f, 2, "", blob);
  decoder("two_vocabs", 0.5f, 0, tolva_testing::MakeNmtVocab({"x", "y"}), blob);
}

TOLVA_FUZZ_SEEDS(VocabSeeds) {
  auto vocab = [](const std::string& name, const std::string& text) {
    Seed("nlp/parlux/nmt_decoder", "vocab_fuzzer", name, text);
  };
  vocab("priors", "<unk>\n<s>\n</s>\n\xE2\x96\x81he\t-1.5\nllo\nh_<unk>_o\n");
  vocab("blank_lines", "<unk>\r\n<s>\r\n\r\n</s>\r\na\r\na\r\n");
  vocab("no_unk", "<s>\n</s>\nx\n");
  // One entry a byte past the bound every vocabulary reader puts on entries.
  vocab("entry_past_the_bound", "<unk>\n<s>\n</s>\n" + std::string(1025, 'a') + "\n");
  // Entries that are no text: one byte made invalid UTF-8, one made NUL.
  vocab("entry_not_utf8", "<unk>\n<s>\n</s>\n\xE2\x16\x81Korea\n");
  vocab("entry_with_nul", std::string("<unk>\n<s>\n</s>\n\0\x96\x81Korea\n", 24));
}
