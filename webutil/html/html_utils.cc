/*
 * Strips tags and surplus white space from page text, finds where script and style content ends,
 * and judges titles, host names and links. The URL checks form a chain: the public variants and
 * IsGoodUrl call IsValidUrlImpl, which isolates the host and passes it to IsValidDNSName, which
 * consults the country table, the TLD lookup and the raw IP test. ParseLinkFromText feeds quoted
 * strings into IsGoodUrl. Where exact tag ends matter, the HtmlTag reader decides, while the
 * approximate functions look just for angle brackets. Calls share no state beyond two flags,
 * constant tables and a title set built on first use.
 */
#include "webutil/html/html_utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "absl/container/flat_hash_set.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "strings/numbers/si_prefix.h"
#include "util/utf8/unicode/unicodeprops.h"
#include "util/utf8/unicode/unilib.h"
#include "webutil/html/html.h"
#include "webutil/html/html_tag.h"
#include "webutil/url/url.h"

DEFINE_V1_bool(validate_tld, true, "Host names must end in a known top-level domain.");
// Gives a host that failed the DNS check a second chance in IsValidUrlImpl, so that a dotless name
// such as "intranet" can pass.
DEFINE_V1_bool(allow_wins_names_in_url, false, "A URL host may also be a WINS name.");

// The column is the second letter, and the entry repeats that letter, so its case is what carries
// information. For "at", row 0 column 19 holds 'T': valid and popular. Keep each row 26 characters
// wide, since one space too many or too few shifts the codes after it; the 27th byte is the
// terminating NUL.
const char HtmlUtils::valid_cctlds_[26][27] = {
    "  cdefg i  lmno qrsTu wx z",  // a
    "ab dEfghij  mno  rst vw yz",  // b
    "A cd fgHi klmno  r  uvwxyz",  // c
    "    E    jK m o          z",  // d
    "  c e gh         rStu     ",  // e
    "        Ijk m o  R        ",  // f
    "ab defghi  lmn pqrstu w y ",  // g
    "          k mn   r tu     ",  // h
    "   de      lmno qrsT      ",  // i
    "    e       m oP          ",  // j
    "    e ghi   mn p r    w yz",  // k
    "abc     i k      rstuv  y ",  // l
    "a cde gh  klmnopqrstuvwxyz",  // m
    "a c efg i  L  op r  u    z",  // n
    "            m             ",  // o
    "a   efgh  klmn   rst  w y ",  // p
    "a                         ",  // q
    "    e         o   s u w   ",  // r
    "abcdE ghijklmno  rstuv xyz",  // s
    "  cd fgh jklmnop r t vw  z",  // t
    "a     g   k m     s     yz",  // u
    "a c e g i    n      u     ",  // v
    "     f            s       ",  // w
    "                          ",  // x
    "    e              tu     ",  // y
    "a           m         w   ",  // z
};

namespace {

struct UrlScheme {
  const char* prefix;
  // When set, IsValidUrlImpl asks just for a non-empty host and skips the DNS and TLD checks.
  bool application_link;
};
constexpr UrlScheme kValidUrlProtocols[] = {
    {"http://", false},      {"https://", false},  {"ftp://", false},
    {"pellum-app://", true}, {"ios-app://", true},
};

// Whole titles that say nothing about a page. They are compared after lower-casing and trimming of
// ASCII white space but before any decoding of references, which is why some entries spell out
// "&iacute;" or "&nbsp;". Repeated entries do no harm, because the set keeps one copy.
constexpr const char* kBadTitles[] = {
    "untitled", "untitled page", "untitled document", "no title", "index", "index.html",
    "index.htm", "home", "home page", "main", "top", "under construction", "default",
    "404 not found", "domain available!", "redirecting...", "powerpoint presentation",
    "microsoft powerpoint - presentation.ppt", "netscape enterprise server home page",
    "please update your bookmarks", "error page", "blank", "neue internetpr&auml;senz",
    "unbenanntes dokument", "impressum", "homepage", "start", "startseite", "inhalt",
    "inhaltsverzeichnis", "willkommen", "nuova pagina", "documento senza titolo", "indice",
    "titolo pagina", "errore", "sito in costruzione", "sans titre", "document sans-titre",
    "document sans titre", "document sans nom", "titre de page", "accueil", "contact",
    "page d'accueil", "documento sin t&iacute;tulo", "error", "documento sin título",
    "documento sem t&iacute;tulo", "documento sin t&iacute;tulo", "principal",
    "nieuwe pagina 1", "documento sin t\xedtulo", "&nbsp;", "1", "2", "3", "4", "5",
    "无标题文档", "首页", "主页", "动网博客-首页", "动网博客-博客用户索引", "动网博客-书签",
    "动网博客-相册", "动网博客-交易", "动网博客-收藏", "动网博客-提示信息",
    "动网博客-博客话题分类", "动网博客-文章", "PowerPoint 演示文稿", "网站正在建设中", "首頁",
    "主頁", "無標題文件", "沒有標題", "標題", "無標題文檔", "未命名文件", "PowerPoint 簡報",
    "無投影片標題", "一", "一、", "無題ドキュメント",
    "-- \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd --", "\xe3\x80\x80",
    "\xe3\x80\x80\xe3\x80\x80", "\xe3\x80\x80\xe3\x80\x80\xe3\x80\x80",
    "\xef\xbf\xbd\xef\xbf\xbd"};
// A forgotten comma would silently join two neighbouring literals into one entry. The fixed count
// turns that into a build error, so it must be updated with the list.
static_assert(sizeof(kBadTitles) / sizeof(kBadTitles[0]) == 90);

// Openings of placeholder titles that usually carry a number, such as "slide 3". IsMeaningfulTitle
// allows up to three bytes after the prefix before it accepts a title.
constexpr const char* kBadTitlePrefix[] = {
    "page",          "slide",         "new page",     "willkommen bei adobe golive",
    "neue seite",    "nuova pagina",  "mise en page", "nouvelle page",
    "pagina nueva",  "nova pagina",   "nova página",  "welcome to adobe golive",
    "幻灯片",        "新建网页",      "新增網頁",     "新網頁",
    "投影片"};
static_assert(sizeof(kBadTitlePrefix) / sizeof(kBadTitlePrefix[0]) == 17);

// Openings of page-analytics tracking calls whose string arguments are
// page names, not links.
constexpr absl::string_view kTrackingCallPrefixes[] = {
    "legacyPageHit(",   // 14 bytes
    "recordPageView(",  // 15 bytes
    "sendEventTo(",     // 12 bytes
};

// Titles are compared lower-cased; the set's entries are lowered the same
// way, so that entries written with capitals can match.
class BadTitleDetector {
 public:
  BadTitleDetector() {
    for (const char* title : kBadTitles) {
      titles_.insert(UniLib::ToLower(title, static_cast<int>(std::strlen(title))));
    }
  }
  bool Contains(const std::string& lowered) const { return titles_.contains(lowered); }

 private:
  absl::flat_hash_set<std::string> titles_;
};

// Built on the first call, with initialization that C++ makes safe across threads. It is
// deliberately not destroyed, so it stays usable while other static objects are torn down at exit.
const BadTitleDetector& BadTitles() {
  static const BadTitleDetector* detector = new BadTitleDetector;
  return *detector;
}

bool IsAsciiSpace(char c) { return absl::ascii_isspace(static_cast<unsigned char>(c)); }

const char* SkipAsciiSpace(const char* p, const char* end) {
  while (p < end && IsAsciiSpace(*p)) ++p;
  return p;
}

bool IsRawIP(const char* name, int length, const char* last_dot) {
  if (length > 15) return false;
  const char* end = name + length;
  const char* last = last_dot + 1;
  if (last >= end) return false;
  for (const char* p = last; p < end; ++p) {
    if (!absl::ascii_isdigit(*p) && *p != '-') return false;
  }
  int dots = 0;
  for (const char* p = name; p < end; ++p) {
    if (*p == '.') {
      ++dots;
    } else if (!absl::ascii_isdigit(*p)) {
      return false;
    }
  }
  return dots == 3;
}

// False when the text right before the quote ends in a tracking call. The match is exact, so a
// space between the parenthesis and the quote makes the prefix acceptable. text_start bounds how
// far back the test can look.
bool AcceptablePrefix(const char* quote, const char* text_start) {
  const absl::string_view before(text_start, quote - text_start);
  for (absl::string_view prefix : kTrackingCallPrefixes) {
    if (absl::EndsWith(before, prefix)) return false;
  }
  return true;
}

// Where `at` begins a complete tag named exactly `name` (per the flag).
bool IsClosingTagAt(const char* at, const char* end, absl::string_view name, bool case_sensitive) {
  // A fresh state for each probe keeps a rejected candidate from influencing how later text is
  // read.
  HtmlTag::PerDocState state;
  const char* tag_name = nullptr;
  int tag_name_length = 0;
  if (HtmlTag::ReadToEndOfTagInternal(at, static_cast<int>(end - at), &tag_name,
                                      &tag_name_length, &state) == nullptr) {
    return false;
  }
  const absl::string_view found(tag_name, tag_name_length);
  // The complete name is compared, slash included, so "/scripts" does not pass for "/script".
  return case_sensitive ? found == name : absl::EqualsIgnoreCase(found, name);
}

// A "<" that may begin the closing script tag, examined as outside a
// comment: the tag's position, or null.
bool IsScriptEndAt(const char* p, const char* end, bool case_sensitive) {
  // Eight bytes are "<" plus the seven of "/script". This cheap test ignores case even in
  // case-sensitive mode; IsClosingTagAt applies the requested rule afterwards.
  if (end - p < 8 || !absl::EqualsIgnoreCase(absl::string_view(p + 1, 7), "/script")) {
    return false;
  }
  // The tag has to be complete within 50 bytes. Otherwise an unfinished "</script" could be closed
  // by an unrelated ">" much further on.
  const char* limit = std::min(end, p + 50);
  return IsClosingTagAt(p, limit, "/script", case_sensitive);
}

}  // namespace

// Copies the stretches between tags to out, which may be the same buffer as src. Any ">" ends a
// tag, even one inside an attribute value or a comment. Output that does not fit is cut at
// out_size - 1 bytes.
int HtmlUtils::ApproximateRemoveHtmlTags(const char* src, int src_length, char* out,
                                         int out_size) {
  CHECK(out != nullptr) << "dst";
  // With no room even for the NUL nothing is written, so the caller must not read out as a string.
  if (out_size == 0) return 0;
  CHECK_GE(src_length, 0) << "Negative input size";
  CHECK_GE(out_size, 0) << "Negative destination buffer size";
  const char* p = src;
  const char* end = src + src_length;
  const int capacity = out_size - 1;
  int written = 0;
  bool removed = false;
  // Appends [from, to); false when it did not fit (the output is then full).
  auto append = [&](const char* from, const char* to) {
    const int n = static_cast<int>(to - from);
    const int room = capacity - written;
    // Source and target may overlap when the caller works in place. Removal only shortens the
    // text, so the write position never passes the read position and unread input stays intact.
    std::memmove(out + written, from, std::min(n, room));
    written += std::min(n, room);
    return n <= room;
  };
  while (p < end) {
    const char* lt = static_cast<const char*>(std::memchr(p, '<', end - p));
    if (lt == nullptr) break;
    const char* gt = static_cast<const char*>(std::memchr(lt + 1, '>', end - lt - 1));
    // Without a closing ">" the rest, including the "<", is copied as text by the final append.
    if (gt == nullptr) break;
    if (!append(p, lt)) {
      out[capacity] = '\0';
      return capacity;
    }
    removed = true;
    p = gt + 1;
  }
  if (!removed && out == src) return std::min(out_size, src_length);
  if (!append(p, end)) {
    out[capacity] = '\0';
    return capacity;
  }
  out[written] = '\0';
  return written;
}

std::string HtmlUtils::ApproximateRemoveHtmlTags(absl::string_view text) {
  // The extra byte holds the NUL, so the result is never cut: text without tags needs exactly
  // size() + 1 bytes.
  std::string out(text.size() + 1, '\0');
  const int n = ApproximateRemoveHtmlTags(text.data(), static_cast<int>(text.size()), out.data(),
                                          static_cast<int>(out.size()));
  out.resize(n);
  return out;
}

// Tags are removed before references are decoded, so a "<" written as "&lt;" survives as text.
// Decoding comes before the white space pass, so spaces written as references are collapsed too. A
// removed tag leaves no space behind, so words separated by a tag alone are joined. The input is
// copied before out is cleared.
void HtmlUtils::ApproximateCleanText(const char* text, int length, std::string* out) {
  std::string stripped(length + 4, '\0');
  stripped.resize(ApproximateRemoveHtmlTags(text, length, stripped.data(),
                                            static_cast<int>(stripped.size())));
  std::string decoded;
  webutil::html::UnescapeString(stripped, &decoded);
  out->clear();
  bool pending_space = false;
  const char* p = decoded.data();
  const char* end = p + decoded.size();
  while (p < end && *p != '\0') {
    const unsigned char lead = static_cast<unsigned char>(*p);
    // The length of a UTF-8 character follows from its first byte. Stray continuation bytes get
    // length 1 and are left for the validity check to judge.
    const int n = lead < 0xc0 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    // A character cut off by the end of the text or malformed ends the loop; what was cleaned so
    // far is kept as the result.
    if (end - p < n || !UniLib::IsStructurallyValid(p, n)) {
      VLOG(1) << "Invalid character ";
      break;
    }
    if (UnicodeProps::IsUTF8Whitespace(absl::string_view(p, n))) {
      // The space is remembered, not written, until another character follows. That drops leading
      // and trailing white space and merges runs: "  a \n b " becomes "a b".
      pending_space = !out->empty();
    } else {
      if (pending_space) out->push_back(' ');
      pending_space = false;
      out->append(p, n);
    }
    p += n;
  }
}

std::string HtmlUtils::ApproximateCleanText(absl::string_view text) {
  std::string out;
  ApproximateCleanText(text.data(), static_cast<int>(text.size()), &out);
  return out;
}

std::string HtmlUtils::RemoveHtmlTags(absl::string_view text) {
  std::string out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* lt = static_cast<const char*>(std::memchr(p, '<', end - p));
    if (lt == nullptr) {
      out.append(p, end);
      break;
    }
    out.append(p, lt);
    HtmlTag::PerDocState state;
    const char* after =
        HtmlTag::ReadToEndOfTagInternal(lt, static_cast<int>(end - lt), nullptr, nullptr, &state);
    if (after != nullptr) {
      p = after;
    } else {
      // The reader found no end of a tag here, so the "<" is ordinary text. Scanning resumes one
      // byte later, which lets a real tag further on still be recognized.
      out.push_back('<');
      p = lt + 1;
    }
  }
  return out;
}

// Anything but a "<" at the start returns at unchanged, so a caller that loops must advance by
// itself in that case. An incomplete tag is passed by one byte. After an opening style or script
// tag the result is the position of the closing tag, not behind it, or end when there is none.
const char* HtmlUtils::SkipPastTag(const char* at, const char* end) {
  if (at >= end || *at != '<') return at;
  HtmlTag::PerDocState state;
  const char* name = nullptr;
  int name_length = 0;
  const char* after =
      HtmlTag::ReadToEndOfTagInternal(at, static_cast<int>(end - at), &name, &name_length, &state);
  if (after == nullptr) return at + 1;
  const absl::string_view tag(name, name_length);
  if (tag == "style") return SkipToStyleEndTag(after, end, false);
  if (tag == "script") return SkipToScriptEndTag(after, end, false);
  return after;
}

const char* HtmlUtils::SkipToStyleEndTag(const char* at, const char* end, bool case_sensitive) {
  constexpr absl::string_view kClose = "</style";
  const char* p = at;
  while (p < end) {
    const absl::string_view rest(p, end - p);
    size_t found = absl::string_view::npos;
    // The bound is written as a sum because rest.size() - kClose.size() would wrap around when
    // fewer than seven bytes remain.
    for (size_t i = 0; i + kClose.size() <= rest.size(); ++i) {
      if (case_sensitive ? rest.compare(i, kClose.size(), kClose) == 0
                         : absl::EqualsIgnoreCase(rest.substr(i, kClose.size()), kClose)) {
        found = i;
        break;
      }
    }
    if (found == absl::string_view::npos) return end;
    const char* lt = p + found;
    if (IsClosingTagAt(lt, end, "/style", case_sensitive)) return lt;
    // The text only began like the closing tag, as "</styled" does, so the search goes on behind
    // the matched seven bytes.
    p = lt + kClose.size();
  }
  return end;
}

// Returns the position of the closing script tag, or end. Outside "<!--" a complete closing tag
// counts anywhere. Inside, it counts only after a line break with no quote, slash or lone "-" in
// between, so a closing tag within a string, as in document.write("</script>"), does not end the
// script.
const char* HtmlUtils::SkipToScriptEndTag(const char* at, const char* end, bool case_sensitive) {
  const char* p = at;
  bool in_comment = false;
  bool line_start = false;
  while (p < end) {
    const char c = *p;
    if (!in_comment) {
      if (c == '<') {
        if (IsScriptEndAt(p, end, case_sensitive)) return p;
        if (end - p >= 8 && absl::EqualsIgnoreCase(absl::string_view(p + 1, 7), "/script")) {
          // Unfinished or differently named tags starting with "</script" are stepped over as a
          // whole.
          p += 8;
          continue;
        }
        if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
          in_comment = true;
          line_start = false;
          p += 4;
          continue;
        }
      }
      ++p;
      continue;
    }
    if (c == '\n' || c == '\r') {
      // Other characters, such as blanks and letters, leave the mark set; it does not mean that
      // the position is the first in its line.
      line_start = true;
    } else if (line_start && (c == '"' || c == '\'' || c == '/')) {
      line_start = false;
    } else if (c == '<' && line_start) {
      if (IsScriptEndAt(p, end, case_sensitive)) return p;
    } else if (c == '-') {
      // For "--->" the first dash fails this test and the scan moves one byte, after which "-->"
      // matches.
      if (end - p >= 3 && p[1] == '-' && p[2] == '>') {
        in_comment = false;
        p += 3;
        continue;
      }
      line_start = false;
    }
    ++p;
  }
  return end;
}

// The title must not be empty, must not be in the list, and must have more than three bytes after
// a listed prefix. For "page 12", 7 <= 4 + 3 rejects it, while "page 123" with 8 bytes passes.
// Bytes are counted, so one Chinese character after the prefix uses up all three.
bool HtmlUtils::IsMeaningfulTitle(const char* title, int length) {
  const std::string lowered = UniLib::ToLower(title, length);
  const absl::string_view t = absl::StripAsciiWhitespace(lowered);
  if (t.empty() || BadTitles().Contains(std::string(t))) return false;
  for (absl::string_view prefix : kBadTitlePrefix) {
    if (absl::StartsWithIgnoreCase(t, prefix) && t.size() <= prefix.size() + 3) return false;
  }
  return true;
}

// The four public variants differ in two switches: the 8Bit ones admit host bytes from 0x80 up,
// and the Absolute ones demand a scheme from kValidUrlProtocols.
bool HtmlUtils::IsValidUrl(const char* begin, const char* end, bool strict_single_part) {
  return IsValidUrlImpl(begin, end, strict_single_part, false, false);
}
bool HtmlUtils::IsValid8BitUrl(const char* begin, const char* end, bool strict_single_part) {
  return IsValidUrlImpl(begin, end, strict_single_part, true, false);
}
bool HtmlUtils::IsValidAbsoluteUrl(const char* begin, const char* end, bool strict_single_part) {
  return IsValidUrlImpl(begin, end, strict_single_part, false, true);
}
bool HtmlUtils::IsValid8BitAbsoluteUrl(const char* begin, const char* end,
                                       bool strict_single_part) {
  return IsValidUrlImpl(begin, end, strict_single_part, true, true);
}

bool HtmlUtils::IsValidUrlImpl(const char* begin, const char* end, bool strict_single_part,
                               bool allow_8bit, bool absolute_only) {
  const char* p = SkipAsciiSpace(begin, end);
  const UrlScheme* scheme = nullptr;
  for (const UrlScheme& s : kValidUrlProtocols) {
    if (absl::StartsWithIgnoreCase(absl::string_view(p, end - p), s.prefix)) {
      scheme = &s;
      p += std::strlen(s.prefix);
      break;
    }
  }
  if (scheme == nullptr && absolute_only) return false;
  // Lets scheme-relative text such as "//example.com/a" through to the host check when no scheme
  // is required.
  if (end - p >= 2 && p[0] == '/' && p[1] == '/') p += 2;
  while (end > p && IsAsciiSpace(end[-1])) --end;
  const absl::string_view rest(p, end - p);
  if (rest.size() < 4 || rest.find(' ') != absl::string_view::npos) return false;
  absl::string_view authority = rest.substr(0, rest.find('/'));
  // Both cuts are needed because a slash may occur in the query: "example.com?x=/y" is first cut
  // to "example.com?x=" and then to "example.com".
  authority = authority.substr(0, authority.find('?'));
  // Bracketed IPv6 addresses are handled before the port is split off, since the cut at the first
  // colon would break them. This is a test of characters and colon count, not a full parse:
  // "[::1]:80" passes with two colons.
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == absl::string_view::npos) return false;
    const absl::string_view inside = authority.substr(1, close - 1);
    const auto colons = std::count(inside.begin(), inside.end(), ':');
    return !inside.empty() && colons >= 2 && colons <= 8 &&
           inside.find_first_not_of("0123456789abcdefABCDEF:.") == absl::string_view::npos;
  }
  const absl::string_view host = authority.substr(0, authority.find(':'));
  if (scheme != nullptr && scheme->application_link) return !host.empty();
  const int n = static_cast<int>(host.size());
  return IsValidDNSName(host.data(), n, scheme == nullptr && strict_single_part, allow_8bit) ||
         (FLAGS_allow_wins_names_in_url && IsValidWINSName(host.data(), n));
}

// Needs at least one dot, and not as the first byte. A two-letter ending is settled by the country
// table at the end; other endings go through the TLD lookup and its exceptions unless the name is
// a raw IP address.
bool HtmlUtils::IsValidDNSName(const char* name, int length, bool strict_single_part,
                               bool allow_8bit) {
  if (length <= 0 || name[0] == '.') return false;
  const absl::string_view text(name, length);
  const size_t last = text.rfind('.');
  if (last == absl::string_view::npos) return false;
  const char* last_dot = name + last;
  const absl::string_view tld = text.substr(last + 1);
  const auto dots = std::count(text.begin(), text.end(), '.');
  bool checked = false;
  if (tld.size() == 2) {
    if (dots == 1 && strict_single_part && !IsPopularSinglePartCCTLD(tld)) return false;
    if (!FLAGS_validate_tld || (absl::ascii_isalpha(tld[0]) && absl::ascii_isalpha(tld[1]))) {
      checked = true;
    }
  }
  if (!checked && FLAGS_validate_tld && !IsRawIP(name, length, last_dot)) {
    const absl::string_view dotted = text.substr(last);
    if (!IsValidTLD(tld, allow_8bit) && !absl::EqualsIgnoreCase(dotted, ".nsa") &&
        !absl::EqualsIgnoreCase(dotted, ".nato") &&
        !IsValidInternationalizedCCTLD(last_dot, name + length)) {
      return false;
    }
  }
  if (text.find("..") != absl::string_view::npos || !IsLegalHostname(name, length, allow_8bit)) {
    return false;
  }
  if (tld.size() == 2) return IsRawIP(name, length, last_dot) || IsValidCCTLD(tld);
  return true;
}

bool HtmlUtils::IsValidWINSName(const char* name, int length) {
  // Starting with true makes the final test reject an empty name as well as a purely numeric one.
  bool all_digits = true;
  for (int i = 0; i < length; ++i) {
    const char c = name[i];
    if (!absl::ascii_isalnum(c) && c != '-') return false;
    all_digits = all_digits && absl::ascii_isdigit(c);
  }
  return !all_digits;
}

// Checks single bytes, not the structure of the name. An empty name passes, so callers test length
// and dots themselves.
bool HtmlUtils::IsLegalHostname(const char* name, int length, bool allow_8bit) {
  for (int i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (absl::ascii_isalnum(c) || c == '-' || c == '.' || c == '_') continue;
    if (allow_8bit && c >= 0x80) continue;
    return false;
  }
  return true;
}

bool HtmlUtils::IsValidTLD(absl::string_view tld, bool allow_8bit) {
  if (allow_8bit && std::any_of(tld.begin(), tld.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    std::string ascii;
    // Internationalized names are looked up in their ASCII form. If the conversion fails, the
    // plain lookup below decides.
    if (webutil_url::ToASCII(tld, &ascii)) return webutil_url::IsTLD(ascii);
  }
  return webutil_url::IsTLD(absl::AsciiStrToLower(tld));
}

// Looks at the first two characters and ignores the rest, so "com" returns the entry for "co".
// Callers must check the length first, as IsValidDNSName does. The letter test keeps both indexes
// within 0 to 25, and the 0 returned otherwise is no letter, so both predicates below turn it into
// false.
char HtmlUtils::LookupCCTLD(absl::string_view code) {
  if (code.size() < 2 || !absl::ascii_isalpha(code[0]) || !absl::ascii_isalpha(code[1])) {
    return 0;
  }
  return valid_cctlds_[absl::ascii_tolower(code[0]) - 'a'][absl::ascii_tolower(code[1]) - 'a'];
}

bool HtmlUtils::IsValidCCTLD(absl::string_view code) {
  return absl::ascii_isalpha(LookupCCTLD(code));
}

bool HtmlUtils::IsPopularSinglePartCCTLD(absl::string_view code) {
  return absl::ascii_isupper(LookupCCTLD(code));
}

// The range must include the dot, because the dot is part of the compared strings.
bool HtmlUtils::IsValidInternationalizedCCTLD(const char* dot, const char* end) {
  const absl::string_view text(dot, end - dot);
  return absl::EqualsIgnoreCase(text, ".xn--mgbpl2fh") ||
         absl::EqualsIgnoreCase(text, ".xn--mgbai9azgqp6j");
}

// Paths that start with "/", "./" or "../" are accepted on their opening alone. Other text needs a
// known scheme, so a bare "page.html" is refused.
bool HtmlUtils::IsGoodUrl(const char* begin, const char* end, bool strict_single_part) {
  if (begin >= end) return false;
  const absl::string_view text(begin, end - begin);
  if (absl::StartsWith(text, "/") || absl::StartsWith(text, "./") ||
      absl::StartsWith(text, "../")) {
    return true;
  }
  return IsValidUrlImpl(begin, end, strict_single_part, false, true);
}

// Scans once with a small state machine that tracks the latest opening quote. Quotes may be plain
// or both escaped with a backslash, as in markup inside a script string. For x="/a/b" the result
// is "/a/b" with length 4, and next points behind the closing quote, where a further call can
// resume. The link points into text and is not copied; white space between the quotes and the URL
// stays part of it.
bool HtmlUtils::ParseLinkFromText(const char* text, const char* end, const char** link,
                                  int* link_length, const char** next) {
  enum State { kOutside, kOpened, kInLink, kAfterSpace, kAfterBackslash };
  State state = kOutside;
  const char* open = nullptr;
  const char* content = nullptr;
  const char* backslash = nullptr;
  auto found = [&](const char* stop, const char* after) {
    *link = open + 1;
    *link_length = static_cast<int>(stop - (open + 1));
    *next = after;
    return true;
  };
  for (const char* p = text; p < end; ++p) {
    const char c = *p;
    const bool quote = c == '"' || c == '\'';
    // A quote met inside a link: closes it, or opens a new candidate.
    auto examine = [&]() {
      // The first comparison with text keeps open[-1] from reading before the buffer. An escaped
      // opening quote cannot be closed by a plain one, so that quote starts a new candidate
      // instead.
      if (c == *open && (open == text || open[-1] != '\\')) {
        if (IsGoodUrl(content, p, true) && AcceptablePrefix(open, text)) return true;
        state = kOutside;
      } else {
        open = p;
        state = kOpened;
      }
      return false;
    };
    switch (state) {
      case kOutside:
        if (quote) {
          open = p;
          state = kOpened;
        }
        break;
      case kOpened:
        if (quote || c == '\\') {
          // A backslash is stored as the opening too. A quote right after it replaces it and finds
          // the backslash at open[-1], which marks the candidate as escaped.
          open = p;
        } else if (!IsAsciiSpace(c)) {
          content = p;
          state = kInLink;
        }
        break;
      case kInLink:
        if (quote) {
          if (examine()) return found(p, p + 1);
        } else if (IsAsciiSpace(c)) {
          state = kAfterSpace;
        } else if (c == '\\') {
          backslash = p;
          state = kAfterBackslash;
        }
        break;
      case kAfterSpace:
        if (quote) {
          if (examine()) return found(p, p + 1);
        } else if (c == '\\') {
          backslash = p;
          state = kAfterBackslash;
        } else if (!IsAsciiSpace(c)) {
          // White space may follow the URL but not split it, so more text after a space drops the
          // candidate.
          state = kOutside;
        }
        break;
      case kAfterBackslash:
        if (!quote) {
          state = kOutside;
        } else if (c != *open || open == text || open[-1] != '\\') {
          open = p;
          // A different quote, or an escaped quote after a plain opening, does not close the
          // candidate and becomes the opening of the next one.
          state = kOpened;
        } else if (IsGoodUrl(content, backslash, true) && AcceptablePrefix(open - 1, text)) {
          return found(backslash, p + 1);
        } else {
          state = kOutside;
        }
        break;
    }
  }
  *link = nullptr;
  *link_length = 0;
  *next = end;
  return false;
}

int HtmlUtils::ParseHtmlFontSize(const char* text) {
  if (text == nullptr) return 0;
  // An empty attribute gives the default size 3, whereas a null pointer gives 0, which lies
  // outside the range of real sizes.
  if (*text == '\0') return 3;
  while (IsAsciiSpace(*text)) ++text;
  char sign = 0;
  if (*text == '+' || *text == '-') sign = *text++;
  if (!absl::ascii_isdigit(*text)) return 3;
  int n = 0;
  while (absl::ascii_isdigit(*text)) {
    // The cap keeps long digit strings from overflowing int; the final clamp makes any value above
    // 7 equivalent.
    n = std::min(n * 10 + (*text++ - '0'), 1000);
  }
  int size = n;
  if (sign != 0) {
    if (sign == '-') n = -n;
    // "+2" gives 5, "-1" gives 2, and "+4" or more gives 7. A result below 1, as from "-9", is
    // raised to 1 by the clamp.
    size = n < 4 ? n + 3 : 7;
  }
  return std::clamp(size, 1, 7);
}

void HtmlUtils::HumanizeUint64(uint64_t value, int base, const char* suffix, std::string* out) {
  // Written from the integer itself, since a double cannot hold every value above 2^53 exactly.
  // The suffix is not used for base 0.
  if (base == 0) {
    *out = std::to_string(value);
    return;
  }
  HumanizeDouble(static_cast<double>(value), base, suffix, out);
}

void HtmlUtils::HumanizeDouble(double value, int base, const char* suffix, std::string* out) {
  if (base == 0) {
    // Large enough for any finite double: "%f" prints at most 309 digits before the point, plus a
    // sign, the point and six decimals.
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), "%f", value);
    *out = buffer;
    return;
  }
  namespace si = TOLVAx_strings::si_prefix;
  // Base 1000 selects decimal prefixes; any other non-zero base is treated as binary, not just
  // 1024.
  const si::ExponentBase step = base == 1000 ? si::kDecimal : si::kBinary;
  std::string mantissa;
  int exponent = 0;
  si::ToExponentAndMantissa(value, 1, 1, step, &mantissa, &exponent);
  *out = mantissa + " " + si::ExponentToPrefix(exponent, step == si::kBinary);
  // The space before the prefix has already been written, so the suffix follows the prefix
  // directly. A null suffix adds nothing.
  if (suffix != nullptr) *out += suffix;
}
