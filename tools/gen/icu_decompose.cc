// Reads hexadecimal code points, one a line (or a sequence of them separated
// by spaces), and writes for each "CP<TAB>NFKC<TAB>NFD(NFKC)" with the forms
// as space-separated hex code points. Built and run by
// gen_unicode_normalizer_map and gen_kenro_conversion_tables.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

static std::string Hex(const icu::UnicodeString& s) {
  std::string out;
  for (int32_t i = 0; i < s.length();) {
    UChar32 c = s.char32At(i);
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%s%04X", out.empty() ? "" : " ", c);
    out += buf;
    i += U16_LENGTH(c);
  }
  return out;
}

int main() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return 1;
  std::printf("# ICU %s Unicode %s\n", U_ICU_VERSION, U_UNICODE_VERSION);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    icu::UnicodeString in;
    const char* p = line.c_str();
    for (char* end = nullptr;; p = end) {
      const long cp = std::strtol(p, &end, 16);
      if (end == p) break;
      in.append(static_cast<UChar32>(cp));
    }
    icu::UnicodeString k = nfkc->normalize(in, status);
    icu::UnicodeString d = nfd->normalize(k, status);
    if (U_FAILURE(status)) return 1;
    std::printf("%s\t%s\t%s\n", Hex(in).c_str(), Hex(k).c_str(), Hex(d).c_str());
  }
  return 0;
}
