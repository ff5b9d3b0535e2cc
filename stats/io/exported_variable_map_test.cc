/*
 * Compares whole printed lines of ExportedVariableMap to pin down its value formats, key rules,
 * query callbacks and waiting. The two threaded tests park a print inside a Gate callback, change
 * the map from other threads meanwhile, and then release the gate. Notifications fix the order of
 * those steps; the short sleep only gives a call that should block the time to return too early.
 */
#include "stats/io/exported_variable_map.h"

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/context/to_callback.h"
#include "gtest/gtest.h"

namespace {

std::string Printed(ExportedVariableMap* map) {
  IOBuffer out(1024, 0, 1024);
  map->PrintMe(&out);
  return out.ToString();
}

void PrintText(const char* text, IOBuffer* out) { out->Append(text, strlen(text)); }

// A user callback that signals when it starts and returns when released.
struct Gate {
  absl::Notification running;
  absl::Notification release;
  // A notification may be notified once, so a Gate serves a single run of the callback, and the
  // tests print through it once.
  static void Run(Gate* gate, const char* text, IOBuffer* out) {
    gate->running.Notify();
    gate->release.WaitForNotification();
    PrintText(text, out);
  }
};

TEST(ExportedVariableMapTest, PrintsFixedValues) {
  ExportedVariableMap labels("build-label-map", "version");
  labels.SetValue("L", 1);
  EXPECT_EQ(Printed(&labels), "map:version L:1 ");

  ExportedVariableMap strings("evm_strings", "");
  // The length 5 keeps the NUL inside the string, yet printing stops there and gives ab.
  strings.SetValue("cut", std::string("ab\0cd", 5));
  strings.SetValue("spaced key", std::string("x y"));
  EXPECT_EQ(Printed(&strings), "map:class cut:ab spaced_key:\"x y\" ");
  strings.SetValue("cut", 2);  // replacing a fixed value
  strings.Erase("spaced key");
  EXPECT_EQ(Printed(&strings), "map:class cut:2 ");
  // The entry put in beforehand shows that GetKeys replaces the content of the set instead of
  // adding to it.
  std::set<std::string> keys{"stale"};
  strings.GetKeys(&keys);
  EXPECT_EQ(keys, std::set<std::string>{"cut"});
}

TEST(ExportedVariableMapTest, MultiKey) {
  ExportedVariableMap codes("evm_codes", std::vector<std::string>{"method", "code"}, nullptr);
  codes.SetValue({"GET", "200"}, 1);
  codes.SetValue({"PUT", "200"}, 2);
  codes.SetValue({"GET", "404"}, 3);
  EXPECT_TRUE(codes.HasKey(std::vector<std::string>{"GET", "404"}));
  // nullptr matches any value at its position, so GET.200 and PUT.200 go and GET.404 stays.
  codes.EraseMatchingKeys({nullptr, "200"});
  EXPECT_EQ(Printed(&codes), "map:method.code GET.404:3 ");
  EXPECT_DEATH(codes.HasKey(std::vector<std::string>{"GET"}), "Expected 2 but got 1");
  EXPECT_DEATH(
      ExportedVariableMap("evm_bad", std::vector<std::string>{"a b"}, nullptr),
      "Found illegal characters.*for ExportedVariableMap 'evm_bad'");
  EXPECT_DEATH(ExportedVariableMap("evm_none", std::vector<std::string>{}, nullptr),
               "Empty key vector provided to ExportedVariableMap 'evm_none'");

  // A map built from a single label has no key count to compare with, hence the -1 in the message.
  ExportedVariableMap single("evm_single", "k");
  EXPECT_DEATH(single.HasKey(std::vector<std::string>{"a"}), "Expected -1 but got 1");
}

TEST(ExportedVariableMapTest, QueryCallbacksRunOncePerPrint) {
  ExportedVariableMap map("evm_query", "k");
  int runs = 0;
  Callback1<ExportedVariableMapExportInterface*>* query =
      ToCallback([&runs, &map](ExportedVariableMapExportInterface* in) {
        EXPECT_EQ(in->map, &map);
        ++runs;
        in->map->SetValue("seen", runs);  // runs unlocked, so it may change the map
      });
  map.RegisterQueryCallback(query);
  // Registering the same callback twice still gives one run per print, and one removal is enough
  // to end it.
  map.RegisterQueryCallback(query);
  EXPECT_EQ(Printed(&map), "map:k seen:1 ");
  EXPECT_EQ(Printed(&map), "map:k seen:2 ");
  map.RemoveQueryCallback(query);
  EXPECT_EQ(Printed(&map), "map:k seen:2 ");
  EXPECT_EQ(runs, 2);
}

TEST(ExportedVariableMapTest, ReplacingRunningUserCallbackWaits) {
  ExportedVariableMap map("evm_wait", "k");
  Gate gate;
  map.IOBufferCallback("a", ToCallback(&Gate::Run, &gate, "slow"));
  map.SetValue("b", 1);
  std::string printed;
  std::thread printer([&] { printed = Printed(&map); });
  gate.running.WaitForNotification();

  map.SetValue("b", 2);  // a fixed entry: no wait while "a" runs
  std::atomic<bool> replaced{false};
  std::thread replacer([&] {
    map.IOBufferCallback("a", ToCallback(&PrintText, "new"));
    replaced = true;
  });
  absl::SleepFor(absl::Milliseconds(50));
  EXPECT_FALSE(replaced);
  gate.release.Notify();
  replacer.join();
  printer.join();
  EXPECT_TRUE(replaced);
  // The print had entered the old callback of a but not yet reached b, so it shows the old text
  // and the new number.
  EXPECT_EQ(printed, "map:k a:slow b:2 ");
  EXPECT_EQ(Printed(&map), "map:k a:new b:2 ");
}

TEST(ExportedVariableMapTest, PrintResumesAfterKeyAndEraseWaits) {
  ExportedVariableMap map("evm_resume", "k");
  Gate gate;
  map.SetValue("a", 1);
  map.IOBufferCallback("b", ToCallback(&Gate::Run, &gate, "slow"));
  map.SetValue("c", 3);
  std::string printed;
  std::thread printer([&] { printed = Printed(&map); });
  gate.running.WaitForNotification();
  // bb sorts between b and c, so the blocked print still meets it when it goes on from b.
  map.SetValue("bb", 2);  // a new key: no wait
  std::atomic<bool> erased{false};
  std::thread eraser([&] {
    // Erase waits for the running callback although that one belongs to b; a:1 was printed before.
    map.Erase("a");
    erased = true;
  });
  absl::SleepFor(absl::Milliseconds(50));
  EXPECT_FALSE(erased);
  gate.release.Notify();
  eraser.join();
  printer.join();
  EXPECT_EQ(printed, "map:k a:1 b:slow bb:2 c:3 ");
  EXPECT_EQ(map.Size(), 3u);
}

}  // namespace
