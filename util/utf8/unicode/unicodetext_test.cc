/*
 * Exercises the text class through its public calls, comparing raw bytes, decoded code points and
 * the ownership word in the debug string. Expected bytes show what was repaired, pointer
 * comparisons show whether a copy was made, and captured log messages show when a warning was
 * given. Later tests feed unchecked, malformed bytes to the iterators and search to confirm that
 * they stay within the text, and the last one expects misuse to abort.
 */
#include "util/utf8/unicode/unicodetext.h"

#include <string>
#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::HasSubstr;

std::string Bytes(const UnicodeText& t) {
  return std::string(t.utf8_data(), t.utf8_length());
}

std::vector<char32> Forward(const UnicodeText& t) {
  return std::vector<char32>(t.begin(), t.end());
}

// Reverse iterators decrement a copy and then dereference it, so this drives operator-- from end()
// to begin().
std::vector<char32> Backward(const UnicodeText& t) {
  return std::vector<char32>(t.rbegin(), t.rend());
}

// The default state counts as owned although no buffer exists yet.
TEST(UnicodeTextTest, DefaultIsEmptyAndOwned) {
  UnicodeText t;
  EXPECT_EQ(t.size(), 0);
  EXPECT_TRUE(t.begin() == t.end());
  EXPECT_THAT(t.DebugString(), HasSubstr("Owned"));
  EXPECT_THAT(t.DebugString(), HasSubstr("chars=0"));
}

TEST(UnicodeTextTest, PointToValidBytesAliases) {
  const std::string bytes = "h\xC3\xA9llo";
  {
    // The inner scope destroys the text before `bytes` is checked again below.
    UnicodeText t;
    t.PointToUTF8(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(t.utf8_data(), bytes.data());
    EXPECT_THAT(t.DebugString(), HasSubstr("Alias"));
    // Six bytes but five characters, as C3 A9 is a single one.
    EXPECT_EQ(t.size(), 5);
  }
  EXPECT_EQ(bytes, "h\xC3\xA9llo");  // the alias freed nothing
}

TEST(UnicodeTextTest, ValidatingInputIsRepairedAndWarned) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Literals such as "\x85" "b" are split because a hex escape would swallow the following b as
  // another digit.
  const Case cases[] = {
      {"a\xC2\x85" "b", "a b"},                // C1 control: one space
      {"\x61\xFF\xFE\x62", "a  b"},            // each bad byte a space
      {"x\xED\xA0\x80y", "x y"},               // encoded surrogate: one space
      {"\xEF\xB7\x90" "z", " z"},              // noncharacter U+FDD0
      {"ab\xE3\x81", "ab  "},                  // cut off at the end
      {"\x01\x7F", "  "},
  };
  for (const Case& c : cases) {
    // Created afresh in each round so that the message counts start from zero.
    LogCapture sink;
    UnicodeText copied;
    copied.CopyUTF8(c.in.data(), static_cast<int>(c.in.size()));
    EXPECT_EQ(Bytes(copied), c.out) << c.in;
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_THAT(sink.Messages()[0],
                HasSubstr("UTF-8 buffer is not interchange-valid. Buffer size " +
                          std::to_string(c.in.size()) + " first bytes: '"));
    EXPECT_THAT(sink.Messages()[0], HasSubstr("' callstack:\n"));

    // The four spare bytes make the capacity differ from the length. There is no delete[] here
    // because `adopted` frees the buffer.
    char* buffer = new char[c.in.size() + 4];
    memcpy(buffer, c.in.data(), c.in.size());
    UnicodeText adopted;
    adopted.TakeOwnershipOfUTF8(buffer, static_cast<int>(c.in.size()),
                                static_cast<int>(c.in.size() + 4));
    EXPECT_EQ(Bytes(adopted), c.out);
    EXPECT_EQ(adopted.utf8_data(), buffer);  // repaired in place
    // One message from the copy above plus one from the adoption; these two paths are not
    // rate-limited.
    EXPECT_EQ(sink.Messages().size(), 2u);
  }
}

// The limiter is one static per process, so this test needs to be the first to hand PointToUTF8
// invalid bytes. Another such test run earlier, or a repeat within 600 seconds in the same
// process, would leave no warning to count.
TEST(UnicodeTextTest, PointToInvalidHoldsRepairedCopyAndWarnsRarely) {
  const std::string bytes = "a\xC2\x85" "b";
  LogCapture sink;
  UnicodeText t;
  t.PointToUTF8(bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ(Bytes(t), "a b");
  EXPECT_NE(t.utf8_data(), bytes.data());
  EXPECT_THAT(t.DebugString(), HasSubstr("Owned"));
  t.PointToUTF8(bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ(Bytes(t), "a b");
  // At most one warning in 600 seconds, however many calls.
  EXPECT_EQ(sink.Messages().size(), 1u);
  // The repair was made in the copy, so the caller's bytes are unchanged.
  EXPECT_EQ(bytes, "a\xC2\x85" "b");
}

TEST(UnicodeTextTest, PointToWithStatusRefusesInvalid) {
  UnicodeText t;
  t.CopyUTF8("keep", 4);
  const std::string bad = "ab\x01";
  // The control character at index 2 ends the valid prefix.
  const absl::Status s = t.PointToUTF8WithStatus(bad);
  EXPECT_EQ(s.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(s.message(),
            "UTF-8 buffer is not interchange-valid, first invalid byte index: 2");
  // A refusal leaves the earlier contents in place.
  EXPECT_EQ(Bytes(t), "keep");

  const std::string good = "ok";
  EXPECT_TRUE(t.PointToUTF8WithStatus(good).ok());
  EXPECT_EQ(t.utf8_data(), good.data());
}

TEST(UnicodeTextTest, PushBack) {
  LogCapture sink;
  UnicodeText t;
  t.push_back('A');
  t.push_back(0xE9);
  t.push_back(0x1F600);
  EXPECT_EQ(Bytes(t), "A\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_TRUE(sink.Messages().empty());
  // Four kinds of refused value: a noncharacter, one that turns negative as an int, a surrogate,
  // and one above U+10FFFF.
  t.push_back(0xFFFE);
  t.push_back(static_cast<char32>(-1));
  t.push_back(0xD800);
  t.push_back(0x110000);
  EXPECT_EQ(Bytes(t), "A\xC3\xA9\xF0\x9F\x98\x80    ");
  // push_back warns on every bad value, with no time limit.
  ASSERT_EQ(sink.Messages().size(), 4u);
  EXPECT_EQ(sink.Messages()[0], "Not an interchange-valid Unicode code point: U+FFFE");
}

TEST(UnicodeTextTest, WritingToAnAliasCopiesFirst) {
  const std::string bytes = "abc";
  UnicodeText t;
  t.PointToUTF8(bytes.data(), 3);
  UnicodeText more;
  more.CopyUTF8("de", 2);
  // The alias has no room of its own, so this moves to an owned buffer of 24 bytes: 3 * 3 / 2 +
  // 20.
  t.append(more);
  EXPECT_EQ(Bytes(t), "abcde");
  EXPECT_THAT(t.DebugString(), HasSubstr("Owned"));
  EXPECT_EQ(bytes, "abc");

  // Appending itself survives the reallocations on the way.
  std::string expected = "abcde";
  // The length goes 5, 10, 20, 40, 80 while the capacity starts at 24, so the third and fourth
  // rounds reallocate while the source lies in the buffer being replaced.
  for (int i = 0; i < 4; ++i) {
    t.append(t);
    expected += expected;
    ASSERT_EQ(Bytes(t), expected);
  }
  // Adds 77 bytes to 80 with a capacity of 104, so the source at offset 3 must be found again in
  // the new buffer.
  t.append(t.MakeIterator(t.utf8_data() + 3), t.end());
  expected += expected.substr(3);
  EXPECT_EQ(Bytes(t), expected);
  t.UnsafeAppendUTF8("!", 1);
  EXPECT_EQ(Bytes(t), expected + "!");
}

TEST(UnicodeTextTest, CopiesAreDeepAndMovesLeaveAliases) {
  const std::string bytes = "xyz";
  UnicodeText alias;
  alias.PointToUTF8(bytes.data(), 3);
  UnicodeText copy(alias);
  // Copying an alias gives a separate buffer, not a second alias.
  EXPECT_NE(copy.utf8_data(), bytes.data());
  EXPECT_EQ(copy, alias);
  // Going through a reference makes the next line a self-assignment.
  const UnicodeText& same = copy;
  copy = same;
  EXPECT_EQ(Bytes(copy), "xyz");

  const char* data = copy.utf8_data();
  UnicodeText moved(std::move(copy));
  EXPECT_EQ(moved.utf8_data(), data);
  EXPECT_EQ(copy.utf8_data(), data);  // NOLINT: still points, no longer owns
  EXPECT_THAT(copy.DebugString(), HasSubstr("Alias"));  // NOLINT
  EXPECT_THAT(moved.DebugString(), HasSubstr("Owned"));

  // Gives the target a buffer of its own, which the move assignment has to release.
  UnicodeText target;
  target.CopyUTF8("old", 3);
  target = std::move(moved);
  EXPECT_EQ(Bytes(target), "xyz");
  EXPECT_EQ(target.utf8_data(), data);

  // A text moved onto the owner of the bytes it aliases keeps them owned.
  UnicodeText back;
  back.PointTo(target);
  // Source and target share one pointer here. Freeing the target's buffer as usual would leave it
  // pointing at released bytes.
  target = std::move(back);
  EXPECT_THAT(target.DebugString(), HasSubstr("Owned"));
  EXPECT_EQ(Bytes(target), "xyz");
}

TEST(UnicodeTextTest, IteratesCodePointsBothWays) {
  UnicodeText t;
  // One character of each encoded length: 1 + 2 + 3 + 4 = 10 bytes.
  t.CopyUTF8("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", 10);
  EXPECT_EQ(t.size(), 4);
  const std::vector<char32> expected = {'a', 0xE9, 0x4E2D, 0x1F600};
  EXPECT_EQ(Forward(t), expected);
  EXPECT_EQ(Backward(t),
            std::vector<char32>(expected.rbegin(), expected.rend()));
  EXPECT_EQ(UnicodeTextToUTF32(t), std::u32string(U"a\u00E9\u4E2D\U0001F600"));

  UnicodeText::const_iterator it = t.begin();
  ++it;
  // Four bytes is the most that get_utf8 writes.
  char buf[4];
  EXPECT_EQ(it.get_utf8(buf), 2);
  EXPECT_EQ(it.get_utf8_string(), "\xC3\xA9");
  ++it;
  EXPECT_EQ(it.utf8_length(), 3);
  EXPECT_EQ(distance(t.begin(), it), 2);
  EXPECT_EQ(distance(it, t.begin()), 0);
  EXPECT_EQ(UnicodeText::UTF8Substring(t.begin(), it), "a\xC3\xA9");
  EXPECT_EQ(Bytes(UnicodeText(it, t.end())), "\xE4\xB8\xAD\xF0\x9F\x98\x80");
  UnicodeText view;
  view.PointTo(it, t.end());
  EXPECT_EQ(view.utf8_data(), it.utf8_data());
  EXPECT_EQ(view.size(), 2);
}

TEST(UnicodeTextTest, Find) {
  UnicodeText t;
  t.CopyUTF8("abcab\xC3\xA9", 7);
  UnicodeText ab;
  ab.CopyUTF8("ab", 2);
  UnicodeText empty;
  UnicodeText longer;
  longer.CopyUTF8("abcab\xC3\xA9!", 8);

  EXPECT_EQ(t.find(ab), t.begin());
  // Starting at offset 1 skips the match at 0 and finds the one at 3.
  UnicodeText::const_iterator second = t.find(ab, ++t.begin());
  EXPECT_EQ(second.utf8_data() - t.utf8_data(), 3);
  const UnicodeText::const_iterator pos = t.MakeIterator(t.utf8_data() + 2);
  EXPECT_EQ(t.find(empty, pos), pos);
  // The needle is one byte longer than the text.
  EXPECT_EQ(t.find(longer), t.end());
  EXPECT_EQ(t.find(ab, t.end()), t.end());
  EXPECT_FALSE(t.HasReplacementChar());
  // U+FFFD is itself interchange-valid, so push_back stores it and does not substitute a space.
  t.push_back(0xFFFD);
  EXPECT_TRUE(t.HasReplacementChar());
}

TEST(UnicodeTextTest, UnsafeFindOutsideTheTextFindsNothing) {
  UnicodeText t;
  t.CopyUTF8("abc", 3);
  UnicodeText other;
  other.CopyUTF8("abcabc", 6);
  UnicodeText b;
  b.CopyUTF8("b", 1);
  // The two texts have separate buffers, so this position is outside `t` whichever one lies lower
  // in memory.
  EXPECT_EQ(t.UnsafeFind(b, other.end()), t.end());
  EXPECT_EQ(t.UnsafeFind(b, t.begin()).utf8_data(), t.utf8_data() + 1);
}

TEST(UnicodeTextTest, FreeFunctions) {
  UnicodeText t;
  t.CopyUTF8("A\xC3\xA9", 3);
  EXPECT_EQ(CodepointString(t), "41 E9 ");

  LogCapture sink;
  // The surrogate becomes a space without a warning, unlike in push_back.
  const UnicodeText u = UTF32ToUnicodeText(std::u32string{0x41, 0xD800, 0x42});
  EXPECT_EQ(Bytes(u), "A B");
  EXPECT_TRUE(sink.Messages().empty());
}

TEST(UnicodeTextTest, DebugStrings) {
  UnicodeText t;
  t.CopyUTF8("ab", 2);
  EXPECT_THAT(t.DebugString(), HasSubstr("chars=2 repr={Repr "));
  // The first allocation is the larger of the 2 bytes asked for and 0 * 3 / 2 + 20.
  EXPECT_THAT(t.DebugString(), HasSubstr("size=2 capacity=20 Owned}"));
  EXPECT_THAT(t.begin().DebugString(), HasSubstr("{iter "));
}

TEST(UnicodeTextTest, ClearAndCopyFromItself) {
  UnicodeText t;
  t.CopyUTF8("hello", 5);
  // Source and destination overlap within the same owned buffer.
  t.CopyUTF8(t.utf8_data() + 1, 3);
  EXPECT_EQ(Bytes(t), "ell");
  t.clear();
  EXPECT_EQ(t.utf8_length(), 0);
  EXPECT_EQ(t.utf8_data(), nullptr);
  EXPECT_THAT(t.DebugString(), HasSubstr("Owned"));
}

// Unchecked text may hold anything; reading it stays inside its bytes.
TEST(UnicodeTextTest, UncheckedTextIsReadWithinItsBounds) {
  // Truncated characters, a lone lead byte, stray continuation bytes, and FF, which cannot occur
  // in UTF-8.
  const std::string inputs[] = {
      "ab\xE3\x81", "\xF0", "\x80\x80" "a", "\xF4\x90\x80", "\xC3", "a\xFF",
  };
  for (const std::string& in : inputs) {
    GuardedBuffer buf(in);
    UnicodeText t;
    t.UnsafePointToUTF8(buf.data(), buf.size());
    std::vector<char32> forward;
    for (auto it = t.begin(); it != t.end(); ++it) {
      forward.push_back(*it);
      char out[4];
      EXPECT_LE(it.get_utf8(out), buf.size());
      EXPECT_EQ(it.get_utf8_string().size(), static_cast<size_t>(it.utf8_length()));
    }
    EXPECT_FALSE(forward.empty());
    // The stray continuation bytes at the very start make operator-- stop at the bound, not at a
    // lead byte.
    EXPECT_FALSE(Backward(t).empty());
    UnicodeText::const_iterator end = t.end();
    ++end;  // stepping at the end stays there
    EXPECT_EQ(end, t.end());
    UnicodeText::const_iterator begin = t.begin();
    --begin;
    EXPECT_EQ(begin, t.begin());
    EXPECT_GE(t.size(), 0);
    UnicodeText needle;
    needle.CopyUTF8("zz", 2);
    EXPECT_EQ(t.find(needle), t.end());
    // Some of these inputs decode to U+FFFD, but none contains its encoded bytes.
    EXPECT_FALSE(t.HasReplacementChar());
    UnicodeText copy;
    copy.UnsafeCopyUTF8(buf.data(), buf.size());
    // Decoding depends on the bytes alone, so an owned copy yields as many values as the alias
    // did.
    EXPECT_EQ(UnicodeTextToUTF32(copy).size(), forward.size());
  }
  // A character cut off by the end reads as U+FFFD, not as the bytes after.
  GuardedBuffer cut("a\xE4\xB8");
  UnicodeText t;
  t.UnsafePointToUTF8(cut.data(), cut.size());
  // E4 announces three bytes and two remain; the step is clamped to the end, so they give one
  // U+FFFD together.
  EXPECT_EQ(Forward(t), (std::vector<char32>{'a', 0xFFFD}));
}

TEST(UnicodeTextDeathTest, MisusedIterators) {
  UnicodeText t;
  t.CopyUTF8("a\xC3\xA9", 3);
  EXPECT_DEATH(UnicodeText(t.end(), t.begin()), "first <= last");
  // Offset 2 is A9, the second byte of a character.
  EXPECT_DEATH(t.MakeIterator(t.utf8_data() + 2),
               "p == end \\|\\| !UniLib::IsTrailByte\\(\\*p\\)");
  UnicodeText other;
  other.CopyUTF8("xyz", 3);
  // Which of the two position checks fails depends on the buffers' addresses, so the pattern is
  // text that both messages share. Its unescaped parentheses are an empty regex group.
  EXPECT_DEATH(t.find(other, other.end()), "start_pos.utf8_data()");
}

}  // namespace
