/*
 * Converts UTF-8 text from one Chinese script to the other by handing each run of Chinese letters
 * to a registered implementation and copying the text between them unchanged. The constructors
 * pick that implementation once, by flag or by argument, and end the program if it cannot be had.
 * The ConvertString overloads that take a language derive the direction from it and end in the
 * same Convert call, which works on a cleaned copy of the input.
 */
#include "i18n/cjk/c2c/c2c_converter.h"

#include <cstring>
#include <limits>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "base/flags/commandlineflags.h"
#include "i18n/identifiers/language_info.h"
#include "util/utf8/unicode/unicodeprops.h"
#include "util/utf8/unicode/unilib.h"

DEFINE_V1_string(c2c_converter, "C2CConverter021606",
                 "The Chinese script converter implementation: name or name+version.");

namespace {

constexpr int kC2CStackBufferSize = 256;

bool IsSixDigits(absl::string_view s) {
  if (s.size() != 6) return false;
  for (char c : s) {
    if (!absl::ascii_isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Up to kC2CStackBufferSize bytes on the stack, more on the heap.
class C2CBuffer {
 public:
  explicit C2CBuffer(int size) {
    // 256 bytes still fit on the stack, 257 go to the heap. Neither kind of storage is
    // initialized.
    if (size > kC2CStackBufferSize) heap_.reset(new char[size]);
  }
  char* data() { return heap_ ? heap_.get() : stack_; }

 private:
  char stack_[kC2CStackBufferSize];
  std::unique_ptr<char[]> heap_;
};

}  // namespace

C2CConverter::C2CConverter() {
  const std::string name = FLAGS_c2c_converter;
  Initialize(name.c_str());
}

C2CConverter::C2CConverter(const char* module_and_version) { Initialize(module_and_version); }

C2CConverter::~C2CConverter() = default;

void C2CConverter::Initialize(const char* module_and_version) {
  CHECK(module_and_version != nullptr);
  std::string spec = module_and_version;
  // A bare version is short for one implementation: "021606" becomes
  // "C2CConverterBTWrapper+021606".
  if (IsSixDigits(spec)) spec = absl::StrCat("C2CConverterBTWrapper", "+", spec);
  const std::vector<std::string> split = absl::StrSplit(spec, '+');
  // "name" splits into one part and "name+version" into two; a second '+' makes three and ends the
  // program.
  CHECK(split.size() == 1 || split.size() == 2);
  const std::string& c2c_converter = split[0];
  VLOG(1) << "The c2c_converter is: " << c2c_converter;
  CHECK(C2CConverterInterfaceRegisterer::IsValidName(c2c_converter));
  // Without a version the implementation gets a null pointer. With one, the pointer leads into
  // `split` and is valid only until this function returns.
  impl_.reset(C2CConverterInterfaceRegisterer::CreateByNameOrDie(
      c2c_converter, split.size() == 2 ? split[1].c_str() : nullptr));
  CHECK(impl_ != nullptr);
}

// On entry `*dst_len` is the room in `dst`, on success the bytes written. The early refusals,
// empty input among them, leave it as it was; a failure during the walk leaves it 0, though `dst`
// may already hold part of the output.
bool C2CConverter::Convert(const char* src, int src_len, char* dst, int* dst_len,
                           C2CDirection direction) const {
  const int capacity = *dst_len;
  if (capacity < src_len) {
    LOG(ERROR) << "C2CConverter::Convert(): output buffer size (" << capacity
               << ") too small; it should be at least as large as" << " the input size ("
               << src_len << ")";
    return false;
  }
  if (src_len < 1 || capacity < 1) return false;

  C2CBuffer work(src_len);
  char* const text = work.data();
  // The spans below need valid UTF-8. Spaces replace what is invalid, so the copy keeps `src_len`
  // bytes and `src` stays untouched.
  UniLib::CoerceToStructurallyValid(src, src_len, ' ', text, src_len);

  const char* p = text;
  const char* const end = text + src_len;
  char* out = dst;
  int remaining = capacity;
  *dst_len = 0;
  // Each round copies one span of other text, then converts one Chinese span. Two ASCII letters,
  // two three-byte Chinese letters and a full stop give n = 2, m = 6, then n = 1 and the end.
  while (p < end) {
    const int n = UnicodeProps::SpanUTF8NotChineseLetter(p, static_cast<int>(end - p));
    if (n > remaining) return false;
    std::memcpy(out, p, n);
    out += n;
    remaining -= n;
    p += n;
    if (p == end) break;
    const int m = UnicodeProps::SpanUTF8ChineseLetter(p, static_cast<int>(end - p));
    if (m == 0) {
      // Neither span moved (it cannot on valid text): copy a byte so that
      // the walk ends.
      if (n == 0) {
        if (remaining < 1) return false;
        *out++ = *p++;
        --remaining;
      }
      continue;
    }
    // Goes in as the room left and comes back as the bytes produced, which may differ from `m`.
    int written = remaining;
    if (!impl_->Convert(p, m, out, &written, direction)) return false;
    out += written;
    remaining -= written;
    p += m;
  }
  *dst_len = static_cast<int>(out - dst);
  return true;
}

bool C2CConverter::ConvertString(std::string* utf8str, C2CDirection direction) const {
  CHECK(utf8str != nullptr);
  // Convert counts in int, so a longer string is refused before the cast below could change its
  // size.
  if (utf8str->size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  // The output never outgrows the input.
  const int size = static_cast<int>(utf8str->size());
  C2CBuffer out(size);
  int written = size;
  if (!Convert(utf8str->data(), size, out.data(), &written, direction)) return false;
  // The string is assigned only after the whole conversion succeeded; on failure it keeps its old
  // text.
  utf8str->assign(out.data(), written);
  return true;
}

// `code` names the script the text is in now, and the text goes to the other one. For a code of
// neither script the string stays as it is and the call succeeds.
bool C2CConverter::ConvertString(std::string* utf8str, i18n_identifiers::LanguageCode code) const {
  CHECK(utf8str);
  switch (i18n_identifiers::LanguageInfo::GetSingleton()->GetChineseScriptCode(code)) {
    case i18n_identifiers::Hant:
      return ConvertString(utf8str, TC2SC);
    case i18n_identifiers::Hans:
      return ConvertString(utf8str, SC2TC);
    default:
      return true;
  }
}

bool C2CConverter::ConvertString(std::string* utf8str, i18n::languages::Language language) const {
  CHECK(utf8str);
  switch (language) {
    case i18n::languages::CHINESE_T:
      return ConvertString(utf8str, TC2SC);
    case i18n::languages::CHINESE:
      return ConvertString(utf8str, SC2TC);
    default:
      return true;
  }
}
