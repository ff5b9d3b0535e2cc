/*
 * Finds the known top-level domain of a host and converts names between Unicode and ASCII through
 * ICU. ExtractTLD cuts off a port, converts the rest with ToASCII and looks up the last label with
 * IsTLD. Both conversions share Convert. The domain table and the ICU instance are created on
 * first use and kept for the life of the process.
 */
#include "webutil/url/url.h"

#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include <cstdio>
#include <memory>

#include "absl/base/call_once.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "base/memory/intern_table.h"
#include "net/base/ip_address.h"
#include "webutil/url/tld_list_data.h"

namespace webutil_url {
namespace {

// The top-level domains, interned once; read-only afterwards.
TOLVAx_strings::InternTable* known_tlds = nullptr;
// known_tlds may be read only after call_once has passed this flag, as IsTLD does.
absl::once_flag known_tlds_once;

void BuildKnownTlds() {
  CHECK(known_tlds == nullptr) << "known_tlds == nullptr";
  auto* table = new TOLVAx_strings::InternTable(128);
  for (int i = 0; i < internal::kNumTopLevelDomains; ++i) {
    table->InternStringPiece(internal::kTopLevelDomains[i]);
  }
  // The pointer is set only once the table is full.
  known_tlds = table;
}

// The static is initialized once, even with several threads. A failed creation is kept too: every
// later call returns null without another try.
const UIDNA* Idna() {
  static const UIDNA* idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI, &status);
    if (U_FAILURE(status)) {
      LOG(ERROR) << "Cannot create IDNA instance: " << u_errorName(status);
      return static_cast<UIDNA*>(nullptr);
    }
    return made;
  }();
  return idna;
}

using IdnaFunction = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*,
                                 UErrorCode*);

bool Convert(IdnaFunction convert, const char* what, absl::string_view name, std::string* out) {
  const UIDNA* idna = Idna();
  if (idna == nullptr) {
    LOG_EVERY_N_SEC(ERROR, 60) << "IDNA instance not created";
    return false;
  }
  // A first guess at the size: a 10-byte name gets 104 bytes.
  std::string result(name.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Reset on each attempt, because ICU functions do nothing when the status passed in already
    // holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = convert(idna, name.data(), static_cast<int32_t>(name.size()),
                                   result.data(), static_cast<int32_t>(result.size()), &info,
                                   &status);
    // On overflow ICU returns the length it needs, so the second attempt gets that much plus one
    // byte for a terminator.
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      result.assign(length + 1, '\0');
      continue;
    }
    // ICU reports invalid names in info.errors while status may still be a success, so both are
    // checked.
    if (U_FAILURE(status) || info.errors != 0) {
      char bits[16];
      std::snprintf(bits, sizeof(bits), "0x%X", static_cast<unsigned>(info.errors));
      VLOG(1) << what << " error: " << u_errorName(status) << ", error bits: " << bits
              << ", input: " << name;
      return false;
    }
    result.resize(length);
    *out = std::move(result);
    return true;
  }
  return false;
}

}  // namespace

bool IsTLD(absl::string_view label) {
  absl::call_once(known_tlds_once, BuildKnownTlds);
  return !known_tlds->FindStringPiece(label).empty();
}

std::string ExtractTLD(absl::string_view host) {
  absl::string_view name = host;
  // An address must not be cut at a colon: "de::1" would leave "de", a known domain.
  if (!net_base::StringToIPAddress(host, nullptr)) {
    // Cut at the first ":" outside brackets: a port.
    bool in_brackets = false;
    for (size_t i = 0; i < host.size(); ++i) {
      if (host[i] == '[') in_brackets = true;
      if (host[i] == ']') in_brackets = false;
      if (host[i] == ':' && !in_brackets) {
        name = host.substr(0, i);
        break;
      }
    }
  }
  std::string ascii;
  // The conversion also lowers ASCII letters, which the exact lookup in IsTLD needs.
  if (!ToASCII(name, &ascii)) return "";
  absl::string_view rest = ascii;
  if (absl::EndsWith(rest, ".")) rest.remove_suffix(1);
  const size_t dot = rest.rfind('.');
  const absl::string_view candidate = dot == absl::string_view::npos ? rest : rest.substr(dot + 1);
  return IsTLD(candidate) ? std::string(candidate) : "";
}

bool ToASCII(absl::string_view name, std::string* out) {
  return Convert(uidna_nameToASCII_UTF8, "ToASCII", name, out);
}

bool ToUTF8(absl::string_view name, std::string* out) {
  // A local result keeps *out unchanged when the checks below refuse the name.
  std::string result;
  if (!Convert(uidna_nameToUnicodeUTF8, "ToUTF8", name, &result)) return false;
  if (name.empty() || result.empty() || result.front() == '.' ||
      absl::StrContains(result, "..") ||
      (absl::EndsWith(name, "--") && absl::EndsWith(result, "."))) {
    return false;
  }
  *out = std::move(result);
  return true;
}

bool IsPunycodeLabel(const char* label, int length) {
  // The length test comes first, so labels too short for index 3 are never read there.
  return length > 4 && absl::ascii_isalpha(label[0]) && absl::ascii_isalpha(label[1]) &&
         label[2] == '-' && label[3] == '-';
}

bool IsPunycodeHost(const char* host, int length) {
  int end = length;
  for (int i = length - 1; i >= -1; --i) {
    // Index -1 stands for the start of the host, so the first label is checked too, and testing it
    // first avoids reading host[-1]. In "a.b.xn--p1ai" the dot at 3 gives a label of 12 - 3 - 1 =
    // 8 bytes.
    if (i == -1 || host[i] == '.') {
      if (IsPunycodeLabel(host + i + 1, end - i - 1)) return true;
      end = i;
    }
  }
  return false;
}

}  // namespace webutil_url
