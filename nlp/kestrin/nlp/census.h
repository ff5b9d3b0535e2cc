// Census: named running statistics of the phrase-based decoder. Each name
// owns a tracker of one numeric type that keeps the count, sum, sum of
// squares, minimum and maximum of what it observed; the type is fixed by
// the name's first use. Timer cycles go in as CPU, wall-clock and idle
// seconds.
//
//   kestrin_nlp::Census census;
//   census.Get<int32_t>("hyps").Add(12);
//   kestrin_nlp::Add("expand", cycle, &census);  // "expand/CPU", "/Wall", "/Idle"
//   std::string line = census.Print();           // "expand/CPU/num=1\t..."
//
// Censuses group censuses by name. A census has no lock: one decoding uses
// it at a time. Converting a census to and from its messages is not done on
// this platform and stops the process (nothing asks for it).
#ifndef TOLVA_NLP_KESTRIN_NLP_CENSUS_H_
#define TOLVA_NLP_KESTRIN_NLP_CENSUS_H_

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "absl/log/check.h"
#include "absl/strings/string_view.h"
#include "nlp/kestrin/base/timer.h"
#include "nlp/kestrin/nlp/census.pb.h"

namespace kestrin_nlp {

// The type code of each tracker value type.
template <typename T>
struct CensusType;
template <>
struct CensusType<int32_t> : std::integral_constant<CensusPB_Type, CensusPB::INT32> {};
template <>
struct CensusType<int64_t> : std::integral_constant<CensusPB_Type, CensusPB::INT64> {};
template <>
struct CensusType<uint32_t> : std::integral_constant<CensusPB_Type, CensusPB::UINT32> {};
template <>
struct CensusType<uint64_t> : std::integral_constant<CensusPB_Type, CensusPB::UINT64> {};
template <>
struct CensusType<float> : std::integral_constant<CensusPB_Type, CensusPB::FLOAT> {};
template <>
struct CensusType<double> : std::integral_constant<CensusPB_Type, CensusPB::DOUBLE> {};

namespace census_internal {

// Integer trackers wrap around instead of overflowing.
template <typename T>
T WrappingAdd(T a, T b) {
  if constexpr (std::is_integral_v<T>) {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
  } else {
    return a + b;
  }
}

template <typename T>
T WrappingMul(T a, T b) {
  if constexpr (std::is_integral_v<T>) {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
  } else {
    return a * b;
  }
}

}  // namespace census_internal

// Statistics of one name, all in T (the count too).
template <typename T>
struct Tracker {
  T num = 0;
  T sum = 0;
  T sum2 = 0;
  // The extremes start at the far ends of T's finite range.
  T min = std::numeric_limits<T>::max();
  T max = std::numeric_limits<T>::lowest();

  // One observation.
  void Add(T x) {
    num = census_internal::WrappingAdd<T>(num, 1);
    sum = census_internal::WrappingAdd(sum, x);
    sum2 = census_internal::WrappingAdd(sum2, census_internal::WrappingMul(x, x));
    if (x < min) min = x;
    if (x > max) max = x;
  }
};

class Census {
 public:
  // What a census owns per name.
  struct Obj {
    virtual ~Obj() = default;
  };
  template <typename T>
  struct ObjT : Obj {
    T value;
  };
  struct Item {
    std::unique_ptr<Obj> obj;
    // The code of the tracker `obj` holds.
    CensusPB_Type type = CensusPB::UNKNOWN;
  };

  Census() = default;
  Census(Census&&) = default;
  Census& operator=(Census&&) = default;

  // The tracker of `name`, made on first use. Asking for a name under
  // another type than its first stops the process. The reference lives
  // until the census is cleared or destroyed.
  template <typename T>
  Tracker<T>& Get(const std::string& name) {
    constexpr CensusPB_Type type = CensusType<T>::value;
    Item* item = &items_[name];
    if (item->obj == nullptr) {
      item->obj = std::make_unique<ObjT<Tracker<T>>>();
      item->type = type;
    }
    CHECK_EQ(type, item->type) << name;
    return static_cast<ObjT<Tracker<T>>*>(item->obj.get())->value;
  }

  // Adds each of `other`'s trackers to the tracker of its name here: counts
  // and sums add up, the extremes widen. A name held here under another
  // type stops the process.
  void Merge(const Census& other);

  // One line: per name in byte order, "<name>/num=", "/sum=", "/mean=",
  // "/std=", "/min=" and "/max=" fields, tab-separated, without a final
  // newline. Empty for an empty census.
  std::string Print() const;

  // Not done on this platform: both stop the process, except that an empty
  // census serializes to an empty message.
  void Serialize(CensusPB* pb) const;
  void Deserialize(const CensusPB& pb);

  void Clear() { items_.clear(); }

  const std::map<std::string, Item>& items() const { return items_; }

 private:
  std::map<std::string, Item> items_;
};

class Censuses {
 public:
  // The census of `name`, made empty on first use.
  Census& Get(const std::string& name) { return censuses_[name]; }

  // Each census of `other` merges into the census of its name here.
  void Merge(const Censuses& other);

  // Per census in name order, its name glued to its Print() line; lines
  // end in "\n" but the last.
  std::string Print() const;

  // As Census: only censuses without items serialize; deserializing any
  // census stops the process.
  void Serialize(CensusesPB* pb) const;
  void Deserialize(const CensusesPB& pb);

  const std::map<std::string, Census>& censuses() const { return censuses_; }

 private:
  std::map<std::string, Census> censuses_;
};

// Records `cycle` as double trackers under `name` + "/CPU", "/Wall" and
// "/Idle" (wall minus CPU, 0 when negative), in seconds. Set keeps the
// cycle as each tracker's only observation; Add adds it as one more.
void Set(absl::string_view name, const kestrin_base::Timer::Cycle& cycle, Census* census);
void Add(absl::string_view name, const kestrin_base::Timer::Cycle& cycle, Census* census);

}  // namespace kestrin_nlp

#endif  // TOLVA_NLP_KESTRIN_NLP_CENSUS_H_
