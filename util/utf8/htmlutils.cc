/*
 * Decodes one HTML character reference at the start of a byte range into a code point. ReadEntity
 * chooses by the byte after the ampersand: a hash leads to ReadNumber, which gathers the digits
 * and has FixUp repair the value, while anything else is looked up by name in a sorted table. A
 * reference that cannot be read gives -1 from either path. The tables are constant and nothing is
 * kept between calls, so each call depends on its arguments alone.
 */
#include "util/utf8/htmlutils.h"

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <cstring>

#include "absl/strings/ascii.h"
#include "absl/strings/string_view.h"

namespace utf8 {
namespace {

// Names are stored without ampersand or semicolon and matched with their case: Alpha is 913, alpha
// is 945. Capitals sort before small letters, so AMP stands before Aacute; an entry put out of
// order can make lookups miss.
struct NamedEntity {
  const char* name;
  int code_point;
};

// Sorted in byte order for the halving search.
const NamedEntity kNameToEntity[] = {
    {"AElig", 198}, {"AMP", 38}, {"Aacute", 193}, {"Acirc", 194},
    {"Agrave", 192}, {"Alpha", 913}, {"Aring", 197}, {"Atilde", 195},
    {"Auml", 196}, {"Beta", 914}, {"Ccaron", 268}, {"Ccedil", 199},
    {"Chi", 935}, {"Dagger", 8225}, {"Delta", 916}, {"ETH", 208},
    {"Eacute", 201}, {"Ecaron", 282}, {"Ecirc", 202}, {"Egrave", 200},
    {"Epsilon", 917}, {"Eta", 919}, {"Euml", 203}, {"GT", 62}, {"Gamma", 915},
    {"Iacute", 205}, {"Icirc", 206}, {"Igrave", 204}, {"Iota", 921},
    {"Iuml", 207}, {"Kappa", 922}, {"LT", 60}, {"Lambda", 923}, {"Mu", 924},
    {"Ntilde", 209}, {"Nu", 925}, {"OElig", 338}, {"Oacute", 211},
    {"Ocirc", 212}, {"Ograve", 210}, {"Omega", 937}, {"Omicron", 927},
    {"Oslash", 216}, {"Otilde", 213}, {"Ouml", 214}, {"Phi", 934}, {"Pi", 928},
    {"Prime", 8243}, {"Psi", 936}, {"QUOT", 34}, {"Rcaron", 344}, {"Rho", 929},
    {"Scaron", 352}, {"Sigma", 931}, {"THORN", 222}, {"Tau", 932},
    {"Theta", 920}, {"Uacute", 218}, {"Ucirc", 219}, {"Ugrave", 217},
    {"Upsilon", 933}, {"Uuml", 220}, {"Xi", 926}, {"Yacute", 221},
    {"Yuml", 376}, {"Zeta", 918}, {"aacute", 225}, {"acirc", 226},
    {"acute", 180}, {"aelig", 230}, {"agrave", 224}, {"alefsym", 8501},
    {"alpha", 945}, {"amp", 38}, {"and", 8743}, {"ang", 8736}, {"apos", 39},
    {"aring", 229}, {"asymp", 8776}, {"atilde", 227}, {"auml", 228},
    {"bdquo", 8222}, {"beta", 946}, {"brvbar", 166}, {"bull", 8226},
    {"cap", 8745}, {"ccaron", 269}, {"ccedil", 231}, {"cedil", 184},
    {"cent", 162}, {"chi", 967}, {"circ", 710}, {"clubs", 9827},
    {"cong", 8773}, {"copy", 169}, {"crarr", 8629}, {"cup", 8746},
    {"curren", 164}, {"dArr", 8659}, {"dagger", 8224}, {"darr", 8595},
    {"deg", 176}, {"delta", 948}, {"diams", 9830}, {"divide", 247},
    {"eacute", 233}, {"ecaron", 283}, {"ecirc", 234}, {"egrave", 232},
    {"emdash", 8212}, {"empty", 8709}, {"emsp", 8195}, {"endash", 8211},
    {"ensp", 8194}, {"epsilon", 949}, {"equiv", 8801}, {"eta", 951},
    {"eth", 240}, {"euml", 235}, {"euro", 8364}, {"exist", 8707},
    {"fnof", 402}, {"forall", 8704}, {"frac12", 189}, {"frac14", 188},
    {"frac34", 190}, {"frasl", 8260}, {"gamma", 947}, {"ge", 8805}, {"gt", 62},
    {"hArr", 8660}, {"harr", 8596}, {"hearts", 9829}, {"hellip", 8230},
    {"iacute", 237}, {"icirc", 238}, {"iexcl", 161}, {"igrave", 236},
    {"image", 8465}, {"infin", 8734}, {"int", 8747}, {"iota", 953},
    {"iquest", 191}, {"isin", 8712}, {"iuml", 239}, {"kappa", 954},
    {"lArr", 8656}, {"lambda", 955}, {"lang", 9001}, {"laquo", 171},
    {"larr", 8592}, {"lceil", 8968}, {"ldquo", 8220}, {"le", 8804},
    {"lfloor", 8970}, {"lowast", 8727}, {"loz", 9674}, {"lrm", 8206},
    {"lsaquo", 8249}, {"lsquo", 8216}, {"lt", 60}, {"macr", 175},
    {"mdash", 8212}, {"micro", 181}, {"middot", 183}, {"minus", 8722},
    {"mu", 956}, {"nabla", 8711}, {"nbsp", 160}, {"ndash", 8211}, {"ne", 8800},
    {"ni", 8715}, {"not", 172}, {"notin", 8713}, {"nsub", 8836},
    {"ntilde", 241}, {"nu", 957}, {"oacute", 243}, {"ocirc", 244},
    {"oelig", 339}, {"ograve", 242}, {"oline", 8254}, {"omega", 969},
    {"omicron", 959}, {"oplus", 8853}, {"or", 8744}, {"ordf", 170},
    {"ordm", 186}, {"oslash", 248}, {"otilde", 245}, {"otimes", 8855},
    {"ouml", 246}, {"para", 182}, {"part", 8706}, {"permil", 8240},
    {"perp", 8869}, {"phi", 966}, {"pi", 960}, {"piv", 982}, {"plusmn", 177},
    {"pound", 163}, {"prime", 8242}, {"prod", 8719}, {"prop", 8733},
    {"psi", 968}, {"quot", 34}, {"rArr", 8658}, {"radic", 8730},
    {"rang", 9002}, {"raquo", 187}, {"rarr", 8594}, {"rcaron", 345},
    {"rceil", 8969}, {"rdquo", 8221}, {"real", 8476}, {"reg", 174},
    {"rfloor", 8971}, {"rho", 961}, {"rlm", 8207}, {"rsaquo", 8250},
    {"rsquo", 8217}, {"sbquo", 8218}, {"scaron", 353}, {"sdot", 8901},
    {"sect", 167}, {"shy", 173}, {"sigma", 963}, {"sigmaf", 962},
    {"sim", 8764}, {"spades", 9824}, {"sub", 8834}, {"sube", 8838},
    {"sum", 8721}, {"sup", 8835}, {"sup1", 185}, {"sup2", 178}, {"sup3", 179},
    {"supe", 8839}, {"szlig", 223}, {"tau", 964}, {"there4", 8756},
    {"theta", 952}, {"thetasym", 977}, {"thinsp", 8201}, {"thorn", 254},
    {"tilde", 732}, {"times", 215}, {"trade", 8482}, {"uArr", 8657},
    {"uacute", 250}, {"uarr", 8593}, {"ucirc", 251}, {"ugrave", 249},
    {"uml", 168}, {"upsih", 978}, {"upsilon", 965}, {"uuml", 252},
    {"weierp", 8472}, {"xi", 958}, {"yacute", 253}, {"yen", 165},
    {"yuml", 255}, {"zeta", 950}, {"zwj", 8205}, {"zwnj", 8204},
};

// The longest name in the table, thetasym, has 8 letters, so no entry is shut out. A name longer
// than this limit would never be found.
constexpr int kMaxNameLength = 15;
constexpr int kReplacement = 0xFFFD;

// Numeric references 0..255: controls become spaces (tab, line feed, form
// feed and carriage return stay), 128..159 are read as Windows-1252.
int FixUpLatin1(int c) {
  static const uint16_t k1252[32] = {
      0x20AC, 0x0020, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0020, 0x017D, 0x0020,
      0x0020, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0020, 0x017E, 0x0178};
  // This test must come before the next one, which would turn these four into spaces.
  if (c == 9 || c == 10 || c == 12 || c == 13) return c;
  if (c < 32 || c == 127) return 0x20;
  // 128 takes slot 0, U+20AC, and 150 takes slot 22, U+2013. The five positions Windows-1252
  // leaves undefined (129, 141, 143, 144, 157) hold a space.
  if (c >= 128 && c < 160) return k1252[c - 128];
  return c;
}

int FixUp(int64_t c) {
  if (c >= 0 && c < 256) return FixUpLatin1(static_cast<int>(c));
  // Surrogates, values past the last code point and noncharacters are replaced. The mask looks at
  // the low 16 bits without their last bit, so it catches the final two code points of every
  // plane: 0x1FFFF & 0xFFFE is 0xFFFE.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ||
      (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) {
    return kReplacement;
  }
  return static_cast<int>(c);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the digits of a numeric reference starting at `i` (after "&#" or
// "&#x"); returns the code point and sets `*end`, or -1.
int ReadNumber(const char* text, int len, int i, int base, int* end) {
  while (i < len && text[i] == '0') ++i;
  // Digits are counted from here, after the leading zeros, so padding does not use up the length
  // limit: 0000000065 counts as two digits.
  const int first = i;
  int64_t value = 0;
  while (i < len) {
    const int d = base == 16 ? HexValue(text[i])
                             : (absl::ascii_isdigit(text[i]) ? text[i] - '0' : -1);
    if (d < 0) break;
    // Adding stops after ten digits, so the value stays below 16^10, or 2^40, and cannot overflow
    // 64 bits. The loop still walks over the remaining digits, so that the end lies after the
    // whole number.
    if (i - first < 10) value = value * base + d;
    ++i;
  }
  const int digits = i - first;
  if (digits == 0) return -1;
  *end = i;
  // The end is already set here, so an oversized number is consumed whole and read as one
  // replacement character. Eight hex digits can still pass INT32_MAX, as FFFFFFFF does, hence the
  // second test.
  if (digits > 8 || value > INT32_MAX) return kReplacement;
  return FixUp(value);
}

}  // namespace

int HtmlUtils::ReadEntity(const char* text, int len, int* consumed) {
  *consumed = 0;
  // The length is tested first, so an empty range is never read. From the next line on, every
  // failure leaves the consumed count at 1, which lets a caller take the ampersand as plain text
  // and go on after it.
  if (len <= 0 || text[0] != '&') return -1;
  *consumed = 1;
  if (len == 1) return -1;
  int end = 0;
  int cp = -1;
  if (text[1] == '#') {
    // The length test also guards the read of the third byte. With fewer than four bytes neither
    // branch runs and the result stays -1.
    if (len >= 4 && (text[2] == 'x' || text[2] == 'X')) {
      cp = ReadNumber(text, len, 3, 16, &end);
    } else if (len >= 4) {
      cp = ReadNumber(text, len, 2, 10, &end);
    }
    if (cp < 0) return -1;
  } else {
    // The name is the longest run of letters and digits (digits for names such as frac12), and the
    // whole run must match: "&notanentity;" is not read as "not" with text after it.
    end = 1;
    while (end < len && absl::ascii_isalnum(text[end])) ++end;
    const int n = end - 1;
    if (n == 0 || n > kMaxNameLength) return -1;
    const absl::string_view name(text + 1, n);
    const NamedEntity* const entries = kNameToEntity;
    const NamedEntity* const last = entries + std::size(kNameToEntity);
    // The search gives the first entry not less than the name, which may be a different one or the
    // table's end, so both are ruled out below.
    const NamedEntity* it = std::lower_bound(
        entries, last, name, [](const NamedEntity& e, absl::string_view key) {
          return absl::string_view(e.name) < key;
        });
    if (it == last || absl::string_view(it->name) != name) return -1;
    const bool semicolon = end < len && text[end] == ';';
    // "&eacute " gives 233 without a semicolon, but "&alpha " is refused because 945 is not below
    // 256.
    if (it->code_point >= 256 && !semicolon) return -1;
    cp = it->code_point;
  }
  *consumed = end + (end < len && text[end] == ';' ? 1 : 0);
  // For "&#x41;" the digits end at 5 and the semicolon makes 6 bytes consumed; "&#65 " consumes 4
  // and leaves the space. Both give 65.
  return cp;
}

}  // namespace utf8
