/*
 * Checks the map look-up and insertion helpers, the sorted-array search, the shared default object
 * and the deletion of owned pointers. Where a helper returns a reference to a particular object,
 * some cases compare addresses as well as values. The fatal helpers run as death tests that match
 * the failure message. Deletions are counted by a small type whose destructor raises a counter
 * held by the test.
 */
#include "util/qtl/map_util.h"

#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/string_view.h"
#include "gtest/gtest.h"
#include "util/qtl/ordered_find.h"
#include "util/qtl/stl_util.h"
#include "util/qtl/value_initialized_default.h"

namespace qtl {
namespace {

TEST(ValueInitializedDefaultTest, IsOneSharedEmptyObject) {
  const std::string& a = ValueInitializedDefault<std::string>();
  const std::string& b = ValueInitializedDefault<std::string>();
  EXPECT_EQ(&a, &b);
  EXPECT_TRUE(a.empty());
  // `new T()` zeroes an int, where `new T` would leave it indeterminate.
  EXPECT_EQ(ValueInitializedDefault<int>(), 0);
}

TEST(OrderedFindTest, FindsOnlyExactMatches) {
  static constexpr absl::string_view kSorted[] = {"b", "bb", "d", "de"};
  const absl::string_view* first = std::begin(kSorted);
  const absl::string_view* last = std::end(kSorted);
  // In an empty range `last` equals `first`, so this result means not found, although the array
  // does start with "b".
  EXPECT_EQ(internal_flat::ordered_find(first, first, "b"), first);  // empty
  EXPECT_EQ(internal_flat::ordered_find(first, last, "b"), first);
  EXPECT_EQ(internal_flat::ordered_find(first, last, "de"), last - 1);
  EXPECT_EQ(internal_flat::ordered_find(first, last, "bb"), first + 1);
  // The search stops at the first element not less than the key: "c" lands on "d" and the second
  // comparison rejects it. "e" and "dee" sort after all elements and land on `last`, which must be
  // tested before it is dereferenced.
  for (absl::string_view missing : {"", "a", "ba", "c", "dd", "e", "dee"}) {
    EXPECT_EQ(internal_flat::ordered_find(first, last, missing), last)
        << missing;
  }
}

TEST(MapUtilTest, FindHelpers) {
  std::map<std::string, std::string> m = {{"a", "1"}, {"b", "2"}};
  EXPECT_EQ(FindOrDie(m, "a"), "1");
  FindOrDie(m, "a") = "10";
  EXPECT_EQ(m["a"], "10");

  const std::string& missing = FindWithDefault(m, "zz");
  EXPECT_EQ(&missing, &ValueInitializedDefault<std::string>());
  EXPECT_EQ(FindWithDefault(m, "b"), "2");
  // Has to be a named string: the three-argument form returns a reference to it, and a literal
  // would become a temporary that dies with the statement.
  const std::string fallback = "none";
  EXPECT_EQ(&FindWithDefault(m, "zz", fallback), &fallback);

  EXPECT_EQ(FindOrNull(m, "zz"), nullptr);
  ASSERT_NE(FindOrNull(m, "b"), nullptr);
  EXPECT_EQ(*FindOrNull(m, "b"), "2");

  std::string copy = "untouched";
  EXPECT_FALSE(FindCopy(m, "zz", &copy));
  EXPECT_EQ(copy, "untouched");
  EXPECT_TRUE(FindCopy(m, "b", &copy));
  EXPECT_EQ(copy, "2");

  EXPECT_TRUE(ContainsKey(m, "a"));
  EXPECT_FALSE(ContainsKey(m, "c"));
  std::set<int> s = {3};
  EXPECT_TRUE(ContainsKey(s, 3));

  int x = 5;
  // FindPtrOrNull returns the stored pointer itself, where FindOrNull would return the address of
  // that pointer inside the map.
  absl::flat_hash_map<int, int*> ptrs = {{1, &x}};
  EXPECT_EQ(FindPtrOrNull(ptrs, 1), &x);
  EXPECT_EQ(FindPtrOrNull(ptrs, 2), nullptr);
}

TEST(MapUtilTest, FindWithDefaultOfSetValuedMap) {
  std::map<uint32_t, std::set<std::string>> zones;
  // The returned reference is to the set inside the map, so "x" is added in place.
  InsertKeyOrDie(&zones, 7).insert("x");
  EXPECT_EQ(FindWithDefault(zones, 7).count("x"), 1u);
  EXPECT_TRUE(FindWithDefault(zones, 8).empty());
  EXPECT_EQ(&FindWithDefault(zones, 8), &FindWithDefault(zones, 9));
}

TEST(MapUtilTest, InsertIfNotPresentKeepsTheFirstValue) {
  std::map<std::string, std::string> m;
  std::string first = "first";
  EXPECT_TRUE(InsertIfNotPresent(&m, "k", std::move(first)));
  EXPECT_FALSE(InsertIfNotPresent(&m, "k", std::string("second")));
  EXPECT_EQ(m.at("k"), "first");
  // The braces form a whole key/value pair, which selects the two-argument overload; that one uses
  // insert rather than try_emplace.
  EXPECT_FALSE(InsertIfNotPresent(&m, {"k", "pair"}));
  EXPECT_EQ(m.at("k"), "first");

  std::set<int> s;
  EXPECT_TRUE(InsertIfNotPresent(&s, 1));
  EXPECT_FALSE(InsertIfNotPresent(&s, 1));
}

TEST(MapUtilTest, UpdateAndLookupOrInsert) {
  std::map<std::string, int> m;
  EXPECT_TRUE(InsertOrUpdate(&m, "a", 1));
  EXPECT_FALSE(InsertOrUpdate(&m, "a", 2));
  EXPECT_EQ(m.at("a"), 2);
  EXPECT_EQ(LookupOrInsert(&m, "a", 9), 2);
  EXPECT_EQ(LookupOrInsert(&m, "b", 9), 9);
  InsertOrDie(&m, "c", 3);
  EXPECT_EQ(m.at("c"), 3);
  EXPECT_EQ(InsertKeyOrDie(&m, "d"), 0);
}

// Each statement dies in a child process, so the map here stays as it was. Some patterns contain
// the text of the CHECK condition, so renaming `it`, `m`, `res` or `value` in the helpers breaks
// them.
TEST(MapUtilDeathTest, FatalFormsNameTheKey) {
  std::map<std::string, int> m = {{"present", 1}};
  EXPECT_DEATH(FindOrDie(m, "absent"),
               "it != m.end\\(\\).*Map key not found: absent");
  EXPECT_DEATH(InsertOrDie(&m, "present", 2), "duplicate key: present");
  EXPECT_DEATH(InsertKeyOrDie(&m, "present"),
               "res.second.*duplicate key: present");

  std::map<std::string, std::string> text = {{"k", "v"}};
  // The message shows the rejected pair with "w", not the stored "v".
  EXPECT_DEATH(InsertOrDie(&text, {"k", "w"}),
               "InsertIfNotPresent\\(m, value\\).*duplicate value: \\(k, w\\)");
  std::set<int> s = {4};
  EXPECT_DEATH(InsertOrDie(&s, 4), "duplicate value: 4");
}

struct Counted {
  explicit Counted(int* deleted) : deleted(deleted) {}
  ~Counted() { ++*deleted; }
  int* deleted;
};

TEST(StlUtilTest, DeletesPointedObjectsAndSkipsNull) {
  int deleted = 0;
  std::vector<Counted*> v = {new Counted(&deleted), nullptr,
                             new Counted(&deleted)};
  STLDeleteContainerPointers(v.begin(), v.end());
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(v.size(), 3u);  // the caller clears

  // The assignment drops the two dangling pointers left by the previous call; otherwise
  // STLDeleteElements would delete them again.
  v = {new Counted(&deleted)};
  STLDeleteElements(&v);
  EXPECT_EQ(deleted, 3);
  EXPECT_TRUE(v.empty());

  // The null under key 2 is skipped, so the count rises only from 3 to 4, yet both entries are
  // removed.
  std::map<int, Counted*> m = {{1, new Counted(&deleted)}, {2, nullptr}};
  STLDeleteValues(&m);
  EXPECT_EQ(deleted, 4);
  EXPECT_TRUE(m.empty());
}

}  // namespace
}  // namespace qtl
