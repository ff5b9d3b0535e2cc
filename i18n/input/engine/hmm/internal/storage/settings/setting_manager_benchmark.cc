// A setting read as the engine's clients do it, taking a counted holder of
// the value and giving it back, on 8 threads at once, beside the plain form
// of the same store: one absl::Mutex over a flat_hash_map of
// shared_ptr<std::string>.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/base/tagged_refcounted_ptr.h"

namespace i18n_input::engine::hmm {
namespace {

// 4 engines x 27 setting types of the default user, values of 64 bytes.
constexpr int kSettingBenchEngines = 4;
constexpr int kSettingBenchFirstType = 20;
constexpr int kSettingBenchTypes = 27;

std::string SettingBenchEngine(int i) { return absl::StrCat("xx-en#", i); }
std::string SettingBenchValue(int engine, int type) {
  return std::string(64, static_cast<char>('a' + (engine * 31 + type) % 26));
}

SettingManager& SettingBenchManager() {
  static SettingManager* manager = [] {
    auto* m = new SettingManager;
    for (int e = 0; e < kSettingBenchEngines; ++e) {
      for (int t = 0; t < kSettingBenchTypes; ++t) {
        m->EnrollSetting(SettingBenchEngine(e), "default_user", kSettingBenchFirstType + t,
                         SettingBenchValue(e, t));
      }
    }
    return m;
  }();
  return *manager;
}

// The baseline store, in its plain form: the key is built for each look-up
// (the ids here are short enough to stay inside their strings).
class SharedPtrSettingStore {
 public:
  void Enroll(const std::string& engine_id, const std::string& user_id, int type,
              const std::string& value) {
    absl::MutexLock lock(&mutex_);
    map_[Key{{engine_id, user_id}, type}] = std::make_shared<const std::string>(value);
  }
  std::shared_ptr<const std::string> Get(const std::string& engine_id,
                                         const std::string& user_id, int type) {
    absl::MutexLock lock(&mutex_);
    auto it = map_.find(Key{{engine_id, user_id}, type});
    return it == map_.end() ? nullptr : it->second;
  }

 private:
  using Key = std::pair<std::pair<std::string, std::string>, int>;
  absl::Mutex mutex_;
  absl::flat_hash_map<Key, std::shared_ptr<const std::string>> map_;
};

SharedPtrSettingStore& SettingBenchBaseline() {
  static SharedPtrSettingStore* store = [] {
    auto* s = new SharedPtrSettingStore;
    for (int e = 0; e < kSettingBenchEngines; ++e) {
      for (int t = 0; t < kSettingBenchTypes; ++t) {
        s->Enroll(SettingBenchEngine(e), "default_user", kSettingBenchFirstType + t,
                  SettingBenchValue(e, t));
      }
    }
    return s;
  }();
  return *store;
}

// Each thread walks the keys from its own starting point.
template <typename Read>
void SettingBenchRun(benchmark::State& state, Read read) {
  std::vector<std::string> engines;
  for (int e = 0; e < kSettingBenchEngines; ++e) engines.push_back(SettingBenchEngine(e));
  const std::string user = "default_user";
  int i = state.thread_index() * 7;
  for (auto _ : state) {
    const std::string& engine = engines[i % kSettingBenchEngines];
    const int type = kSettingBenchFirstType + i % kSettingBenchTypes;
    benchmark::DoNotOptimize(read(engine, user, type));
    ++i;
  }
}

void BM_RefAndGetSetting(benchmark::State& state) {
  SettingManager& manager = SettingBenchManager();
  SettingBenchRun(state, [&](const std::string& engine, const std::string& user, int type) {
    TaggedRefcountedPtr<std::string>* holder = manager.RefAndGetSetting(engine, user, type);
    const size_t size = holder->get()->size();
    holder->DecRef();
    return size;
  });
}
BENCHMARK(BM_RefAndGetSetting)->Threads(1)->Threads(8)->UseRealTime();

void BM_MutexMapSharedPtr(benchmark::State& state) {
  SharedPtrSettingStore& store = SettingBenchBaseline();
  SettingBenchRun(state, [&](const std::string& engine, const std::string& user, int type) {
    std::shared_ptr<const std::string> value = store.Get(engine, user, type);
    return value->size();
  });
}
BENCHMARK(BM_MutexMapSharedPtr)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
}  // namespace i18n_input::engine::hmm
