/*
 * Forwards the flagged Convert to the implementation's five-argument override, so both forms give
 * one result.
 */
#include "i18n/cjk/c2c/c2c_converter_interface.h"

bool C2CConverterInterface::Convert(const char* src, int src_len, char* dst, int* dst_len,
                                    C2CDirection direction, bool /*flag*/) const {
  return Convert(src, src_len, dst, dst_len, direction);
}
