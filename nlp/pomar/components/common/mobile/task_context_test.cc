/*
 * Checks the parameter getters of TaskContext and the helpers around them: number parsing and
 * splitting, the 32-bit hash, workspaces and logging. The hash is compared with a second
 * implementation written out here. The workspace tests follow request, Reset, Set and deletion,
 * and count deletions through a global counter. The logging tests capture stderr around a call and
 * compare the text, while calls that end the process run as death tests.
 */
#include "nlp/pomar/components/common/mobile/task_context.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/hash.h"
#include "nlp/pomar/components/common/mobile/lite_strings.h"
#include "nlp/pomar/components/common/mobile/pomar_logging.h"
#include "nlp/pomar/components/common/mobile/workspace.h"

namespace nlp_pomar {
namespace mobile {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(TaskContextTest, IntParametersFollowCIntegerSyntax) {
  struct Case {
    const char* value;  // null: absent
    int expected;
  };
  // A 0x prefix means hexadecimal and a leading 0 octal, so "012" is 10 and "08" falls back to 5,
  // 8 being no octal digit. "-2147483649" is one below the smallest int and also falls back, as
  // does "42abc" with its trailing text.
  const Case cases[] = {
      {"0x1F", 31}, {"012", 10},       {" 42 ", 42}, {"42abc", 5}, {"3000000000", 5},
      {nullptr, 5}, {"", 5},           {"-7", -7},   {"08", 5},    {"2147483647", 2147483647},
      {"-2147483649", 5},
  };
  for (const Case& c : cases) {
    TaskContext context;
    if (c.value != nullptr) context.SetParameter("n", c.value);
    EXPECT_EQ(context.Get("n", 5), c.expected) << (c.value ? c.value : "(absent)");
  }
}

TEST(TaskContextTest, BoolStringAndFloatParameters) {
  TaskContext context;
  context.SetParameter("f", "false");
  context.SetParameter("y", "yes");
  context.SetParameter("t", "true");
  context.SetParameter("T", "True");
  context.SetParameter("e", "");
  context.SetParameter("x", "1e3");
  EXPECT_FALSE(context.Get("f", true));
  // A present, non-empty value that is not exactly "true" is false even when the default is true;
  // an empty or absent one takes the default.
  EXPECT_FALSE(context.Get("y", true));
  EXPECT_FALSE(context.Get("T", true));
  EXPECT_TRUE(context.Get("t", false));
  EXPECT_TRUE(context.Get("e", true));
  EXPECT_TRUE(context.Get("absent", true));

  // Unlike the bool getter, the text getter returns a present empty value as it is.
  EXPECT_EQ(context.Get("e", "default"), "");
  EXPECT_EQ(context.Get("absent", "default"), "default");
  EXPECT_EQ(context.Get("y", "default"), "yes");

  EXPECT_EQ(context.Get("x", 0.5f), 1000.0f);
  EXPECT_EQ(context.Get("y", 0.5f), 0.5f);

  context.SetParameter("y", "no");
  EXPECT_EQ(context.Get("y", ""), "no");
}

TEST(TaskContextTest, InputPaths) {
  TaskContext context;
  EXPECT_EQ(context.GetInputPath("tag-map"), "");
  context.SetInputPath("tag-map", "a/b");
  context.SetInputPath("tag-map", "c");
  EXPECT_EQ(context.GetInputPath("tag-map"), "c");
}

TEST(LiteStringsTest, Conversions) {
  int i = 99;
  EXPECT_FALSE(LiteAtoi(static_cast<const char*>(nullptr), &i));
  EXPECT_FALSE(LiteAtoi("3000000000", &i));
  EXPECT_EQ(i, 99);  // out of range: untouched
  EXPECT_FALSE(LiteAtoi("", &i));
  EXPECT_FALSE(LiteAtoi("  ", &i));
  EXPECT_TRUE(LiteAtoi("\t-0x10\n", &i));
  EXPECT_EQ(i, -16);

  float f = 0;
  EXPECT_TRUE(LiteAtof("1e3", &f));
  EXPECT_EQ(f, 1000.0f);
  EXPECT_FALSE(LiteAtof("", &f));
  EXPECT_FALSE(LiteAtof("2.5x", &f));
  EXPECT_EQ(f, 2.5f);  // stored even when the rest is not blank

  EXPECT_TRUE(OnlyWhitespaces(""));
  EXPECT_TRUE(OnlyWhitespaces(" \t\n\v\f\r"));
  EXPECT_FALSE(OnlyWhitespaces(" x"));
  EXPECT_FALSE(OnlyWhitespaces(static_cast<const char*>(nullptr)));
}

TEST(LiteStringsTest, SplitKeepsEmptyPiecesAndAppendJoins) {
  // Empty text gives no pieces, though otherwise n separators give n + 1 pieces: one separator
  // alone gives two empty ones.
  EXPECT_TRUE(LiteStrSplit("", ';').empty());
  EXPECT_THAT(LiteStrSplit(";", ';'), ElementsAre("", ""));
  EXPECT_THAT(LiteStrSplit("a;;b", ';'), ElementsAre("a", "", "b"));
  EXPECT_THAT(LiteStrSplit("a;", ';'), ElementsAre("a", ""));
  EXPECT_THAT(LiteStrSplit("abc", ';'), ElementsAre("abc"));

  std::string out = "x";
  const std::string b = "b";
  LiteStrAppend(&out, "a", b, StringPiece("c"));
  EXPECT_EQ(out, "xabc");
}

// The published MurmurHash2, written as its author did: the oracle.
uint32_t ReferenceMurmurHash2(const void* key, int len, uint32_t seed) {
  const uint32_t m = 0x5bd1e995;
  const int r = 24;
  uint32_t h = seed ^ len;
  const unsigned char* data = static_cast<const unsigned char*>(key);
  while (len >= 4) {
    uint32_t k;
    std::memcpy(&k, data, 4);  // the hosts here are little-endian
    k *= m;
    k ^= k >> r;
    k *= m;
    h *= m;
    h ^= k;
    data += 4;
    len -= 4;
  }
  // The cases fall through on purpose: a tail of three bytes folds in data[2], data[1] and
  // data[0], then multiplies once. With no tail the switch does nothing.
  switch (len) {
    case 3: h ^= data[2] << 16; [[fallthrough]];
    case 2: h ^= data[1] << 8; [[fallthrough]];
    case 1: h ^= data[0]; h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

TEST(Hash32Test, IsMurmurHash2) {
  for (const std::string s : {"", "abc", "abcd", "\xff\x80\x01", "hello world!!"}) {
    EXPECT_EQ(utils::Hash32(s.data(), s.size(), 0xBEEF),
              ReferenceMurmurHash2(s.data(), static_cast<int>(s.size()), 0xBEEF))
        << s;
  }
  // Every tail length and several seeds.
  std::string bytes;
  // The factor 37 is odd, so the 64 byte values are distinct modulo 256; they start 200, 237, 18
  // and include values above 127, where reading them as signed would change the hash.
  for (int i = 0; i < 64; ++i) bytes.push_back(static_cast<char>(i * 37 + 200));
  for (uint32_t seed : {0u, 0xBEEFu, 0xFFFFFFFFu}) {
    for (size_t n = 0; n <= bytes.size(); ++n) {
      EXPECT_EQ(utils::Hash32(bytes.data(), n, seed),
                ReferenceMurmurHash2(bytes.data(), static_cast<int>(n), seed));
    }
  }
  // The empty text is the final mixing of the seed alone.
  uint32_t h = 0xBEEF;
  h ^= h >> 13;
  h *= 0x5bd1e995;
  h ^= h >> 15;
  EXPECT_EQ(utils::Hash32("", 0, 0xBEEF), h);
}

TEST(WorkspaceTest, RequestsAreDensePerTypeAndShared) {
  WorkspaceRegistry registry;
  EXPECT_EQ(registry.Request<VectorIntWorkspace>("a"), 0);
  EXPECT_EQ(registry.Request<VectorIntWorkspace>("b"), 1);
  // A repeated name gets its first index back, so two users of a name share one slot.
  EXPECT_EQ(registry.Request<VectorIntWorkspace>("a"), 0);
  EXPECT_EQ(registry.DebugString(), "\n  Vector :: a\n  Vector :: b");
}

// Counts deletions, to show that Reset and the destructor free workspaces.
int deleted_counted_workspaces = 0;

class CountedTestWorkspace : public TypedWorkspace<CountedTestWorkspace> {
 public:
  ~CountedTestWorkspace() override { ++deleted_counted_workspaces; }
  static std::string TypeName() { return "Counted"; }
};

TEST(WorkspaceTest, SetResetsToTheRegistryAndOwnsItsWorkspaces) {
  WorkspaceSet set;
  WorkspaceRegistry empty;
  // A registry without requests still leaves one type entry, of no slots, because Reset sizes the
  // set by the highest type id plus one.
  set.Reset(empty);
  ASSERT_EQ(set.size(), 1);
  EXPECT_EQ(set.size(0), 0);

  WorkspaceRegistry registry;
  const int v = registry.Request<VectorIntWorkspace>("v");
  const int c0 = registry.Request<CountedTestWorkspace>("c0");
  const int c1 = registry.Request<CountedTestWorkspace>("c1");
  EXPECT_EQ(c1, 1);
  set.Reset(registry);
  // The set is indexed by type id, so it needs the higher of the two ids plus one entries,
  // whichever type got the higher one.
  EXPECT_EQ(set.size(),
            std::max(VectorIntWorkspace::TypeId(), CountedTestWorkspace::TypeId()) + 1);
  EXPECT_EQ(set.size(CountedTestWorkspace::TypeId()), 2);
  EXPECT_FALSE(set.Has<VectorIntWorkspace>(v));
  set.Set(v, new VectorIntWorkspace(std::vector<int>{4, 5}));
  EXPECT_TRUE(set.Has<VectorIntWorkspace>(v));
  EXPECT_EQ(set.Get<VectorIntWorkspace>(v).element(1), 5);

  // The counter is global and keeps its value if the test is run again in the same process, so it
  // starts from zero here.
  deleted_counted_workspaces = 0;
  set.Set(c0, new CountedTestWorkspace);
  set.Set(c1, new CountedTestWorkspace);
  // The set owns what Set was given: Reset deletes both counted workspaces and leaves empty slots,
  // and the indices stay usable because the registry is the same.
  set.Reset(registry);
  EXPECT_EQ(deleted_counted_workspaces, 2);
  EXPECT_FALSE(set.Has<CountedTestWorkspace>(c0));
  EXPECT_FALSE(set.Has<VectorIntWorkspace>(v));
  {
    WorkspaceSet scoped;
    scoped.Reset(registry);
    // The slots of v and c0 stay empty, so the end of the scope deletes one workspace and the
    // count goes from 2 to 3.
    scoped.Set(c1, new CountedTestWorkspace);
  }
  EXPECT_EQ(deleted_counted_workspaces, 3);
}

TEST(VectorIntWorkspaceTest, Constructors) {
  EXPECT_EQ(VectorIntWorkspace(3).element(2), 0);
  VectorIntWorkspace filled(3, 5);
  EXPECT_EQ(filled.size(), 3);
  EXPECT_EQ(filled.element(0), 5);
  filled.set_element(0, 1);
  EXPECT_EQ(filled.element(0), 1);
}

std::string CapturePomarLine(internal_logging::LogSeverity severity, const char* file, int line,
                             const std::string& message) {
  testing::internal::CaptureStderr();
  // The LogMessage is a temporary destroyed at the end of this statement, after the message was
  // streamed into it, so the line is complete before the capture is read.
  internal_logging::LogMessage(severity, file, line).stream() << message;
  return testing::internal::GetCapturedStderr();
}

TEST(PomarLoggingTest, LinesNameSeverityTagAndBaseName) {
  // DFATAL is printed as ERROR here and the process goes on; directories are dropped from the file
  // name.
  EXPECT_EQ(CapturePomarLine(internal_logging::DFATAL, "dir/file.cc", 7, "m"),
            "[ERROR] pomarm : file.cc:7: m\n");
  EXPECT_EQ(CapturePomarLine(internal_logging::ERROR, "file.cc", 1, "e"),
            "[ERROR] pomarm : file.cc:1: e\n");
  EXPECT_EQ(CapturePomarLine(internal_logging::WARNING, "/a/b/w.cc", 2, "w"),
            "[WARNING] pomarm : w.cc:2: w\n");
  EXPECT_EQ(CapturePomarLine(internal_logging::INFO, "i.cc", 3, "i"),
            "[INFO] pomarm : i.cc:3: i\n");
  testing::internal::CaptureStderr();
  internal_logging::LowLevelLogging(static_cast<internal_logging::LogSeverity>(9), "t", "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[UNKNOWN] t : x\n");
}

TEST(PomarLoggingTest, SoftCheckLogsTheCheckTextAndGoesOn) {
  testing::internal::CaptureStderr();
  const int two = 2;
  const bool held = POMAR_SOFT_CHECK(two == 3, "two is not three");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(held);
  EXPECT_THAT(err, HasSubstr("[ERROR] pomarm : task_context_test.cc:"));
  EXPECT_THAT(err, HasSubstr(": check failed: \"two == 3\" two is not three"));
}

TEST(PomarLoggingDeathTest, FatalEndsTheProcessWithStatusOne) {
  // EXPECT_EXIT runs the statement in a child process, so the test itself survives.
  // ExitedWithCode(1) asks for an ordinary exit; ending by a signal, as abort does, would not
  // match.
  EXPECT_EXIT(POMAR_LOG(FATAL) << "gone", testing::ExitedWithCode(1),
              "\\[FATAL\\] pomarm : task_context_test.cc:[0-9]+: gone");
  const int* null_pointer = nullptr;
  EXPECT_EXIT(POMAR_CHECK(null_pointer != nullptr) << "explained", testing::ExitedWithCode(1),
              "check failed: \"null_pointer != nullptr\" explained");
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
