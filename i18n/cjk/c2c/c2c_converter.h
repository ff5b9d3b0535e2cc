// C2CConverter: converts Chinese text between simplified and traditional
// characters. Text outside runs of Chinese letters is copied; the runs go to
// an implementation created by name from the C2C registry (the flag
// c2c_converter, default "C2CConverter021606", for the default
// constructor). Output always has the input's length.
//
//   C2CConverter converter;
//   std::string text = "头发";
//   converter.ConvertString(&text, SC2TC);                  // "頭髮"
//   converter.ConvertString(&text, i18n::languages::CHINESE_T);  // back
//
// Ill-formed UTF-8 bytes come out as spaces. A converter is immutable once
// built and may be used from several threads at once.
#ifndef TOLVA_I18N_CJK_C2C_C2C_CONVERTER_H_
#define TOLVA_I18N_CJK_C2C_C2C_CONVERTER_H_

#include <memory>
#include <string>

#include "i18n/cjk/c2c/c2c_converter_interface.h"
#include "i18n/identifiers/language_code.h"
#include "i18n/languages/language.pb.h"

class C2CConverter {
 public:
  // The implementation the flag c2c_converter names.
  C2CConverter();
  // "Name" or "Name+version"; six digits alone stand for
  // "C2CConverterBTWrapper+digits". An unregistered name or more than one
  // '+' ends the process: this is program configuration.
  explicit C2CConverter(const char* module_and_version);
  C2CConverter(const C2CConverter&) = delete;
  C2CConverter& operator=(const C2CConverter&) = delete;
  virtual ~C2CConverter();

  // On entry `*dst_len` is the capacity of `dst`, which must be at least
  // `src_len` (else an ERROR log and false); on success it receives the
  // bytes written. False for empty input.
  virtual bool Convert(const char* src, int src_len, char* dst, int* dst_len,
                       C2CDirection direction) const;

  // In place; true when converted. On failure (an empty text, one of 2 GiB
  // or more) the text is unchanged.
  bool ConvertString(std::string* utf8str, C2CDirection direction) const;
  // Hant codes convert to simplified, Hans codes to traditional; codes of
  // other languages leave the text alone and answer true.
  bool ConvertString(std::string* utf8str, i18n_identifiers::LanguageCode code) const;
  // CHINESE_T converts to simplified, CHINESE to traditional; other
  // languages leave the text alone and answer true.
  bool ConvertString(std::string* utf8str, i18n::languages::Language language) const;

 private:
  void Initialize(const char* module_and_version);

  std::unique_ptr<C2CConverterInterface> impl_;
};

#endif  // TOLVA_I18N_CJK_C2C_C2C_CONVERTER_H_
