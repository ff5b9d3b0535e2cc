/*
 * Checks the label stripping through a table of stored and shown forms, so a new edge case needs
 * just one more row.
 */
#include "translating/native_app/dictionary/lexicon_category.h"

#include "gtest/gtest.h"

namespace translating::native_app::mergeddict {
namespace {

TEST(StripPosTest, RemovesPartOfSpeechDecoration) {
  struct Case {
    const char* stored;
    const char* shown;
  };
  for (const Case& c : {
           Case{"_pos_noun__", "noun"},
           Case{"noun_", "noun"},
           Case{"noun", "noun"},
           // The trailing "_" goes first, leaving too short a text for the prefix.
           Case{"_pos_", "_pos"},
           Case{"_pos_unknown_pos_", ""},
           Case{"_pos_unknown_pos__", "unknown_pos"},
           Case{"_pos_x", "x"},
           Case{"___", ""},
           Case{"", ""},
           Case{"verb_pos_", "verb_pos"},
       }) {
    // The stored label is printed in quotes, since the rows share this one expectation and an
    // empty label would otherwise show as nothing.
    EXPECT_EQ(StripPos(c.stored), c.shown) << '"' << c.stored << '"';
  }
}

}  // namespace
}  // namespace translating::native_app::mergeddict
