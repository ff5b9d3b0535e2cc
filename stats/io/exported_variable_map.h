// A monitoring variable whose entries are printers: each key holds a
// callback that writes the entry's value when the variable prints. Fixed
// values print under the variable's mutex; user callbacks run without it, and
// changing or removing an entry whose callback may be running waits for it.
//
//   static ExportedVariableMap labels("build-label-map", "version");
//   labels.SetValue("L", 1);                          // prints "map:version L:1 "
//   labels.IOBufferCallback("now", ToCallback(&PrintNow));
#ifndef TOLVA_STATS_IO_EXPORTED_VARIABLE_MAP_H_
#define TOLVA_STATS_IO_EXPORTED_VARIABLE_MAP_H_

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/types/span.h"
#include "base/context/callback.h"
#include "base/context/to_callback.h"
#include "iobuffer/iobuffer.h"
#include "stats/io/exported_variable.h"

class ExportedVariableMap;

// What a query callback receives: the map and the buffer being printed.
struct ExportedVariableMapExportInterface {
  ExportedVariableMap* map;
  IOBuffer* out;
};

class ExportedVariableMap : public ExportedVariableList {
 public:
  struct ValueNode {
    bool run_unlocked = false;
    Callback1<IOBuffer*>* callback = nullptr;
  };
  using CallbackList = std::list<Callback1<ExportedVariableMapExportInterface*>*>;

  template <typename T>
  struct ValueHandler {
    static void WriteSimpleValueToIOBuffer(T value, IOBuffer* out);
  };

  // An empty single key name prints as "class".
  ExportedVariableMap(absl::string_view name, absl::string_view key_name);
  ExportedVariableMap(absl::string_view name, absl::string_view key_name,
                      const char* docstring);
  // Multi-key: key names without "." or white space (fatal otherwise).
  ExportedVariableMap(absl::string_view name, absl::Span<const std::string> key_names,
                      const char* docstring);
  ~ExportedVariableMap() override;

  // A printer of the fixed value (int or std::string).
  template <typename T>
  void SetValue(absl::string_view key, const T& value) {
    Callback1<IOBuffer*>* printer = ToCallback(&ValueHandler<T>::WriteSimpleValueToIOBuffer, value);
    InternalSet(key, ValueNode{false, printer});
  }
  template <typename T>
  void SetValue(const std::vector<std::string>& key, const T& value) {
    SetValue(Key(key), value);
  }
  // Takes ownership of the repeatable callback, run at each print unlocked.
  void IOBufferCallback(absl::string_view key, Callback1<IOBuffer*>* callback);
  void InternalSet(absl::string_view key, ValueNode node);

  size_t Size() const;
  bool HasKey(absl::string_view key) const;
  bool HasKey(const std::vector<std::string>& key) const;
  void GetKeys(std::set<std::string>* keys) const;
  void Erase(absl::string_view key);
  void Erase(const std::vector<std::string>& key);
  // Erases the keys whose elements match; a null element matches any.
  void EraseMatchingKeys(const std::vector<const char*>& pattern);
  void Clear();

  // Runs at the start of every print; the map owns it. A second
  // registration of the same pointer is ignored.
  void RegisterQueryCallback(Callback1<ExportedVariableMapExportInterface*>* callback);
  void RemoveQueryCallback(Callback1<ExportedVariableMapExportInterface*>* callback);

  void PrintMe(IOBuffer* out) override;

 private:
  ExportedVariableMap(absl::string_view name, std::unique_ptr<absl::Mutex> mutex,
                      const char* docstring);
  std::string Key(const std::vector<std::string>& key) const;
  // Waits until no callback of this map runs unlocked.
  void WaitForCallbacks();
  void CallbackFinished();
  void ClearLocked();

  std::unique_ptr<absl::Mutex> owned_mutex_;
  std::map<std::string, ValueNode, std::less<>> map_;
  std::string key_name_;
  std::unique_ptr<CallbackList> query_callbacks_;
  int active_callbacks_ = 0;
  absl::CondVar callbacks_done_;
  int key_size_ = -1;
};

template <>
void ExportedVariableMap::ValueHandler<int>::WriteSimpleValueToIOBuffer(int value, IOBuffer* out);
template <>
void ExportedVariableMap::ValueHandler<std::string>::WriteSimpleValueToIOBuffer(std::string value,
                                                                              IOBuffer* out);

#endif  // TOLVA_STATS_IO_EXPORTED_VARIABLE_MAP_H_
