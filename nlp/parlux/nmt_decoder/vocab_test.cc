#include "nlp/parlux/nmt_decoder/vocab.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace kestrin_nmt {
namespace {

using ::testing::ElementsAre;

constexpr char kBow[] = "\xE2\x96\x81";  // U+2581

std::unique_ptr<Vocab> VocabOf(const std::string& text) {
  absl::StatusOr<std::unique_ptr<Vocab>> vocab = Vocab::Create(text.data(), text.size());
  EXPECT_TRUE(vocab.ok()) << vocab.status();
  return vocab.ok() ? std::move(*vocab) : nullptr;
}

TEST(VocabTest, IdsCountNonEmptyLinesInAnyLineEndingsAndSpacing) {
  const std::string a = std::string(kBow) + "a";
  for (const std::string& text : {
           "<unk>\n<s>\n</s>\n" + a + "\nb\n",
           "<unk>\n<s>\n\n</s>\n" + a + "\n\nb",  // blank lines take no id
           "<unk>\r\n<s>\r\n</s>\r\n" + a + "\r\nb\r\n",
           "  <unk>\t\n<s> \n</s>\t0.5\n" + a + "\t-1.25\nb\t\t\n",
       }) {
    SCOPED_TRACE(text);
    std::unique_ptr<Vocab> vocab = VocabOf(text);
    ASSERT_NE(vocab, nullptr);
    EXPECT_EQ(vocab->size(), 5);
    // Counted without a vocabulary built, the same words.
    EXPECT_EQ(Vocab::CountWords(text), vocab->size());
    EXPECT_EQ(vocab->unk_id(), 0);
    EXPECT_EQ(vocab->bos_id(), 1);
    EXPECT_EQ(vocab->eos_id(), 2);
    EXPECT_THAT(vocab->WordsToIds({"<unk>", "<s>", "</s>", a, "b"}), ElementsAre(0, 1, 2, 3, 4));
    for (int id = 0; id < 5; ++id) {
      EXPECT_EQ(vocab->WordsToIds({vocab->IdToWord(id)}), std::vector<int32_t>{id});
    }
  }
  std::unique_ptr<Vocab> with_priors = VocabOf("<unk>\n<s>\n</s>\t0.5\nx\t-1.25\ny\n");
  ASSERT_NE(with_priors, nullptr);
  EXPECT_EQ(with_priors->Prior(2), 0.5f);
  EXPECT_EQ(with_priors->Prior(3), -1.25f);
  EXPECT_EQ(with_priors->Prior(4), 0.0f);
  EXPECT_EQ(with_priors->Prior(5), 0.0f);
}

TEST(VocabTest, UnknownWordsMapToTheirKeyOrToUnk) {
  // A line of spaces is the empty word; a word seen twice keeps its first id.
  std::unique_ptr<Vocab> vocab =
      VocabOf("<unk>\n<s>\n</s>\nhello\nh_<unk>_o\nx_<unk>_x\nhello\n   \n");
  ASSERT_NE(vocab, nullptr);
  EXPECT_EQ(Vocab::ConvertToUnk("hello"), "h_<unk>_o");
  EXPECT_EQ(Vocab::ConvertToUnk("x"), "x_<unk>_x");
  EXPECT_THAT(vocab->WordsToIds({"hello", "halo", "x", "yes", "<unk>", "", "h_<unk>_o"}),
              ElementsAre(3, 4, 5, 0, 0, 7, 4));
  // Without the empty word, an empty piece is unknown and has no key.
  std::unique_ptr<Vocab> no_empty = VocabOf("<unk>\n<s>\n</s>\n");
  ASSERT_NE(no_empty, nullptr);
  EXPECT_THAT(no_empty->WordsToIds({"", "q"}), ElementsAre(0, 0));
  // "<unk>" itself is a word of the vocabulary, never taken for the key of
  // an unknown word that looks like it.
  std::unique_ptr<Vocab> unk_key = VocabOf("<unk>\n<s>\n</s>\n<_<unk>_>\n");
  ASSERT_NE(unk_key, nullptr);
  EXPECT_THAT(unk_key->WordsToIds({"<unk>", "<q>"}), ElementsAre(0, 3));
  EXPECT_EQ(vocab->IdToWord(6), "hello");
  EXPECT_EQ(vocab->IdToWord(7), "");
  EXPECT_EQ(vocab->size(), 8);
  EXPECT_TRUE(vocab->IsUnkId(0));
  EXPECT_TRUE(vocab->IsUnkId(4));
  EXPECT_TRUE(vocab->IsUnkId(5));
  EXPECT_FALSE(vocab->IsUnkId(3));
  EXPECT_EQ(vocab->IdToWord(-1), "");
  EXPECT_EQ(vocab->IdToWord(8), "");
}

TEST(VocabTest, MalformedVocabulariesAreRefusedNamingTheCondition) {
  struct Case {
    std::string text;
    std::string message;
  };
  // 50,000 lines of 1,000 bytes: no line is too long, the whole is.
  std::string lines = "<unk>\n<s>\n</s>\n";
  for (int i = 0; i < 50'000; ++i) lines += std::string(999, 'w') + "\n";
  const Case cases[] = {
      {"", "Invalid vocabulary: -1 != unk_id_"},
      {"<s>\n</s>\n", "Invalid vocabulary: -1 != unk_id_"},
      {"<unk>\n</s>\n", "Invalid vocabulary: -1 != bos_id_"},
      {"<unk>\n<s>\n", "Invalid vocabulary: -1 != eos_id_"},
      {"<unk>\n<s>\n</s>\n<s>\n", "Invalid vocabulary, line 4: -1 == bos_id_"},
      {"<unk>\n<s>\n</s>\n</s>\n", "Invalid vocabulary, line 4: -1 == eos_id_"},
      {"<unk>\n<s>\n</s>\n\n<unk>\t2\n", "Invalid vocabulary, line 5: -1 == unk_id_"},
      {"<unk>\n<s>\n</s>\nword\tlikely\n",
       "Invalid vocabulary, line 4: strings::safe_strtof(item.second, &prior)"},
      {"<unk>\n<s>\n</s>\nword\t1.5\t2\n",
       "Invalid vocabulary, line 4: strings::safe_strtof(item.second, &prior)"},
      // An entry longer than any sentence is refused before its prior is read.
      {"<unk>\n<s>\n\n" + std::string(1025, 'a') + "\n</s>\n",
       "Invalid vocabulary, line 4: Entry 4 of the vocabulary is 1025 bytes long, more than the "
       "1024 bytes of any piece a model takes"},
      {"<unk>\n<s>\n</s>\n" + std::string(1 << 20, 'w') + "\t0.5\n",
       "Invalid vocabulary, line 4: Entry 4 of the vocabulary is 1048580 bytes long, more than "
       "the 1024 bytes of any piece a model takes"},
      // Entries that are not text.
      {"<unk>\n<s>\n</s>\nHe\xECllo\n",
       "Invalid vocabulary, line 4: Entry 4 of the vocabulary is not valid UTF-8 at byte 2"},
      {std::string("<unk>\n<s>\n</s>\nab\0c\t0.5\n", 24),
       "Invalid vocabulary, line 4: Entry 4 of the vocabulary holds a NUL at byte 2"},
      // A vocabulary larger than any a model takes, judged before a line.
      {lines,
       "Invalid vocabulary: The vocabulary is 50000015 bytes, more than the 4194304 bytes of "
       "any vocabulary a model takes"},
      {"<unk>\n<s>\n</s>\n" + std::string((4 << 20) - 14, '\n'),
       "Invalid vocabulary: The vocabulary is 4194305 bytes, more than the 4194304 bytes of "
       "any vocabulary a model takes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    absl::StatusOr<std::unique_ptr<Vocab>> vocab = Vocab::Create(c.text.data(), c.text.size());
    EXPECT_EQ(vocab.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(vocab.status().message(), c.message);
  }
  EXPECT_FALSE(Vocab::Create(nullptr, 0).ok());
  // The longest entry that is taken.
  const std::string longest = "<unk>\n<s>\n</s>\n" + std::string(1024, 'a') + "\n";
  EXPECT_TRUE(Vocab::Create(longest.data(), longest.size()).ok());
  // The largest vocabulary that is taken.
  const std::string largest = "<unk>\n<s>\n</s>\n" + std::string((4 << 20) - 15, '\n');
  EXPECT_TRUE(Vocab::Create(largest.data(), largest.size()).ok());
}

}  // namespace
}  // namespace kestrin_nmt
