/*
 * Keeps typed running statistics under names, merges them and prints them as tab-separated text.
 * An item stores its tracker behind an untyped base pointer next to a type code, so reading one
 * goes through a visitor that switches on the code and hands the typed tracker to a generic
 * lambda. Merging and timer recording write through Get, which creates a missing tracker and stops
 * the process when the type differs. The grouped form repeats each operation per named census and
 * leaves the work on the items to it.
 */
#include "nlp/kestrin/nlp/census.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "strings/numbers/numbers.h"
#include "strings/pieces/strip.h"

namespace kestrin_nlp {
namespace {

// Calls `f` with the tracker of `item`, typed by its code; an item of
// another code stops the process.
template <typename F>
void VisitTracker(const Census::Item& item, F&& f) {
  // The downcasts are unchecked and rely on Get having set `obj` and `type` together from the same
  // T. A new value type needs a case here, a CensusType specialization and a Number overload.
  switch (item.type) {
    case CensusPB::INT32:
      return f(static_cast<const Census::ObjT<Tracker<int32_t>>&>(*item.obj).value);
    case CensusPB::INT64:
      return f(static_cast<const Census::ObjT<Tracker<int64_t>>&>(*item.obj).value);
    case CensusPB::UINT32:
      return f(static_cast<const Census::ObjT<Tracker<uint32_t>>&>(*item.obj).value);
    case CensusPB::UINT64:
      return f(static_cast<const Census::ObjT<Tracker<uint64_t>>&>(*item.obj).value);
    case CensusPB::FLOAT:
      return f(static_cast<const Census::ObjT<Tracker<float>>&>(*item.obj).value);
    case CensusPB::DOUBLE:
      return f(static_cast<const Census::ObjT<Tracker<double>>&>(*item.obj).value);
    default:
      LOG(FATAL) << "unsupported type";
  }
}

// Overloads let the generic lambda in Print pick the format from the field's type. Mean and
// deviation are doubles even for an integer tracker, so they take the double overload.
std::string Number(int32_t v) { return absl::StrCat(v); }
std::string Number(int64_t v) { return absl::StrCat(v); }
std::string Number(uint32_t v) { return absl::StrCat(v); }
std::string Number(uint64_t v) { return absl::StrCat(v); }
std::string Number(float v) { return TOLVAx_strings::RoundTripFtoa(v); }
std::string Number(double v) { return TOLVAx_strings::RoundTripDtoa(v); }

// One timer value in seconds, kept alone (`set`) or added.
void Record(Tracker<double>* t, double v, bool set) {
  // Setting overwrites all five fields, so nothing of earlier values survives.
  if (set) {
    t->num = 1.0;
    t->sum = v;
    t->sum2 = v * v;
    t->min = v;
    t->max = v;
    return;
  }
  t->num += 1.0;
  t->sum += v;
  // The fused form rounds once instead of twice. Values 1.0 and 0.5 give a sum of squares of 1.25.
  t->sum2 = std::fma(v, v, t->sum2);
  if (v < t->min) t->min = v;
  if (v > t->max) t->max = v;
}

void RecordCycle(absl::string_view name, const kestrin_base::Timer::Cycle& cycle, Census* census,
                 bool set) {
  // Cycle counts are nanoseconds: 500'000'000 becomes 0.5 seconds.
  const double cpu = static_cast<double>(cycle.cpu) * 1e-9;
  const double wall = static_cast<double>(cycle.wall) * 1e-9;
  const double idle = std::max(0.0, wall - cpu);
  // The three trackers are fetched in turn, so a name already held under a non-double type stops
  // the process at that point, after the earlier ones were recorded.
  Record(&census->Get<double>(absl::StrCat(name, "/CPU")), cpu, set);
  Record(&census->Get<double>(absl::StrCat(name, "/Wall")), wall, set);
  Record(&census->Get<double>(absl::StrCat(name, "/Idle")), idle, set);
}

}  // namespace

void Census::Merge(const Census& other) {
  for (const auto& [name, item] : other.items_) {
    // The init-capture `&name = name` is there because a structured binding cannot be captured
    // directly before C++20.
    VisitTracker(item, [this, &name = name](const auto& theirs) {
      using T = decltype(theirs.num);
      // A name missing here starts with zero sums and extremes at the far ends of the range, so
      // merging into it reproduces the other tracker. An untouched tracker also creates its name
      // here.
      Tracker<T>& mine = Get<T>(name);
      mine.num = census_internal::WrappingAdd(mine.num, theirs.num);
      mine.sum = census_internal::WrappingAdd(mine.sum, theirs.sum);
      mine.sum2 = census_internal::WrappingAdd(mine.sum2, theirs.sum2);
      if (theirs.min < mine.min) mine.min = theirs.min;
      if (!(theirs.max < mine.max)) mine.max = theirs.max;
    });
  }
}

std::string Census::Print() const {
  std::string line;
  for (const auto& [name, item] : items_) {
    VisitTracker(item, [&line, &name = name](const auto& t) {
      // Dividing by at least 1 keeps an untouched tracker from computing 0/0; its mean and
      // deviation print as 0.
      const double n = std::max(static_cast<double>(t.num), 1.0);
      const double mean = static_cast<double>(t.sum) / n;
      // The deviation is the root of the mean square minus the squared mean. For 2 and 4 that is
      // 20/2 - 3*3 = 1, so 1. The absolute value keeps a slightly negative difference from
      // rounding from turning into NaN under the root.
      const double stddev =
          std::sqrt(std::fabs(std::fma(-mean, mean, static_cast<double>(t.sum2) / n)));
      if (!line.empty()) line += '\t';
      absl::StrAppend(&line, name, "/num=", Number(t.num), "\t", name, "/sum=", Number(t.sum), "\t",
                      name, "/mean=", Number(mean), "\t", name, "/std=", Number(stddev), "\t", name,
                      "/min=", Number(t.min), "\t", name, "/max=", Number(t.max));
    });
  }
  return line;
}

void Census::Serialize(CensusPB* pb) const {
  // Clearing comes before the empty check, so a reused message does not keep old items.
  pb->Clear();
  if (items_.empty()) return;
  const auto& [name, item] = *items_.begin();
  pb->add_item()->set_name(name);
  VisitTracker(item, [](const auto&) { LOG(FATAL) << "NOT SUPPORTED ON MOBILE PLATFORMS"; });
}

void Census::Deserialize(const CensusPB&) {
  Clear();
  LOG(FATAL) << "NOT IMPLEMENTED FOR MOBILE PLATFORMS";
}

void Censuses::Merge(const Censuses& other) {
  // Indexing creates a missing census first, so even an empty census of `other` leaves its name
  // here.
  for (const auto& [name, census] : other.censuses_) censuses_[name].Merge(census);
}

std::string Censuses::Print() const {
  std::string text;
  for (const auto& [name, census] : censuses_) absl::StrAppend(&text, name, census.Print(), "\n");
  TOLVAx_strings::StripTrailingNewline(&text);
  return text;
}

void Censuses::Serialize(CensusesPB* pb) const {
  pb->Clear();
  // A census without items still gets a survey with its name; the first one with items stops the
  // process.
  for (const auto& [name, census] : censuses_) {
    CensusesPB_Survey* survey = pb->add_survey();
    survey->set_name(name);
    census.Serialize(survey->mutable_census());
  }
}

void Censuses::Deserialize(const CensusesPB& pb) {
  censuses_.clear();
  if (pb.survey().empty()) return;
  // Looking at the first survey is enough, because the call below does not return.
  const CensusesPB_Survey& survey = pb.survey(0);
  censuses_[survey.name()].Deserialize(survey.census());
}

void Set(absl::string_view name, const kestrin_base::Timer::Cycle& cycle, Census* census) {
  RecordCycle(name, cycle, census, /*set=*/true);
}

void Add(absl::string_view name, const kestrin_base::Timer::Cycle& cycle, Census* census) {
  RecordCycle(name, cycle, census, /*set=*/false);
}

}  // namespace kestrin_nlp
