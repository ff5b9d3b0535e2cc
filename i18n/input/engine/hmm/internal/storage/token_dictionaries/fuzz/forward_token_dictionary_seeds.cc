// Seed inputs of the forward token dictionary fuzz target: bodies with
// valued and value-less keys, scores, prefix scores, each string encoding
// and an encoded trie.
#include <string>

#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/forward_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token_encodings/unicode_block_encoding.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/input_method_dictionaries/forward_token_dictionary_writer.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

// Writes four kinds of body under the fuzz target's name. The first spec is changed step by step
// and reused, so the order of the statements decides what goes into each seed.
TOLVA_FUZZ_SEEDS(ForwardTokenDictionarySeeds) {
  namespace hmm = i18n_input::engine::hmm;
  using Meta = hmm::proto::ForwardTokenDictionaryMetaData;
  using tolva_testing::PositionRange;
  const std::string folder = TOLVA_SEED_FOLDER;
  auto id = [](uint32_t index) { return hmm::token_utils::WithCategory(index, 2); };

  tolva_testing::ForwardTokenSpec spec;
  spec.meta.set_category(2);
  spec.meta.set_has_token_scores(true);
  spec.meta.set_distinguish_full_match(true);
  spec.meta.set_empty_token_key("%");
  spec.meta.set_expandable_key("?");
  spec.meta.add_expanded_keys("a");
  spec.meta.set_case_sensitive(false);
  // The ranges split the five rows: 0 and 1 for "a", 2 and 3 for "ab", 4 for "%". Row 1 has the
  // source "ab" under the key "a" and row 3 has "abc" under "ab", so both keys lead to a full and
  // a prefix match.
  spec.keys = {{"a", PositionRange(0, 2)}, {"ab", PositionRange(2, 4)}, {"%", PositionRange(4, 5)}};
  spec.tokens = {{id(1), "a", 10}, {id(2), "ab", 40}, {id(3), "ab", 5}, {id(4), "abc", 90},
                 {id(5), "%"}};
  spec.prefix_scores = "\x01\x20\x40\x80\xFF";
  for (const auto& [name, encoding] :
       {std::make_pair("varint", Meta::VARINT), std::make_pair("utf8", Meta::UTF8)}) {
    spec.meta.set_encoding_type(encoding);
    // 0x02 is also the code of the token id(2), so the utf8 seed contains a token whose code is
    // the replaced byte.
    spec.meta.set_replaced_byte(encoding == Meta::UTF8 ? 0x02 : -1);
    tolva_fuzz::Seed(folder, "forward_token_dictionary_fuzzer", name,
                     tolva_testing::PersistedBytes(*tolva_testing::BuildForwardTokenDictionary(spec)));
  }
  auto* custom = new hmm::UnicodeBlockEncoding();
  custom->SetLanguage(hmm::proto::BENGALI);
  spec.meta.set_encoding_type(Meta::CUSTOM);
  // Set after the loop, since the varint and utf8 bodies are built without a custom encoding.
  // Keys, tokens and scores carry over.
  spec.encoding = custom;
  tolva_fuzz::Seed(folder, "forward_token_dictionary_fuzzer", "custom",
                   tolva_testing::PersistedBytes(*tolva_testing::BuildForwardTokenDictionary(spec)));

  tolva_testing::ForwardTokenSpec bare;
  // Without values the node ids select the rows, which is why the ranges are all 0.
  bare.values = false;
  bare.keys = {{"x", 0}, {"xy", 0}, {"z", 0}};
  bare.tokens = {{id(7), "x"}, {id(8), "xy"}, {id(9), "z"}};
  tolva_fuzz::Seed(folder, "forward_token_dictionary_fuzzer", "node_ids",
                   tolva_testing::PersistedBytes(*tolva_testing::BuildForwardTokenDictionary(bare)));

  tolva_testing::ForwardTokenSpec encoded;
  encoded.meta.set_language(hmm::proto::BENGALI);
  encoded.meta.set_encoded_token_trie(true);
  // The keys are given directly as encoded bytes. The first is a prefix of the second, so a walk
  // passes one token on its way to the other.
  encoded.keys = {{"\x95", PositionRange(0, 1)}, {"\x95\x96\x97", PositionRange(1, 2)}};
  encoded.tokens = {{id(1), "\x95"}, {id(2), "\x95\x96\x97"}};
  // The explicit length keeps the leading zero byte and the four after it.
  encoded.prefix_scores = std::string("\x00\x10\x20\x30\x40", 5);
  tolva_fuzz::Seed(folder, "forward_token_dictionary_fuzzer", "encoded_trie",
                   tolva_testing::PersistedBytes(*tolva_testing::BuildForwardTokenDictionary(encoded)));
}
