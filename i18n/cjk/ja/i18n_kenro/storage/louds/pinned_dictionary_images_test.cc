// Dictionary images written before the tries and arrays read through the
// shared rank/select index: the committed seeds of the dictionary fuzz
// target, loaded as they are, still answer with the tokens they were
// written from.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "gtest/gtest.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/system_dictionary_codec.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/dictionary.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/reverse_dictionary_codec.h"
#include "testing/fuzz/fuzz_support.h"

namespace i18n_kenro {
namespace storage {
namespace louds {
namespace {

// key, value, cost, lid, rid.
using PinnedToken = std::tuple<std::string, std::string, int, int, int>;

// Gathers the tokens of one lookup as plain tuples. It copies the key, which arrives as a view,
// and returns LOOKUP_CONTINUE so that the lookup goes on to later tokens.
class KenroPinnedCollect : public tokenizer::Dictionary::Callback {
 public:
  ResultType OnToken(absl::string_view key, const dictionary::Token& token) override {
    tokens.emplace_back(std::string(key), token.value, token.cost, token.lid, token.rid);
    return LOOKUP_CONTINUE;
  }
  std::vector<PinnedToken> tokens;
};

// Finds the corpus relative to this source file's path at compile time, so the source tree must be
// reachable there when the test runs. A file that cannot be opened gives an empty string, which
// the caller rejects.
std::string KenroPinnedReadSeed(const std::string& name) {
  const std::filesystem::path corpus = std::filesystem::path(__FILE__).parent_path() /
                                       "../../tokenizer/fuzz/corpus/kenro_dictionary_fuzzer";
  std::ifstream in(corpus / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PinnedDictionaryImagesTest, SeedsWrittenBeforeTheSharedIndexAnswerTheirTokens) {
  const dictionary::SystemDictionaryCodec system;
  const dictionary::InternalSystemDictionaryCodec internal;
  const tokenizer::ReverseDictionaryCodec reverse;
  // The order matters: a seed's first byte, modulo 3, is an index into this array.
  const dictionary::SystemDictionaryCodecInterface* codecs[] = {&system, &internal, &reverse};
  // The tokens each seed was written from, by key.
  const std::map<std::string, std::vector<PinnedToken>> readings = {
      {"\u304D", {{"\u304D", "\u6728", 3000, 10, 10}, {"\u304D", "\u6c17", 3500, 10, 10}}},
      {"\u304D\u3087\u3046",
       {{"\u304D\u3087\u3046", "\u4eca\u65e5", 2000, 12, 34},
        {"\u304D\u3087\u3046", "\u304D\u3087\u3046", 4000, 12, 34}}},
      {"\u304B\u306A",
       {{"\u304B\u306A", "\u30AB\u30CA", 5000, 7, 8},
        {"\u304B\u306A", "\u30AB\u30CA", 5100, 10, 10},
        {"\u304B\u306A", "\U0001F600", 32767, 4095, 4095}}},
  };
  // The reverse codec reads an accent number as "_<n>" after the value.
  const std::map<std::string, std::vector<PinnedToken>> surfaces = {
      {"\u7BB8",
       {{"\u7BB8", "\u306F\u3057_2", 100, 1, 1}, {"\u7BB8", "\u306F\u3057", 120, 1, 1}}},
      {"\u65E5\u672C", {{"\u65E5\u672C", "\u306B\u307B\u3093_0", 900, 5, 9}}},
  };
  // Pairs each seed with its expected tokens and with keys that must find nothing. Besides the
  // unrelated "x", the absent keys are beginnings of stored keys, or a stored key with one more
  // character, so an exact lookup that accepted a partial match would be caught.
  struct Case {
    const char* seed;
    const std::map<std::string, std::vector<PinnedToken>>* tokens;
    std::vector<std::string> absent;
  } cases[] = {
      {"seed_system", &readings, {"x", "\u304D\u3087", "\u304B"}},
      {"seed_internal", &readings, {"x", "\u304D\u3087", "\u304B"}},
      {"seed_reverse", &surfaces, {"\u65E5", "\u7BB8\u3092"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    const std::string bytes = KenroPinnedReadSeed(c.seed);
    ASSERT_FALSE(bytes.empty());
    tolva_fuzz::FuzzInput in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // The codec byte comes before the image field in the seed, so these two reads must stay in
    // this order.
    const auto* codec = codecs[in.Byte() % 3];
    const std::string image = in.Field();
    // Declared after `image`, so the bytes passed to Init by pointer are still there when the
    // dictionary is destroyed.
    tokenizer::Dictionary dictionary;
    ASSERT_TRUE(dictionary.Init(codec, image.data(), static_cast<int>(image.size())));
    std::vector<PinnedToken> all;
    for (const auto& [key, expected] : *c.tokens) {
      SCOPED_TRACE(key);
      KenroPinnedCollect exact;
      dictionary.LookupExact(key, &exact);
      std::vector<PinnedToken> want = expected;
      // Sorting both sides leaves the order of tokens free, while a missing, extra or repeated
      // token still fails.
      std::sort(want.begin(), want.end());
      std::sort(exact.tokens.begin(), exact.tokens.end());
      EXPECT_EQ(exact.tokens, want);
      all.insert(all.end(), expected.begin(), expected.end());
    }
    for (const std::string& key : c.absent) {
      KenroPinnedCollect exact;
      dictionary.LookupExact(key, &exact);
      EXPECT_TRUE(exact.tokens.empty()) << key;
    }
    // A text that starts with every key of one chain: each key's tokens once.
    const std::string& longest = c.tokens->rbegin()->first;
    // The map is ordered by bytes, so its last key is the one used here. For the readings that is
    // the three-character key, whose first character is a key as well, so four tokens are
    // expected. For the surfaces it is the single-character key, with two.
    KenroPinnedCollect prefix;
    dictionary.LookupPrefix(absl::StrCat(longest, "\u306F"), &prefix);
    std::vector<PinnedToken> want;
    for (const PinnedToken& token : all) {
      // substr stops at the end of `longest`, so a longer key compares unequal and is left out.
      if (absl::string_view(longest).substr(0, std::get<0>(token).size()) == std::get<0>(token)) {
        want.push_back(token);
      }
    }
    std::sort(want.begin(), want.end());
    std::sort(prefix.tokens.begin(), prefix.tokens.end());
    EXPECT_EQ(prefix.tokens, want);
  }
}

}  // namespace
}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro
