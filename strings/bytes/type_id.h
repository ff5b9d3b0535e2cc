// A process-unique token per type, compared by address. Lets code recognise
// a concrete class behind an interface without run-time type information.
//
//   if (sink->GetTypeId() == TOLVAx_strings::TypeId::For<MySink>()) ...
#ifndef TOLVA_STRINGS_BYTES_TYPE_ID_H_
#define TOLVA_STRINGS_BYTES_TYPE_ID_H_

namespace TOLVAx_strings {

class TypeId {
 public:
  // The null token, which no type has.
  constexpr TypeId() = default;

  template <typename T>
  static TypeId For() {
    static const char token = 0;
    return TypeId(&token);
  }

  const void* address() const { return address_; }
  friend bool operator==(TypeId a, TypeId b) { return a.address_ == b.address_; }
  friend bool operator!=(TypeId a, TypeId b) { return a.address_ != b.address_; }

 private:
  explicit constexpr TypeId(const void* address) : address_(address) {}
  const void* address_ = nullptr;
};

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_BYTES_TYPE_ID_H_
