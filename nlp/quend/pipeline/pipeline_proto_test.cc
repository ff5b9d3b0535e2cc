// The wire form of the pipeline messages, pinned byte by byte where a
// reader on another runtime depends on it.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "google/protobuf/stubs/logging.h"
#include "gtest/gtest.h"
#include "nlp/quend/pipeline/pipeline.pb.h"

namespace nlp_quend {
namespace pipeline {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A scalar field at its default value takes no bytes, so a reader can't tell "set to zero" from
// "not set" and must treat both as UNSPECIFIED.
TEST(PipelineMessagesTest, ZeroComposerIsNotWritten) {
  FunctionDef def;
  def.add_name("a");
  // Tag 0x0a is field 1, length-delimited, and 0x01 is its length. The literal is split before "a"
  // because a hex escape would otherwise swallow that letter as another digit.
  EXPECT_EQ(def.SerializeAsString(), std::string("\x0a\x01" "a", 3));
  def.set_composer(FunctionDef::FOREACH);
  // Tag 0x18 is field 3 as a varint, and its value 5 is FOREACH.
  EXPECT_EQ(def.SerializeAsString(), std::string("\x0a\x01" "a" "\x18\x05", 5));

  FunctionDef back;
  ASSERT_TRUE(back.ParseFromString(std::string("\x0a\x01" "a", 3)));
  EXPECT_EQ(back.composer(), FunctionDef::UNSPECIFIED);
}

TEST(PipelineMessagesTest, EmptyItemWritesOnlyItsSubItems) {
  // A default written explicitly, such as score 0.0f or bool false, is the same on the wire as a
  // field left alone.
  IOMessage::Item item;
  item.set_score(0.0f);
  item.set_bool_value(false);
  item.set_str("");
  EXPECT_EQ(item.SerializeAsString(), "");
  item.add_sub_items()->set_str("x");
  // Tag 0x22 is field 4 with 3 bytes of payload: the nested item, itself tag 0x0a, length 1 and
  // "x".
  EXPECT_EQ(item.SerializeAsString(), std::string("\x22\x03\x0a\x01x", 5));

  item.set_score(1.0f);
  item.set_bool_value(true);
  // Fixed-width float, then the bool, then the sub-item.
  EXPECT_EQ(item.SerializeAsString(),
            std::string("\x15\x00\x00\x80\x3f\x18\x01\x22\x03\x0a\x01x", 12));
}

TEST(PipelineMessagesTest, InitParamsWireTags) {
  FunctionInitParams params;
  params.set_service("s");
  params.set_language("l");
  params.set_src_script("a");
  params.set_tgt_script("b");
  params.set_top_k(3);
  // Tags 0x0a, 0x12, 0x1a, 0x22 and 0x28 are fields 1 to 5. Four one-letter strings of 3 bytes
  // each and a 2-byte varint make 14.
  EXPECT_EQ(params.SerializeAsString(),
            std::string("\x0a\x01s\x12\x01l\x1a\x01" "a\x22\x01" "b\x28\x03", 14));
}

TEST(PipelineMessagesTest, AliasesRoundTripInOrder) {
  ExecGraphDef graph;
  FunctionDef* def = graph.add_function_defs();
  def->add_name("hi");
  def->add_name("hi_deva");
  def->add_functions("translit");
  def->set_composer(FunctionDef::CASCADE);
  ExecGraphDef back;
  ASSERT_TRUE(back.ParseFromString(graph.SerializeAsString()));
  ASSERT_EQ(back.function_defs_size(), 1);
  EXPECT_THAT(back.function_defs(0).name(), ElementsAre("hi", "hi_deva"));
  EXPECT_EQ(back.function_defs(0).composer(), FunctionDef::CASCADE);
}

TEST(PipelineMessagesTest, ComposerNames) {
  const struct {
    int value;
    const char* name;
  } kNames[] = {{0, "UNSPECIFIED"}, {1, "PIPE"},    {2, "CASCADE"}, {3, "SWITCH"},
                {4, "SWITCH_AT_LOAD"}, {5, "FOREACH"}, {6, ""},        {-1, ""}};
  for (const auto& c : kNames) {
    // A number outside the enum has no name, so in this table a missing name also marks the values
    // IsValid must reject.
    EXPECT_EQ(FunctionDef_Composer_Name(c.value), c.name) << c.value;
    EXPECT_EQ(FunctionDef_Composer_IsValid(c.value), c.name[0] != '\0') << c.value;
    FunctionDef::Composer parsed;
    if (c.name[0] != '\0') {
      // This has to be an ASSERT, since a failed parse would leave `parsed` unset for the
      // comparison below.
      ASSERT_TRUE(FunctionDef_Composer_Parse(c.name, &parsed));
      EXPECT_EQ(parsed, c.value);
    }
  }
  FunctionDef::Composer parsed;
  // Names are matched with their case, so a lowercase spelling is refused.
  EXPECT_FALSE(FunctionDef_Composer_Parse("pipe", &parsed));
  EXPECT_FALSE(FunctionDef_Composer_Parse("", &parsed));
}

TEST(PipelineMessagesTest, InvalidUtf8IsRefusedOnReadAndReportedOnWrite) {
  // Byte 0xc3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte (0x80 to 0xbf).
  const std::string bad_name("\x0a\x02\xc3\x28", 4);
  FunctionDef def;
  EXPECT_FALSE(def.ParseFromString(bad_name));
  IOMessage::Item item;
  EXPECT_FALSE(item.ParseFromString(std::string("\x0a\x01\xff", 3)));

  // The runtime reports through its own log handler.
  static std::vector<std::string>* const reported = new std::vector<std::string>();
  // The handler is a plain function pointer, so its lambda can't capture, and the list it fills
  // has to be static. A static list outlives one run of the test, hence the clearing.
  reported->clear();
  google::protobuf::LogHandler* previous = google::protobuf::SetLogHandler(
      [](google::protobuf::LogLevel level, const char*, int, const std::string& message) {
        if (level == google::protobuf::LOGLEVEL_ERROR) reported->push_back(message);
      });
  FunctionDef written;
  written.add_name(std::string("\xc3\x28", 2));
  const std::string bytes = written.SerializeAsString();
  // The handler is process-wide, so the previous one goes back as soon as the bytes are written.
  google::protobuf::SetLogHandler(previous);
  // Writing only reports the bad string; the bytes still come out unchanged, and the parse above
  // refuses exactly these bytes.
  EXPECT_EQ(bytes, bad_name);
  EXPECT_THAT(*reported, Contains(HasSubstr("nlp_quend.pipeline.FunctionDef.name")));
}

TEST(PipelineMessagesTest, UnknownFieldsAreKeptAfterTheKnownOnes) {
  // Field 9 (varint 7) before the name.
  const std::string wire("\x48\x07\x0a\x01" "a", 5);
  FunctionDef def;
  ASSERT_TRUE(def.ParseFromString(wire));
  EXPECT_THAT(def.name(), ElementsAre("a"));
  // Tag 0x48 is field 9 as a varint (9 * 8 + 0). It was read first but is written last, so parsing
  // and writing again can reorder the bytes of a message with unknown fields.
  EXPECT_EQ(def.SerializeAsString(), std::string("\x0a\x01" "a\x48\x07", 5));
}

}  // namespace
}  // namespace pipeline
}  // namespace nlp_quend
