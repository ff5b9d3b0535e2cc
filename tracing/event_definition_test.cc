/*
 * Checks the texts built from a name spec and then the slots that the standard events write. The
 * zipper is tested both directly, with explicit type lists, and through AppendArguments. The
 * registry is shared by the whole process and may hold definitions made elsewhere, so the last
 * test searches it by wire id instead of by position.
 */
#include "tracing/event_definition.h"

#include <string>

#include "gtest/gtest.h"

namespace pelto {
namespace {

std::string Name(const char* spec) {
  EventDefinition definition;
  definition.name_spec = spec;
  std::string out;
  definition.AppendName(&out);
  return out;
}

TEST(EventDefinitionTest, NamesReplaceDoubleColons) {
  EXPECT_EQ(Name("a::b::c:x"), "a#b#c");
  EXPECT_EQ(Name("plain"), "plain");
  EXPECT_EQ(Name("Foo::Bar:x,y"), "Foo#Bar");
  EXPECT_EQ(Name("pelto.zone#set:zoneId"), "pelto.zone#set");
}

// A run of separators counts as one, so empty entries use up no argument, and surplus names are
// dropped. Bytes of 0x80 and above belong to a name, which keeps UTF-8 text whole.
TEST(EventDefinitionTest, ZipsNamesOntoTypes) {
  const struct {
    const char* names;
    const char* text;
  } kCases[] = {
      {" x ,, y", "uint16 x, uint16 y, uint16 a2"},
      {nullptr, "uint16 a0, uint16 a1, uint16 a2"},
      {"", "uint16 a0, uint16 a1, uint16 a2"},
      {"a,b,c,d", "uint16 a, uint16 b, uint16 c"},
      {",,,", "uint16 a0, uint16 a1, uint16 a2"},
      {"\xc3\xa9t\xc3\xa9", "uint16 \xc3\xa9t\xc3\xa9, uint16 a1, uint16 a2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.names == nullptr ? "null" : c.names);
    std::string out;
    EventDefinition::ArgumentZipper<uint16_t, uint16_t, uint16_t>(&out, c.names);
    EXPECT_EQ(out, c.text);
  }
  std::string none;
  // With no types the fold expands to nothing, so the given name is ignored.
  EventDefinition::ArgumentZipper<>(&none, "x");
  EXPECT_EQ(none, "");
  std::string mixed;
  EventDefinition::ArgumentZipper<uint16_t, uint32_t>(&mixed, nullptr);
  EXPECT_EQ(mixed, "uint16 a0, uint32 a1");
}

TEST(EventDefinitionTest, ArgumentsFollowTheFirstSingleColon) {
  EventDefinition definition;
  definition.name_spec = "tflite::op:node";
  definition.argument_zipper = &EventDefinition::ArgumentZipper<int32_t>;
  std::string out;
  definition.AppendArguments(&out);
  EXPECT_EQ(out, "int32 node");
  // Without a zipper AppendArguments returns before it looks at the spec.
  definition.argument_zipper = nullptr;
  out.clear();
  definition.AppendArguments(&out);
  EXPECT_EQ(out, "");
}

TEST(StandardEventsTest, DefinitionsAndSlots) {
  EventBuffer buffer(1024);
  StandardEvents::DefineEvent(&buffer, 7, 1, 40, "op", "");
  StandardEvents::ScopeLeave(&buffer);
  StandardEvents::CreateZone(&buffer, 0x10005, "zone", nullptr, "here");
  // The three events take 7 + 2 + 6 = 15 of 256 slots, so the tail is still the first chunk and
  // they start at indexes 0, 7 and 9.
  const uint32_t* slots = buffer.tail()->data;
  EXPECT_EQ(buffer.tail()->committed.load(), 7u + 2u + 6u);
  EXPECT_EQ(slots[0], 1u);
  EXPECT_EQ(slots[2], 7u);
  EXPECT_EQ(slots[5], 0u);            // "op": the first text of the table
  EXPECT_EQ(slots[6], 0xFFFFFFFFu);   // ""
  EXPECT_EQ(slots[7], 2u);            // scope leave
  EXPECT_EQ(slots[9], StandardEvents::GetCreateZoneEvent().definition().wire_id);
  EXPECT_EQ(slots[11], 0x5u);         // the zone id's low 16 bits
  EXPECT_EQ(slots[12], 1u);           // "zone"
  EXPECT_EQ(slots[13], 0xFFFFFFFFu);  // null
  // The empty and null texts took no id, so this third stored text follows "op" (0) and "zone"
  // (1).
  EXPECT_EQ(slots[14], 2u);           // "here"

  bool define_found = false;
  for (const EventDefinition& definition : EventRegistry::GetInstance().GetEventDefinitions(0)) {
    if (definition.wire_id != 1) continue;
    define_found = true;
    std::string name, args;
    definition.AppendName(&name);
    definition.AppendArguments(&args);
    EXPECT_EQ(name, "pelto.event#define");
    EXPECT_EQ(args, "uint16 wireId, uint16 eventClass, uint32 flags, ascii name, ascii args");
    EXPECT_EQ(definition.flags, 40u);
  }
  EXPECT_TRUE(define_found);
  // An index past the end gives an empty list.
  EXPECT_TRUE(EventRegistry::GetInstance().GetEventDefinitions(1u << 20).empty());
}

}  // namespace
}  // namespace pelto
