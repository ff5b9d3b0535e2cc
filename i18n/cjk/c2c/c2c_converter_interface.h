// The interface of Chinese script converter implementations and their
// registry. Implementations register a factory under a name at start-up;
// C2CConverter (c2c_converter.h) creates one by name and is what callers
// hold.
//
//   C2CConverterInterface* impl =
//       C2CConverterInterfaceRegisterer::CreateByNameOrDie("C2CConverter021606", nullptr);
#ifndef TOLVA_I18N_CJK_C2C_C2C_CONVERTER_INTERFACE_H_
#define TOLVA_I18N_CJK_C2C_C2C_CONVERTER_INTERFACE_H_

#include <cstdint>

#include "absl/strings/string_view.h"
#include "util/registration/registerer.h"

// 0 is no direction. Implementations treat every value but SC2TC as TC2SC.
enum C2CDirection : int32_t {
  SC2TC = 1,  // simplified characters to traditional ones
  TC2SC = 2,  // traditional characters to simplified ones
};

class C2CConverterInterface {
 public:
  virtual ~C2CConverterInterface() = default;

  // Converts one run of Chinese letters. On entry `*dst_len` is the capacity
  // of `dst`; on success it receives the bytes written, which are as many as
  // the input's.
  virtual bool Convert(const char* src, int src_len, char* dst, int* dst_len,
                       C2CDirection direction) const = 0;
  // As above; `flag` is ignored.
  virtual bool Convert(const char* src, int src_len, char* dst, int* dst_len,
                       C2CDirection direction, bool flag) const;
};

// Factories take the version part of the module-and-version string (or
// null) and return a new implementation owned by the caller.
class C2CConverterInterfaceRegisterer
    : public util_registration::FactoryRegisterer<C2CConverterInterface, const char*> {
 public:
  static bool IsValidName(absl::string_view name) { return Contains(name); }
};

#endif  // TOLVA_I18N_CJK_C2C_C2C_CONVERTER_INTERFACE_H_
