// Reads hexadecimal code points, one a line, and writes for each
// "CP<TAB>NFKC<TAB>NFD(NFKC)" with the forms as space-separated hex code
// points. Built and run by gen_unicode_normalizer_map only.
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
    UChar32 cp = static_cast<UChar32>(std::strtol(line.c_str(), nullptr, 16));
    icu::UnicodeString in(cp);
    icu::UnicodeString k = nfkc->normalize(in, status);
    icu::UnicodeString d = nfd->normalize(k, status);
    if (U_FAILURE(status)) return 1;
    std::printf("%04X\t%s\t%s\n", cp, Hex(k).c_str(), Hex(d).c_str());
  }
  return 0;
}
