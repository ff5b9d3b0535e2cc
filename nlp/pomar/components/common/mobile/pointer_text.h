// The text form of a memory address, and the registry of live model
// blocks that component-spec texts name.
//
//   std::string text = SimplePtoa(p);      // lower-case hex, "0" for null
//   void* q;
//   if (SimpleAtop(text, &q)) ...           // q == p
//
// A spec text comes from a package and must not aim a reader at an
// arbitrary address. So the writer of a spec registers the block it hands
// over and writes the block's handle instead of its address; the reader
// accepts only a live handle and takes the registered size:
//
//   LiveModelBlock block(model_bytes.data(), model_bytes.size());
//   spec += ":model_data_address=" + SimplePtoa(block.handle());
//   ...
//   void* handle;
//   absl::string_view bytes;
//   if (SimpleAtop(value, &handle) && FindLiveModelBlock(handle, &bytes)) ...
//
// A model that is loaded already is handed over the same way, so that every
// component built from the spec shares the one loaded, immutable model
// rather than loading a copy of its bytes each:
//
//   LiveSharedModel shared(std::shared_ptr<const Tokenizer>(tokenizer));
//   spec += ":shared_model=" + SimplePtoa(shared.handle());
//   ...
//   std::shared_ptr<const Tokenizer> model = FindLiveSharedModel<Tokenizer>(handle);
//   // or, from the spec's text: FindLiveSharedModelByText<Tokenizer>(value)
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_POINTER_TEXT_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_POINTER_TEXT_H_

#include <cstddef>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "absl/strings/string_view.h"

namespace nlp_pomar {
namespace mobile {

// The address as lower-case hexadecimal digits without prefix or leading
// zeros; "0" for null.
std::string SimplePtoa(const void* p);

// Reads an unsigned 64-bit hexadecimal number: surrounding ASCII white
// space, an optional "+", an optional "0x"/"0X" followed by digits, digits
// of either case. False for a null `p` (silently) and, after logging
// "Unable to parse " + text + " as a radix 16 uint64", for anything else,
// "-" signs and values above 2^64 - 1 included.
bool SimpleAtop(absl::string_view text, void** p);

// Registers [data, data + size) as a live model block while it lives. Its
// handle is an opaque token, never an address, and is not reused.
class LiveModelBlock {
 public:
  LiveModelBlock(const void* data, size_t size);
  ~LiveModelBlock();
  LiveModelBlock(const LiveModelBlock&) = delete;
  LiveModelBlock& operator=(const LiveModelBlock&) = delete;

  const void* handle() const { return handle_; }

 private:
  const void* handle_;
};

// The bytes of the live block with this handle; false, after an error log,
// when no live block has it.
bool FindLiveModelBlock(const void* handle, absl::string_view* bytes);

// Registers a loaded model of type T while it lives. Its handle comes from
// the blocks' counter: it names no block, and no model of another type.
class LiveSharedModel {
 public:
  template <typename T>
  explicit LiveSharedModel(std::shared_ptr<const T> model)
      : LiveSharedModel(std::shared_ptr<const void>(std::move(model)), typeid(T)) {}
  ~LiveSharedModel();
  LiveSharedModel(const LiveSharedModel&) = delete;
  LiveSharedModel& operator=(const LiveSharedModel&) = delete;

  const void* handle() const { return handle_; }

 private:
  LiveSharedModel(std::shared_ptr<const void> model, std::type_index type);

  const void* handle_;
};

// A share of the live model of `type` with this handle; null, after an
// error log, when no live model of that type has it.
std::shared_ptr<const void> FindLiveSharedModel(const void* handle, std::type_index type);

template <typename T>
std::shared_ptr<const T> FindLiveSharedModel(const void* handle) {
  return std::static_pointer_cast<const T>(FindLiveSharedModel(handle, typeid(T)));
}

// The same for a handle written as SimplePtoa writes it; null for text
// that is no handle.
template <typename T>
std::shared_ptr<const T> FindLiveSharedModelByText(absl::string_view handle_text) {
  void* handle = nullptr;
  if (!SimpleAtop(handle_text, &handle)) return nullptr;
  return FindLiveSharedModel<T>(handle);
}

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_POINTER_TEXT_H_
