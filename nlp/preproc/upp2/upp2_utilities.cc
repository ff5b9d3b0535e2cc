#include "nlp/preproc/upp2/upp2_utilities.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_split.h"
#include "nlp/preproc/upp2/upp2_data.h"
#include "strings/pieces/cstring_search.h"
#include "strings/pieces/memutil.h"

// ---- A small parser-combinator library ------------------------------------
//
// Parsing-expression semantics over a byte range: every parser matches some
// bytes at the scanner's position and advances past them, or fails and
// leaves the position where it was. Choices and repetitions are committed:
// once an alternative or a repetition has matched, a later failure does not
// make it try again, so a parse is linear in its input.
//
//   Rule digits, number;
//   digits = +digit_p;
//   number = digits >> -(chlit_p<char>('.') >> digits);

namespace util {
namespace {

struct VoidT {};

// The bytes matched, or -1.
template <typename T>
struct Match {
  static constexpr int32_t kNoMatch = -1;
  int32_t length = kNoMatch;
  bool ok() const { return length != kNoMatch; }
};
using VoidMatch = Match<VoidT>;

template <typename IteratorT>
struct Scanner {
  Scanner(IteratorT& first, IteratorT last) : first(first), last(last) {}
  bool at_end() const { return first == last; }

  IteratorT& first;
  const IteratorT last;
};
using ByteScanner = Scanner<const char*>;

// Operators on parsers (derived from ParserBase<Derived>):
//   a >> b   a then b          a | b   a, or else b
//   *a       zero or more      +a      one or more      -a   optional
template <typename Derived>
struct ParserBase {
  const Derived& derived() const { return static_cast<const Derived&>(*this); }
};

[[noreturn]] void ChsetRangeFailed() {
  LOG(FATAL) << "Check failed: static_cast<uchar>(first) <= static_cast<uchar>(last)";
  __builtin_unreachable();
}

// One byte of a set of the 256 byte values.
template <typename CharT>
class ChsetParser : public ParserBase<ChsetParser<CharT>> {
 public:
  constexpr ChsetParser() = default;
  // "a-z" adds a range; a "-" that is first or last, or follows a range,
  // is a member itself.
  constexpr explicit ChsetParser(const char* spec) {
    while (*spec != '\0') {
      const char c = spec[0];
      if (spec[1] == '-' && spec[2] != '\0') {
        Set(c, spec[2]);
        spec += 3;
      } else if (spec[1] == '-') {
        Set(c, c);
        Set('-', '-');
        spec += 2;
      } else {
        Set(c, c);
        ++spec;
      }
    }
  }

  constexpr void Set(CharT first, CharT last) {
    const int from = ByteValue(first);
    const int to = ByteValue(last);
    if (from > to) ChsetRangeFailed();
    for (int b = from; b <= to; ++b) bits_[b >> 6] |= uint64_t{1} << (b & 63);
  }

  constexpr bool Test(unsigned char byte) const { return (bits_[byte >> 6] >> (byte & 63)) & 1; }

  constexpr ChsetParser operator|(const ChsetParser& other) const {
    ChsetParser joined = *this;
    for (int i = 0; i < 4; ++i) joined.bits_[i] |= other.bits_[i];
    return joined;
  }

  VoidMatch Parse(ByteScanner& scan) const {
    if (scan.at_end() || !Test(static_cast<unsigned char>(*scan.first))) return {};
    ++scan.first;
    return {1};
  }

 private:
  static constexpr int ByteValue(CharT c) {
    if constexpr (sizeof(CharT) == 1) {
      return static_cast<unsigned char>(c);
    } else {
      if (c < 0 || c > 255) ChsetRangeFailed();
      return static_cast<int>(c);
    }
  }

  std::array<uint64_t, 4> bits_{};
};

template <typename CharT>
constexpr ChsetParser<CharT> chlit_p(CharT c) {
  ChsetParser<CharT> set;
  set.Set(c, c);
  return set;
}

constexpr ChsetParser<int> range_p(int first, int last) {
  ChsetParser<int> set;
  set.Set(first, last);
  return set;
}

constexpr ChsetParser<char> alnum_p("a-zA-Z0-9");
constexpr ChsetParser<char> digit_p("0-9");
constexpr ChsetParser<int> anychar_p = range_p(0, 255);

// Exactly a byte string; an empty one matches nothing, successfully.
template <typename CharT>
class StrlitParser : public ParserBase<StrlitParser<CharT>> {
 public:
  explicit StrlitParser(std::basic_string<CharT> text) : text_(std::move(text)) {}

  VoidMatch Parse(ByteScanner& scan) const {
    const size_t left = static_cast<size_t>(scan.last - scan.first);
    if (left < text_.size() || !std::equal(text_.begin(), text_.end(), scan.first)) return {};
    scan.first += text_.size();
    return {static_cast<int32_t>(text_.size())};
  }

 private:
  std::basic_string<CharT> text_;
};

template <typename A, typename B>
class Sequence : public ParserBase<Sequence<A, B>> {
 public:
  Sequence(A a, B b) : a_(std::move(a)), b_(std::move(b)) {}

  VoidMatch Parse(ByteScanner& scan) const {
    const char* const start = scan.first;
    const VoidMatch a = a_.Parse(scan);
    if (!a.ok()) return {};
    const VoidMatch b = b_.Parse(scan);
    if (!b.ok()) {
      scan.first = start;
      return {};
    }
    return {a.length + b.length};
  }

 private:
  A a_;
  B b_;
};

template <typename A, typename B>
class Alternative : public ParserBase<Alternative<A, B>> {
 public:
  Alternative(A a, B b) : a_(std::move(a)), b_(std::move(b)) {}

  VoidMatch Parse(ByteScanner& scan) const {
    const VoidMatch a = a_.Parse(scan);
    if (a.ok()) return a;
    return b_.Parse(scan);
  }

 private:
  A a_;
  B b_;
};

template <typename P>
class LoopParser : public ParserBase<LoopParser<P>> {
 public:
  static constexpr uint32_t kUnbounded = std::numeric_limits<uint32_t>::max();

  LoopParser(P p, uint32_t min, uint32_t max) : p_(std::move(p)), min_(min), max_(max) {}

  VoidMatch Parse(ByteScanner& scan) const {
    if (max_ == 0) return {0};
    const char* const start = scan.first;
    uint32_t count = 0;
    int32_t length = 0;
    while (count < max_) {
      const VoidMatch m = p_.Parse(scan);
      if (!m.ok()) break;
      ++count;
      length += m.length;
      // A body that matched nothing would match nothing forever.
      if (m.length == 0) break;
    }
    if (count < min_) {
      scan.first = start;
      return {};
    }
    return {length};
  }

 private:
  P p_;
  uint32_t min_;
  uint32_t max_;
};

template <typename P>
class OptionalParser : public ParserBase<OptionalParser<P>> {
 public:
  explicit OptionalParser(P p) : p_(std::move(p)) {}

  VoidMatch Parse(ByteScanner& scan) const {
    const VoidMatch m = p_.Parse(scan);
    return m.ok() ? m : VoidMatch{0};
  }

 private:
  P p_;
};

class AbstractParser {
 public:
  virtual ~AbstractParser() = default;
  virtual VoidMatch Parse(ByteScanner& scan) const = 0;
};

template <typename P>
class ConcreteParser : public AbstractParser {
 public:
  explicit ConcreteParser(P p) : p_(std::move(p)) {}
  VoidMatch Parse(ByteScanner& scan) const override { return p_.Parse(scan); }

 private:
  P p_;
};

// A named parser. Expressions refer to a rule, not to its parser, so a rule
// can be used before it is filled; copies share one parser.
class Rule : public ParserBase<Rule> {
 public:
  Rule() = default;
  Rule(const Rule&) = default;
  Rule& operator=(const Rule&) = default;

  template <typename P>
  Rule& operator=(const ParserBase<P>& p) {
    parser_ = std::make_shared<ConcreteParser<P>>(p.derived());
    return *this;
  }

  VoidMatch Parse(ByteScanner& scan) const {
    if (parser_ == nullptr) return {};
    return parser_->Parse(scan);
  }

 private:
  std::shared_ptr<const AbstractParser> parser_;
};

class RuleRef : public ParserBase<RuleRef> {
 public:
  explicit RuleRef(const Rule& rule) : rule_(&rule) {}
  VoidMatch Parse(ByteScanner& scan) const { return rule_->Parse(scan); }

 private:
  const Rule* rule_;
};

// Rules inside expressions are held by reference, everything else by value.
template <typename P>
struct Held {
  using type = P;
  static const P& Of(const ParserBase<P>& p) { return p.derived(); }
};
template <>
struct Held<Rule> {
  using type = RuleRef;
  static RuleRef Of(const ParserBase<Rule>& p) { return RuleRef(p.derived()); }
};
template <typename P>
using HeldT = typename Held<P>::type;

template <typename A, typename B>
Sequence<HeldT<A>, HeldT<B>> operator>>(const ParserBase<A>& a, const ParserBase<B>& b) {
  return {Held<A>::Of(a), Held<B>::Of(b)};
}

template <typename A, typename B>
Alternative<HeldT<A>, HeldT<B>> operator|(const ParserBase<A>& a, const ParserBase<B>& b) {
  return {Held<A>::Of(a), Held<B>::Of(b)};
}

template <typename P>
LoopParser<HeldT<P>> operator*(const ParserBase<P>& p) {
  return {Held<P>::Of(p), 0, LoopParser<HeldT<P>>::kUnbounded};
}

template <typename P>
LoopParser<HeldT<P>> operator+(const ParserBase<P>& p) {
  return {Held<P>::Of(p), 1, LoopParser<HeldT<P>>::kUnbounded};
}

template <typename P>
OptionalParser<HeldT<P>> operator-(const ParserBase<P>& p) {
  return OptionalParser<HeldT<P>>(Held<P>::Of(p));
}

}  // namespace
}  // namespace util

namespace nlp {
namespace universal_preprocessor {
namespace {

using ::util::chlit_p;
using ::util::ChsetParser;
using ::util::range_p;
using ::util::Rule;
using ::util::StrlitParser;

// ---- Addresses -------------------------------------------------------------

enum AddressKind { kAddrSpecKind = 1, kNameAddrKind = 2, kGroupKind = 3, kAngleAddrKind = 4 };

// The grammar of RFC 5322 addresses as the validator reads it. Every text
// class also takes the bytes 0x7F to 0xFF and the obsolete controls; a quoted
// pair takes any byte but NUL; comments nest at most four deep; a group ends
// at its semicolon.
struct AddressGrammar {
  AddressGrammar() {
    const auto ch = [](char c) { return chlit_p<char>(c); };
    kUtf8 = range_p(127, 255);
    kQuotedPair = chlit_p<int>(92) >> range_p(1, 255);
    kNoWsCtrl = range_p(1, 8) | chlit_p<int>(11) | chlit_p<int>(12) | range_p(14, 31) |
                chlit_p<int>(127);
    kWS = chlit_p<int>(32) | chlit_p<int>(9);
    kCRLF = StrlitParser<char>("\r\n") | chlit_p<int>(13) | chlit_p<int>(10);
    kFWS = -(*kWS >> kCRLF) >> +kWS;
    kCText = kNoWsCtrl | range_p(33, 39) | range_p(42, 91) | range_p(93, 126) | kUtf8;
    kCContent3 = kCText | kQuotedPair;
    kComments3 = ch('(') >> *(-kFWS >> kCContent3) >> -kFWS >> ch(')');
    kCContent2 = kCText | kQuotedPair | kComments3;
    kComments2 = ch('(') >> *(-kFWS >> kCContent2) >> -kFWS >> ch(')');
    kCContent1 = kCText | kQuotedPair | kComments2;
    kComments1 = ch('(') >> *(-kFWS >> kCContent1) >> -kFWS >> ch(')');
    kCContent = kCText | kQuotedPair | kComments1;
    kComment = ch('(') >> *(-kFWS >> kCContent) >> -kFWS >> ch(')');
    kCFWS = *(-kFWS >> kComment) >> -kFWS;
    kQuote = chlit_p<int>(34);
    kQText = kNoWsCtrl | chlit_p<int>(33) | range_p(35, 91) | range_p(93, 126) | kUtf8;
    kQContent = kQText | kQuotedPair;
    kQuoteTxt = kQuote >> *(-kFWS >> kQContent) >> -kFWS >> kQuote;
    kUtf8QContent = kQText | kQuotedPair;
    kUtf8QInner = *(-kFWS >> kUtf8QContent) >> -kFWS;
    kAText = (::util::alnum_p | ChsetParser<char>("-!#$%&'*+/=?^_`{|}~")) | kUtf8;
    kDotAtomTxt = +kAText >> *(ch('.') >> +kAText);
    kUtf8AText = kAText | kUtf8;
    kUtf8Atom = -kCFWS >> +kUtf8AText >> -kCFWS;
    kUtf8QuotedStr = -kCFWS >> kQuote >> kUtf8QInner >> kQuote >> -kCFWS;
    kUtf8Word = kUtf8Atom | kUtf8QuotedStr;
    kUtf8Phrase = +kUtf8Word;
    kDText = kNoWsCtrl | range_p(33, 90) | range_p(94, 126) | kUtf8;
    kDContent = kDText | kQuotedPair;
    kDomainLitTxt = ch('[') >> *(-kFWS >> kDContent) >> -kFWS >> ch(']');
    kDomainLit = -kCFWS >> kDomainLitTxt >> -kCFWS;
    kDDotAtom = -kCFWS >> kDotAtomTxt >> -kCFWS;
    kDomain = kDDotAtom | kDomainLit;
    kADotAtom = -kCFWS >> kDotAtomTxt >> -kCFWS;
    kAQuotedStr = -kCFWS >> kQuoteTxt >> -kCFWS;
    kLocalPart = kADotAtom | kAQuotedStr;
    kAddrSpec = kLocalPart >> chlit_p<int>(64) >> kDomain;
    kSep = ch(',');
    kDisplayName = kUtf8Phrase;
    kAngleAddr = -kCFWS >> ch('<') >> kAddrSpec >> ch('>') >> -kCFWS;
    kNameAddr = -kDisplayName >> kAngleAddr;
    kMailbox = kNameAddr | kAddrSpec;
    kMailboxList = kMailbox >> *(kSep >> kMailbox);
    kGroup = kUtf8Phrase >> ch(':') >> (kMailboxList | -kCFWS) >> ch(';');
  }

  Rule kUtf8, kQuotedPair, kNoWsCtrl, kWS, kCRLF, kFWS, kCText, kCContent3, kComments3,
      kCContent2, kComments2, kCContent1, kComments1, kCContent, kComment, kCFWS, kQuote, kQText,
      kQContent, kQuoteTxt, kUtf8QContent, kUtf8QInner, kAText, kDotAtomTxt, kUtf8AText, kUtf8Atom,
      kUtf8QuotedStr, kUtf8Word, kUtf8Phrase, kDText, kDContent, kDomainLitTxt, kDomainLit,
      kDDotAtom, kDomain, kADotAtom, kAQuotedStr, kLocalPart, kAddrSpec, kSep, kDisplayName,
      kAngleAddr, kNameAddr, kMailbox, kMailboxList, kGroup;
};

// The length of the longest match of the kind's start rule from the first
// byte of `text`, or -1.
int32_t Validate(absl::string_view text, int kind) {
  static const AddressGrammar* const grammar = new AddressGrammar();
  const Rule* start = nullptr;
  switch (kind) {
    case kAddrSpecKind:
      start = &grammar->kAddrSpec;
      break;
    case kNameAddrKind:
      start = &grammar->kNameAddr;
      break;
    case kGroupKind:
      start = &grammar->kGroup;
      break;
    case kAngleAddrKind:
      start = &grammar->kAngleAddr;
      break;
    default:
      return -1;
  }
  const char* first = text.data();
  ::util::ByteScanner scan(first, text.data() + text.size());
  return start->Parse(scan).length;
}

// ---- URLs ------------------------------------------------------------------

struct UrlScheme {
  absl::string_view prefix;
  bool is_app;  // any non-empty host will do
};
constexpr UrlScheme kUrlSchemes[] = {
    {"http://", false},      {"https://", false},   {"ftp://", false},
    {"pellum-app://", true}, {"ios-app://", true},
};

constexpr size_t kMaxUrlLength = 2048;
constexpr size_t kMaxAddressLength = 320;
constexpr int32_t kMaxRawIpLength = 15;

// Row i is the first letter 'a' + i, column j the second letter 'a' + j; a
// letter marks a country-code top-level domain.
constexpr char valid_cctlds_[26][27] = {
    "  cdefg i  lmno qrstu wx z",  // a
    "ab defghij  mno  rst vw yz",  // b
    "a cd fghi klmno  r  uvwxyz",  // c
    "    e    jk m o          z",  // d
    "  c e gh         rstu     ",  // e
    "        ijk m o  r        ",  // f
    "ab defghi  lmn pqrstu w y ",  // g
    "          k mn   r tu     ",  // h
    "   de      lmno qrst      ",  // i
    "    e       m op          ",  // j
    "    e ghi   mn p r    w yz",  // k
    "abc     i k      rstuv  y ",  // l
    "a cde gh  klmnopqrstuvwxyz",  // m
    "a c efg i  l  op r  u    z",  // n
    "            m             ",  // o
    "a   efgh  klmn   rst  w y ",  // p
    "a                         ",  // q
    "    e         o   s u w   ",  // r
    "abcde ghijklmno  r tuv xyz",  // s
    "  cd fgh jklmnop r t vw  z",  // t
    "a     g   k m     s     yz",  // u
    "a c e g i    n      u     ",  // v
    "     f            s       ",  // w
    "                          ",  // x
    "    e              tu     ",  // y
    "a           m         w   ",  // z
};

// Top-level domains accepted although the suffix list lacks them.
constexpr absl::string_view kExtraTopLevelDomains[] = {".nsa", ".nato", ".xn--mgbpl2fh",
                                                       ".xn--mgbai9azgqp6j"};

constexpr char kHostBytes[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._";
constexpr char kBracketedHostBytes[] = "0123456789abcdefABCDEF:.";

bool IsUrlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsCountryCode(char first, char second) {
  const char a = absl::ascii_tolower(first);
  const char b = absl::ascii_tolower(second);
  return valid_cctlds_[a - 'a'][b - 'a'] != ' ';
}

// Whether the host name is a dotted IPv4 literal (octets not range-checked).
bool IsRawIP(const char* host, int32_t length, const char* last_dot) {
  if (length > kMaxRawIpLength) return false;
  const char* const end = host + length;
  if (last_dot + 1 >= end) return false;
  for (const char* p = last_dot + 1; p < end; ++p) {
    if (!absl::ascii_isdigit(*p) && *p != '-') return false;
  }
  const absl::string_view name(host, length);
  return std::count(name.begin(), name.end(), '.') == 3 &&
         TOLVAx_strings::memspn(host, length, "0123456789.") == static_cast<size_t>(length);
}

bool IsKnownTopLevelDomain(absl::string_view label) {
  // Every line of the suffix data, the empty ones around it included.
  static const auto* const suffixes = new absl::flat_hash_set<absl::string_view>(
      absl::StrSplit(icann_suffix_data, '\n'));
  // Labels of the list are short; a longer one is lower-cased on the heap.
  char lower[64];
  if (label.size() <= sizeof(lower)) {
    for (size_t i = 0; i < label.size(); ++i) lower[i] = absl::ascii_tolower(label[i]);
    if (suffixes->contains(absl::string_view(lower, label.size()))) return true;
  } else if (suffixes->contains(absl::AsciiStrToLower(label))) {
    return true;
  }
  for (const absl::string_view extra : kExtraTopLevelDomains) {
    if (label.size() + 1 == extra.size() &&
        TOLVAx_strings::memcasecmp(label.data(), extra.data() + 1, label.size()) == 0) {
      return true;
    }
  }
  return false;
}

bool IsValidAbsoluteUrlStr(absl::string_view text) {
  if (text.empty()) return false;
  if (text[0] == '/') return true;
  if (text.size() >= 3 && (absl::StartsWith(text, "../") || absl::StartsWith(text, "./"))) {
    return true;
  }
  if (text == "./") return true;

  size_t skip = 0;
  while (skip < text.size() && IsUrlSpace(text[skip])) ++skip;
  absl::string_view rest = text.substr(skip);
  const UrlScheme* scheme = nullptr;
  for (const UrlScheme& candidate : kUrlSchemes) {
    if (strncaseprefix(rest.data(), static_cast<int>(rest.size()), candidate.prefix.data(),
                       static_cast<int>(candidate.prefix.size())) != nullptr) {
      scheme = &candidate;
      break;
    }
  }
  if (scheme == nullptr) return false;
  rest.remove_prefix(scheme->prefix.size());
  if (absl::StartsWith(rest, "//")) rest.remove_prefix(2);
  while (!rest.empty() && IsUrlSpace(rest.back())) rest.remove_suffix(1);
  if (rest.size() < 4 || rest.find(' ') != absl::string_view::npos) return false;

  // The host ends at the first '/', or at a '?' before it.
  const size_t slash = rest.find('/');
  const size_t question = rest.substr(0, slash).find('?');
  const absl::string_view host = rest.substr(0, std::min(slash, question));

  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    if (close == absl::string_view::npos || close < 2) return false;
    const absl::string_view inside = host.substr(1, close - 1);
    const auto colons = std::count(inside.begin(), inside.end(), ':');
    return colons >= 2 && colons <= 8 &&
           TOLVAx_strings::memspn(inside.data(), inside.size(), kBracketedHostBytes) ==
               inside.size();
  }

  // A port is not looked at.
  const absl::string_view name = host.substr(0, host.find(':'));
  if (scheme->is_app) return !name.empty();
  if (name.empty() || name[0] == '.') return false;
  const size_t last_dot = name.rfind('.');
  if (last_dot == absl::string_view::npos) return false;
  const absl::string_view label = name.substr(last_dot + 1);
  const bool two_letters =
      label.size() == 2 && absl::ascii_isalpha(label[0]) && absl::ascii_isalpha(label[1]);
  const bool raw_ip =
      IsRawIP(name.data(), static_cast<int32_t>(name.size()), name.data() + last_dot);
  if (!two_letters && !raw_ip && !IsKnownTopLevelDomain(label)) return false;
  if (name.find("..") != absl::string_view::npos ||
      TOLVAx_strings::memspn(name.data(), name.size(), kHostBytes) != name.size()) {
    return false;
  }
  if (label.size() != 2 || raw_ip) return true;
  return two_letters && IsCountryCode(label[0], label[1]);
}

}  // namespace

bool UPP2Utilities::IsValidUrl(absl::string_view text) {
  static const std::string* const kPrefix = new std::string("http://");
  if (text.size() > kMaxUrlLength) return false;
  if (IsValidAbsoluteUrlStr(text)) return true;
  // The retry as an http URL, without a heap allocation per token.
  char with_prefix[kMaxUrlLength + 8];
  memcpy(with_prefix, kPrefix->data(), kPrefix->size());
  memcpy(with_prefix + kPrefix->size(), text.data(), text.size());
  return IsValidAbsoluteUrlStr(absl::string_view(with_prefix, kPrefix->size() + text.size()));
}

bool UPP2Utilities::IsValidAddress(absl::string_view text) {
  if (text.size() > kMaxAddressLength) return false;
  // Every start rule needs an at sign or, for a group, a colon: without
  // either none can match, and most tokens are plain words.
  if (text.find_first_of("@:") == absl::string_view::npos) return false;
  for (const int kind : {kGroupKind, kAddrSpecKind, kNameAddrKind, kAngleAddrKind}) {
    const int32_t length = Validate(text, kind);
    if (length != -1) return length == static_cast<int32_t>(text.size());
  }
  return false;
}

absl::flat_hash_map<int32_t, UnicodeScript> UPP2Utilities::GetScriptEnumMap() {
  absl::flat_hash_map<int32_t, UnicodeScript> map;
  for (const absl::string_view line : absl::StrSplit(script_enum_map_data, '\n')) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<absl::string_view> v = absl::StrSplit(line, '\t', absl::SkipEmpty());
    CHECK(3 == v.size()) << "Could not parse '" << line << "'";
    const std::pair<absl::string_view, absl::string_view> range =
        absl::StrSplit(v[0], absl::MaxSplits("..", 1));
    const absl::string_view to_text = range.second.empty() ? range.first : range.second;
    uint32_t from = 0;
    uint32_t to = 0;
    CHECK(absl::SimpleHexAtoi(range.first, &from) && absl::SimpleHexAtoi(to_text, &to))
        << "Could not parse range: " << v[0];
    const UnicodeScript script = UnicodeScriptFromName(std::string(v[1]).c_str());
    CHECK(script != UScript_NUM_SCRIPTS) << "Could not parse '" << line << "'";
    for (uint32_t c = from; c <= to; ++c) {
      CHECK(map.emplace(static_cast<int32_t>(c), script).second) << "duplicate key: " << c;
      VLOG(4) << absl::StrFormat("%04x\t%s\n", c, UnicodeScriptName(script));
    }
  }
  return map;
}

bool EmptyOrSpaceOnly(const char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] != ' ') return false;
  }
  return true;
}

}  // namespace universal_preprocessor
}  // namespace nlp
