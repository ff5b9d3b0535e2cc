/*
 * Finds where an HTML tag or comment ends, keeps its name and attributes as pointers into text,
 * and decodes attribute values only when asked. ReadTag looks for the end first; ReadTagGivenEnd
 * then records name and kind and leaves lazy_ at the first unread attribute. Lookups parse on from
 * there until a name matches, while edits and output finish the list first. Attributes are offsets
 * from a base, which is the tag text or a block in the tag's arena; decoded values live in that
 * arena too. The meta functions read refresh, robots and fragment settings through GetAttr.
 */
#include "webutil/html/html_tag.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "absl/container/flat_hash_set.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "webutil/html/html.h"

namespace {

constexpr size_t kArenaBlockSize = 256;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsTagStart(char c) { return absl::ascii_isalpha(c) || c == '!' || c == '?' || c == '/'; }
bool IsTagNameChar(char c) { return c != '\0' && c != '/' && c != '>' && !IsSpace(c); }
bool IsAttrNameChar(char c) { return c != '>' && c != '=' && !IsSpace(c); }
bool IsUnquotedValueChar(char c) { return c != '>' && !IsSpace(c); }
bool IsBeforeSlash(char c) {
  return c == '"' || c == '\'' || c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

const char* SkipSpace(const char* p, const char* end) {
  while (p < end && IsSpace(*p)) ++p;
  return p;
}

// A slash counts as the end only when '>' follows it directly; any other slash is left to become
// part of an attribute name.
bool EndsAttributes(const char* p, const char* end) {
  return p >= end || *p == '>' || (*p == '/' && p + 1 < end && p[1] == '>');
}

// Step over attribute text to just past the tag's end, or null when the
// text runs out first.
const char* ScanAttributesToEnd(const char* p, const char* end) {
  // Quoted values are jumped over whole, so a '>' inside one does not end the tag. Each pass moves
  // forward, because a byte that is not '>', white space or '=' is taken by the name loop.
  while (p < end) {
    const char c = *p;
    if (c == '>') return p + 1;
    if (c == '/' && p + 1 < end && p[1] == '>') return p + 2;
    if (IsSpace(c) || c == '=') {
      ++p;
      continue;
    }
    while (p < end && IsAttrNameChar(*p)) ++p;
    p = SkipSpace(p, end);
    if (p < end && *p == '=') {
      p = SkipSpace(p + 1, end);
      if (p >= end) return nullptr;
      if (*p == '"' || *p == '\'') {
        const void* close = std::memchr(p + 1, *p, end - (p + 1));
        if (close == nullptr) return nullptr;
        p = static_cast<const char*>(close) + 1;
        if (p == end) return nullptr;
      } else {
        while (p < end && IsUnquotedValueChar(*p)) ++p;
      }
    }
  }
  return nullptr;
}

bool IsUrlAttribute(const char* name, int length) {
  const absl::string_view n(name, length);
  return absl::EqualsIgnoreCase(n, "src") || absl::EqualsIgnoreCase(n, "href");
}

bool NeedsQuoting(unsigned char c) {
  return c <= 0x20 || c == '"' || c == '\'' || c == '>' || c == '`' || c >= 0x7f;
}

}  // namespace

// When nothing needs decoding and no terminator is asked for, the result is the raw text itself,
// without a NUL and valid only as long as that text. Otherwise each call takes new arena memory,
// so repeated reads of one attribute add up.
const char* HtmlTagAttrValue::GetValueWithGivenTermination(bool terminate, int* length) const {
  if (!has_value()) {
    *length = 0;
    return nullptr;
  }
  const char* raw = base_ + value_offset_;
  const int n = value_length_;
  const bool url = IsUrlAttribute(base_ + name_offset_, name_length_);
  auto is_trigger = [url](char c) {
    return c == '&' || (url && (c == '\t' || c == '\n' || c == '\r'));
  };
  // Only the part from the first trigger on goes through the decoder. For "a=1&amp;b=2" first is
  // 3, the rest decodes to "&b=2", and total is 3 + 4 = 7.
  int first = 0;
  while (first < n && !is_trigger(raw[first])) ++first;
  if (first == n) {
    *length = n;
    if (!terminate) return raw;
    char* copy = static_cast<char*>(arena_->GetMemory(n + 1, 1));
    std::memcpy(copy, raw, n);
    copy[n] = '\0';
    return copy;
  }
  std::string decoded = 
      webutil::html::UnescapeAttribute(std::string_view(raw + first, n - first));
  // Runs after decoding, so a tab or line break that came from a reference such as "&Tab;" is
  // dropped like a literal one.
  if (url) {
    std::erase_if(decoded, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  }
  const int total = first + static_cast<int>(decoded.size());
  char* out = static_cast<char*>(arena_->GetMemory(total + 1, 1));
  std::memcpy(out, raw, first);
  std::memcpy(out + first, decoded.data(), decoded.size());
  out[total] = '\0';
  *length = total;
  return out;
}

// The caller must pass a position that is neither white space nor the end of the attributes; the
// name then takes at least one byte and parsing moves forward. Returns the start of the next
// attribute, or null after the last.
const char* HtmlTagAttrValue::ReadAttributeValuePair(const char* at, const char* end,
                                                     const char* base, BaseArena* arena) {
  arena_ = arena;
  base_ = base;
  const char* p = at;
  // Leading '=' signs belong to the name: "=a=b" gives the name "=a" and the value "b". Without
  // this a stray '=' would produce an empty name.
  name_offset_ = static_cast<int>(p - base);
  while (p < end && *p == '=') ++p;
  while (p < end && IsAttrNameChar(*p)) ++p;
  name_length_ = static_cast<int>(p - at);
  p = SkipSpace(p, end);
  // An offset of -1 marks an attribute with no '=' at all, as opposed to one with an empty value,
  // which has a real offset and length 0.
  value_offset_ = -1;
  value_length_ = 0;
  if (p < end && *p == '=') {
    p = SkipSpace(p + 1, end);
    if (p < end && (*p == '"' || *p == '\'')) {
      const char quote = *p++;
      const char* start = p;
      while (p < end && *p != quote) ++p;
      value_offset_ = static_cast<int>(start - base);
      value_length_ = static_cast<int>(p - start);
      if (p < end) ++p;
    } else {
      const char* start = p;
      while (p < end && IsUnquotedValueChar(*p)) ++p;
      value_offset_ = static_cast<int>(start - base);
      value_length_ = static_cast<int>(p - start);
    }
  }
  p = SkipSpace(p, end);
  return EndsAttributes(p, end) ? nullptr : p;
}

HtmlTag::HtmlTag() : arena_(std::make_unique<UnsafeArena>(kArenaBlockSize)) {}
HtmlTag::~HtmlTag() = default;

// Attributes go together with the arena because they may point at blocks in it. The text, name and
// kind keep their old values, so a caller has to set them again, as Clear and ReadTagGivenEnd do.
void HtmlTag::ResetContent() {
  attrs_.clear();
  lazy_ = nullptr;
  attr_base_ = nullptr;
  attr_end_ = nullptr;
  arena_->Reset();
}

void HtmlTag::Clear() {
  ResetContent();
  text_ = nullptr;
  text_length_ = -1;
  name_ = nullptr;
  name_length_ = -1;
  kind_ = kStartTag;
}

// Each attribute holds a raw pointer to its tag's arena. Swapping the owning pointers moves no
// arena object, so those pointers stay right as long as arena_ and attrs_ are swapped together.
void HtmlTag::Swap(HtmlTag* other) {
  std::swap(text_length_, other->text_length_);
  std::swap(text_, other->text_);
  std::swap(name_, other->name_);
  std::swap(name_length_, other->name_length_);
  std::swap(kind_, other->kind_);
  std::swap(arena_, other->arena_);
  std::swap(lazy_, other->lazy_);
  std::swap(attr_base_, other->attr_base_);
  std::swap(attr_end_, other->attr_end_);
  std::swap(attrs_, other->attrs_);
}

void HtmlTag::CopyFrom(const HtmlTag* other) {
  if (other == this) return;
  Clear();
  char* text = nullptr;
  if (other->text_length_ >= 0) {
    text = static_cast<char*>(arena_->GetMemory(other->text_length_ + 1, 1));
    std::memcpy(text, other->text_, other->text_length_);
    text[other->text_length_] = '\0';
    text_ = text;
    text_length_ = other->text_length_;
  }
  // The position just past the last byte counts as inside, because attr_end_ stands there after
  // ReadTagGivenEnd.
  auto inside_text = [other](const char* p) {
    return other->text_length_ >= 0 && p != nullptr && p >= other->text_ &&
           p <= other->text_ + other->text_length_;
  };
  if (other->name_length_ >= 0) {
    // A name within the tag text keeps its offset in the copy; one set separately gets its own
    // copy. SetName must not set the kind here, since it cannot tell kEmptyElementTag from a name;
    // kind_ is copied below.
    if (inside_text(other->name_)) {
      name_ = text + (other->name_ - other->text_);
      name_length_ = other->name_length_;
    } else {
      SetName(other->name_, other->name_length_, true, false);
    }
  }
  kind_ = other->kind_;
  // The attribute text: inside the copied tag text, or copied on its own.
  const char* new_base = nullptr;
  if (other->attr_base_ != nullptr) {
    if (inside_text(other->attr_base_) && inside_text(other->attr_end_)) {
      new_base = text + (other->attr_base_ - other->text_);
    } else {
      const int n = static_cast<int>(other->attr_end_ - other->attr_base_);
      char* copy = static_cast<char*>(arena_->GetMemory(n + 1, 1));
      std::memcpy(copy, other->attr_base_, n);
      new_base = copy;
    }
    attr_base_ = new_base;
    attr_end_ = new_base + (other->attr_end_ - other->attr_base_);
    // Unread attributes stay unread: the copy goes on parsing from the same offset in its own
    // bytes.
    if (other->lazy_ != nullptr) lazy_ = new_base + (other->lazy_ - other->attr_base_);
  }
  for (const HtmlTagAttrValue& a : other->attrs_) {
    HtmlTagAttrValue copy = a;
    // Without this the copied attribute would allocate its decoded values from the other tag's
    // arena.
    copy.arena_ = arena_.get();
    if (a.base_ == other->attr_base_) {
      copy.base_ = new_base;
    } else {
      // An attribute from SetAttrValue has a block of its own, and the larger of the two ends is
      // the block's used size. For "id" with value "x" the ends are 2 and 3, so 3 bytes are
      // copied.
      const int name_end = a.name_offset_ + a.name_length_;
      const int value_end = a.has_value() ? a.value_offset_ + a.value_length_ : 0;
      const int n = std::max(name_end, value_end);
      char* bytes = static_cast<char*>(arena_->GetMemory(n + 1, 1));
      std::memcpy(bytes, a.base_, n);
      copy.base_ = bytes;
    }
    attrs_.push_back(copy);
  }
}

// Once a search for "-->" has run to the end of the text in vain, later comments in the same
// document cannot find one either. The flag saves them that scan, so one state must serve one
// document, read front to back. The fallback ends the comment at the first '>', or gives null when
// there is none.
const char* HtmlTag::ReadComment(const char* after_open, const char* end, PerDocState* state) {
  if (!state->unterminated_comment_seen) {
    for (const char* p = after_open; p + 3 <= end; ++p) {
      if (p[0] == '-' && p[1] == '-' && p[2] == '>') return p + 3;
    }
    state->unterminated_comment_seen = true;
  }
  const void* gt = std::memchr(after_open, '>', end - after_open);
  return gt == nullptr ? nullptr : static_cast<const char*>(gt) + 1;
}

const char* HtmlTag::ReadToEndOfTagInternal(const char* text, int length, const char** name,
                                            int* name_length, PerDocState* state) {
  if (text == nullptr || length < 3 || text[0] != '<') return nullptr;
  const char* end = text + length;
  const bool want_name = name != nullptr && name_length != nullptr;
  if (length >= 4 && std::memcmp(text, "<!--", 4) == 0) {
    if (want_name) {
      *name = text + 1;
      *name_length = 3;
    }
    return ReadComment(text + 4, end, state);
  }
  if (!IsTagStart(text[1])) return nullptr;
  // The byte after '<' is already accepted, so a leading slash stays in the name: an end tag for p
  // has the name "/p", from which SetName derives kEndTag.
  const char* p = text + 2;
  while (p < end && IsTagNameChar(*p)) ++p;
  if (p == end) return nullptr;
  if (want_name) {
    *name = text + 1;
    *name_length = static_cast<int>(p - (text + 1));
  }
  return ScanAttributesToEnd(p, end);
}

// The end is found before the tag is changed, so text that holds no complete tag gives null and
// leaves the previous content in place.
const char* HtmlTag::ReadTag(const char* text, int length, bool copy) {
  PerDocState state;
  const char* name = nullptr;
  int name_length = 0;
  const char* end = ReadToEndOfTagInternal(text, length, &name, &name_length, &state);
  if (end == nullptr) return nullptr;
  ReadTagGivenEnd(text, static_cast<int>(end - text), name, name_length, copy);
  return end;
}

void HtmlTag::ReadTagGivenEnd(const char* text, int tag_length, const char* /*name*/,
                              int name_length, bool copy) {
  ResetContent();
  // Without a copy the text, name and attributes all point into the caller's buffer, which must
  // then outlive their use.
  if (copy) {
    char* buffer = static_cast<char*>(arena_->GetMemory(tag_length + 1, 1));
    std::memcpy(buffer, text, tag_length);
    buffer[tag_length] = '\0';
    text_ = buffer;
  } else {
    text_ = text;
  }
  text_length_ = tag_length;
  // The name is taken from text_, not from the name argument, so that it points into the copy when
  // one was made.
  SetName(text_ + 1, name_length, false, true);
  attr_base_ = text_;
  attr_end_ = text_end();
  // A comment gets one attribute with an empty name whose value is the body, starting after the
  // four opening bytes. "<!--a-->" has n = 8 and e = 5, so the body is "a"; "<!-->" has e = 4 and
  // an empty body. lazy_ stays null, as there is nothing to parse.
  if (kind_ == kComment) {
    const int n = tag_length;
    int e;
    if (n >= 7) {
      e = text_[n - 3] == '-' ? n - 3 : text_[n - 2] == '-' ? n - 2 : n - 1;
    } else if (n == 6) {
      e = text_[4] == '-' ? 4 : 5;
    } else {
      e = n - 1;
    }
    HtmlTagAttrValue body;
    body.arena_ = arena_.get();
    body.base_ = text_;
    body.name_offset_ = 4;
    body.name_length_ = 0;
    body.value_offset_ = 4;
    body.value_length_ = std::max(0, e - 4);
    attrs_.push_back(body);
    return;
  }
  const char* p = SkipSpace(text_ + 1 + name_length, text_end());
  if (!EndsAttributes(p, text_end())) lazy_ = p;
  // The slash counts only right after the name or after a quote or white space. In "<a href=x/>"
  // it follows 'x' and belongs to the unquoted value, so the tag remains a start tag.
  if (kind_ == kStartTag && tag_length >= 3 && text_[tag_length - 2] == '/' &&
      text_[tag_length - 1] == '>' &&
      (tag_length == name_length + 3 || IsBeforeSlash(text_[tag_length - 3]))) {
    kind_ = kEmptyElementTag;
  }
}

// Takes attribute text that follows a tag name. The name and kind are left alone, so they can be
// set beforehand, and nothing is copied: the text must outlive the attributes.
const char* HtmlTag::ReadAttributes(const char* text, int length) {
  const char* end = text + length;
  const char* p = SkipSpace(text, end);
  if (p >= end) return nullptr;
  if (*p == '>') return p + 1;
  const char* tag_end = ScanAttributesToEnd(p, end);
  if (tag_end == nullptr) return nullptr;
  attrs_.clear();
  if (text_length_ < 0) {
    text_ = p;
    text_length_ = static_cast<int>(tag_end - p);
  }
  attr_base_ = p;
  attr_end_ = tag_end;
  lazy_ = EndsAttributes(p, tag_end) ? nullptr : p;
  return tag_end;
}

void HtmlTag::SetName(const char* name, int length, bool copy, bool set_kind) {
  if (copy) {
    char* buffer = static_cast<char*>(arena_->GetMemory(length + 1, 1));
    if (length > 0) std::memcpy(buffer, name, length);
    buffer[length] = '\0';
    name = buffer;
  }
  // Without a copy, name_ points at the caller's bytes and need not be NUL-terminated;
  // name_length_ marks its end.
  name_ = name;
  name_length_ = length;
  if (!set_kind) return;
  if (length > 0 && name[0] == '/') {
    kind_ = kEndTag;
  } else if (length == 3 && std::memcmp(name, "!--", 3) == 0) {
    kind_ = kComment;
  } else {
    kind_ = kStartTag;
  }
}

void HtmlTag::set_tagname(absl::string_view name) {
  SetName(name.data(), static_cast<int>(name.size()), true, true);
}
void HtmlTag::set_tagname_withlen(const char* name, int length) {
  SetName(name, length, true, true);
}
void HtmlTag::set_tagname_withlen_nocopy(const char* name, int length) {
  SetName(name, length, false, true);
}
void HtmlTag::set_tagname_without_setting_type(const char* name, int length) {
  SetName(name, length, true, false);
}

bool HtmlTag::ParseNextAttribute() {
  if (lazy_ == nullptr) return false;
  if (static_cast<int>(attrs_.size()) >= kMaxAttributes) {
    lazy_ = nullptr;
    return false;
  }
  HtmlTagAttrValue attr;
  // A null result means that was the last attribute, and it also stops later calls.
  lazy_ = attr.ReadAttributeValuePair(lazy_, attr_end_, attr_base_, arena_.get());
  attrs_.push_back(attr);
  // Attributes beyond kMaxAttributes are dropped, not kept for later.
  if (static_cast<int>(attrs_.size()) >= kMaxAttributes) lazy_ = nullptr;
  return true;
}

void HtmlTag::FinishLazyRead() {
  while (ParseNextAttribute()) {
  }
}

bool HtmlTag::NamesEqual(const HtmlTagAttrValue& attr, const char* name, int length) const {
  return attr.name_length_ == length &&
         absl::EqualsIgnoreCase(absl::string_view(attr.base_ + attr.name_offset_, length),
                                absl::string_view(name, length));
}

// Searches what is already parsed, then parses only as far as the first match. With duplicate
// names the first one in the list wins.
int HtmlTag::GetAttrInfoWithLen(const char* name, int length) {
  for (size_t i = 0; i < attrs_.size(); ++i) {
    if (NamesEqual(attrs_[i], name, length)) return static_cast<int>(i);
  }
  while (ParseNextAttribute()) {
    if (NamesEqual(attrs_.back(), name, length)) return static_cast<int>(attrs_.size()) - 1;
  }
  return -1;
}

std::vector<HtmlTagAttrValue>::const_iterator HtmlTag::GetAttrInfo(const char* name) {
  // Parsing everything first keeps the returned iterator valid over later lookups, which would
  // otherwise append to attrs_ and could reallocate it.
  FinishLazyRead();
  const int index = GetAttrInfoWithLen(name, static_cast<int>(std::strlen(name)));
  return index < 0 ? attrs_.cend() : attrs_.cbegin() + index;
}

const char* HtmlTag::GetAttr(const char* name) {
  const int index = GetAttrInfoWithLen(name, static_cast<int>(std::strlen(name)));
  if (index < 0) return nullptr;
  int length;
  const char* value = attrs_[index].GetValueWithGivenTermination(true, &length);
  // An attribute without a value gives "", so null always means that the attribute is absent.
  return value == nullptr ? "" : value;
}

// The result is not NUL-terminated in general, so callers must use *length. It is set to 0 first
// and so is defined when the attribute is absent.
const char* HtmlTag::GetAttrFastWithLen(const char* name, int name_length, int* length) {
  *length = 0;
  const int index = GetAttrInfoWithLen(name, name_length);
  if (index < 0) return nullptr;
  const char* value = attrs_[index].GetValueWithGivenTermination(false, length);
  return value == nullptr ? "" : value;
}

const char* HtmlTag::GetAttrFast(const char* name, int* length) {
  return GetAttrFastWithLen(name, static_cast<int>(std::strlen(name)), length);
}

absl::string_view HtmlTag::GetAttr(absl::string_view name) {
  int length;
  const char* value = GetAttrFastWithLen(name.data(), static_cast<int>(name.size()), &length);
  return value == nullptr ? absl::string_view() : absl::string_view(value, length);
}

bool HtmlTag::SetAttrValue(const char* name, int name_length, const char* value,
                           int value_length, HowToSet how) {
  // Unread attributes have to be in the list before the lookup and the limit check; otherwise a
  // later parse could add a second attribute of the same name.
  FinishLazyRead();
  const int index = GetAttrInfoWithLen(name, name_length);
  if (index >= 0) {
    if (how == kKeepExisting) {
      VLOG(5) << "Didn't replace HTML-tag attr -- overwrite flag wasn't set";
      return false;
    }
    if (how != kOverwrite) LOG(FATAL) << "Unknown how_to_set value " << static_cast<int>(how);
    VLOG(5) << "Replaced HTML-tag attr -- overwrite flag was set";
  } else {
    if (static_cast<int>(attrs_.size()) >= kMaxAttributes) return false;
    if (static_cast<int>(attrs_.size()) == kMaxAttributes - 1) {
      VLOG(1) << "Attr array full, trying to set " << absl::string_view(name, name_length);
    }
  }
  const int value_bytes = value == nullptr ? 0 : value_length;
  // Name and value share one block, the value right behind the name, so both offsets have the same
  // base. A null value gets offset -1 and is later written without '='. The value is kept as raw
  // text, so reading it back decodes any references in it.
  char* block = static_cast<char*>(arena_->GetMemory(name_length + value_bytes + 1, 1));
  std::memcpy(block, name, name_length);
  if (value_bytes > 0) std::memcpy(block + name_length, value, value_bytes);
  HtmlTagAttrValue attr;
  attr.arena_ = arena_.get();
  attr.base_ = block;
  attr.name_offset_ = 0;
  attr.name_length_ = name_length;
  attr.value_offset_ = value == nullptr ? -1 : name_length;
  attr.value_length_ = value_bytes;
  if (index >= 0) {
    attrs_[index] = attr;
  } else {
    attrs_.push_back(attr);
  }
  return true;
}

bool HtmlTag::ClearAttrWithLen(const char* name, int length) {
  FinishLazyRead();
  bool found = false;
  // Repeats until no duplicate of the name is left. The last attribute fills the gap, which is
  // cheap but changes the order of the remaining ones.
  for (int index = GetAttrInfoWithLen(name, length); index >= 0;
       index = GetAttrInfoWithLen(name, length)) {
    attrs_[index] = attrs_.back();
    attrs_.pop_back();
    found = true;
  }
  if (!found) {
    VLOG(5) << "Couldn't find HTML-tag attr, not erasing: '" << absl::string_view(name, length)
            << "'";
  }
  return found;
}

// Returns the number of distinct names removed, ignoring case: removing "data-a", "DATA-A" and
// "data-b" gives 2.
int HtmlTag::ClearAttrsWithPrefix(const char* prefix, int length) {
  FinishLazyRead();
  absl::flat_hash_set<std::string> removed;
  const absl::string_view p(prefix, length);
  for (size_t i = 0; i < attrs_.size();) {
    int n;
    const char* attr_name = attrs_[i].attr(&n);
    const absl::string_view name(attr_name, n);
    if (absl::StartsWithIgnoreCase(name, p)) {
      removed.insert(absl::AsciiStrToLower(name));
      // The last attribute moves into slot i, so i must not advance before that one has been
      // checked too.
      attrs_[i] = attrs_.back();
      attrs_.pop_back();
    } else {
      ++i;
    }
  }
  return static_cast<int>(removed.size());
}

// Comments are copied out as they were read. For other kinds the unread attributes are parsed
// first, or they would be missing from the output. An end tag needs no special case, since its
// name already holds the slash.
void HtmlTag::AppendTagToString(std::string* out) {
  if (kind_ == kComment) {
    if (text_length_ >= 0) out->append(text_, text_length_);
    return;
  }
  FinishLazyRead();
  out->push_back('<');
  if (name_length_ > 0) out->append(name_, name_length_);
  for (const HtmlTagAttrValue& attr : attrs_) {
    int n;
    const char* name = attr.attr(&n);
    out->push_back(' ');
    out->append(name, n);
    if (!attr.has_value()) continue;
    // The raw value is written, not the decoded one, so references come out as they went in.
    // Double quotes are preferred; a value that holds only double quotes gets single ones.
    const absl::string_view value = attr.raw_value();
    char quote = '\0';
    if (value.empty()) {
      quote = '"';
    } else if (std::any_of(value.begin(), value.end(),
                           [](char c) { return NeedsQuoting(static_cast<unsigned char>(c)); })) {
      const bool has_double = value.find('"') != absl::string_view::npos;
      const bool has_single = value.find('\'') != absl::string_view::npos;
      quote = !has_double ? '"' : !has_single ? '\'' : '\0';
    }
    out->push_back('=');
    if (quote != '\0') out->push_back(quote);
    out->append(value.data(), value.size());
    if (quote != '\0') out->push_back(quote);
  }
  out->append(kind_ == kEmptyElementTag ? " />" : ">");
}

namespace webutil::html {
namespace {

// The name attribute, or the http-equiv one when there is no name.
const char* MetaName(HtmlTag* tag) {
  const char* name = tag->GetAttr("name");
  return name != nullptr ? name : tag->GetAttr("http-equiv");
}

// The test for NUL is needed because strchr also finds the terminator of chars, and the loop would
// then run past the end of the text.
const char* SkipChars(const char* p, const char* chars) {
  while (*p != '\0' && std::strchr(chars, *p) != nullptr) ++p;
  return p;
}

constexpr char kHtmlSpace[] = " \t\f\n\r\v";

}  // namespace

const char* GetMeta(HtmlTag* tag, const char* name) {
  const char* meta_name = MetaName(tag);
  if (meta_name == nullptr || !absl::EqualsIgnoreCase(meta_name, name)) return nullptr;
  return tag->GetAttr("content");
}

// Matches by prefix, so "robots" passes through "robot". *crawler_specific is set once the name
// matches, even when the tag has neither content nor value and the result is null.
const char* GetMetaRobots(HtmlTag* tag, bool* crawler_specific) {
  const char* meta_name = MetaName(tag);
  if (meta_name == nullptr) return nullptr;
  const bool ours = absl::StartsWithIgnoreCase(meta_name, kCrawlerRobotsName);
  if (!ours && !absl::StartsWithIgnoreCase(meta_name, "robot")) return nullptr;
  if (crawler_specific != nullptr) *crawler_specific = ours;
  const char* content = tag->GetAttr("content");
  return content != nullptr ? content : tag->GetAttr("value");
}

bool MetaHasRobotsValue(HtmlTag* tag, const char* value) {
  const char* robots = GetMetaRobots(tag, nullptr);
  if (robots == nullptr) return false;
  // "none" stands for every restriction, so content "none" gives true whichever value is asked
  // for.
  return AttrIncludesKeyword(robots, value) || AttrIncludesKeyword(robots, "none");
}

// Accepts a number, a URL or both. *delay and *url are written only on success, so a false result
// leaves them as they were.
bool MetaIsRefresh(HtmlTag* tag, int* delay, std::string* url) {
  const char* equiv = tag->GetAttr("http-equiv");
  if (equiv == nullptr || !absl::EqualsIgnoreCase(equiv, "refresh")) return false;
  const char* p = tag->GetAttr("content");
  if (p == nullptr) return false;
  p = SkipChars(p, kHtmlSpace);
  if (*p == '-' && (absl::ascii_isdigit(p[1]) || p[1] == '.')) return false;
  // A decimal number: digits with an optional fraction.
  double number = 0;
  bool have_number = false;
  while (absl::ascii_isdigit(*p)) {
    number = number * 10 + (*p++ - '0');
    have_number = true;
  }
  if (*p == '.' && (have_number || absl::ascii_isdigit(p[1]))) {
    ++p;
    double scale = 0.1;
    while (absl::ascii_isdigit(*p)) {
      number += (*p++ - '0') * scale;
      scale /= 10;
      have_number = true;
    }
  }
  // Rounds halves up: 2.5 becomes 3 and 2.4 becomes 2. The cap comes before the cast because
  // converting a double too large for int is undefined.
  const double rounded = std::floor(number + 0.5);
  const int new_delay = rounded > 2147483647.0 ? 2147483647 : static_cast<int>(rounded);
  const char* after_number = p;
  p = SkipChars(p, kHtmlSpace);
  const bool had_space = p != after_number;
  bool had_semicolon = false;
  if (*p == ';') {
    ++p;
    had_semicolon = true;
  }
  // With neither space nor semicolon only a bare number is valid: "5" gives delay 5 and an empty
  // URL, while "5x" is refused.
  if (!had_space && !had_semicolon) {
    if (!have_number || *p != '\0') return false;
    *delay = new_delay;
    url->clear();
    return true;
  }
  p = SkipChars(p, kHtmlSpace);
  // The prefix is optional: "5; url=/next" and "5; /next" both give "/next". Text that begins with
  // "url" but has no '=' after it, such as "5; urls", is refused.
  if (absl::StartsWithIgnoreCase(p, "url")) {
    const char* q = SkipChars(p + 3, kHtmlSpace);
    if (*q != '=') return false;
    p = SkipChars(q + 1, kHtmlSpace);
  }
  absl::string_view found;
  // A quoted URL may contain semicolons and runs to the end of the text when its quote is not
  // closed; an unquoted one stops at the first semicolon.
  if (*p == '"' || *p == '\'') {
    const char quote = *p++;
    const char* close = std::strchr(p, quote);
    found = close == nullptr ? absl::string_view(p) : absl::string_view(p, close - p);
  } else {
    const char* semicolon = std::strchr(p, ';');
    found = semicolon == nullptr ? absl::string_view(p) : absl::string_view(p, semicolon - p);
  }
  found = absl::StripAsciiWhitespace(found);
  // A URL alone is enough: ";url=/x" succeeds with delay 0. A number with an empty URL also
  // passes.
  if (!have_number && found.empty()) return false;
  *delay = new_delay;
  url->assign(found.data(), found.size());
  return true;
}

bool MetaIsRefresh(HtmlTag* tag, int* delay, char* url, int url_size) {
  std::string text;
  if (!MetaIsRefresh(tag, delay, &text)) return false;
  // A URL that is too long is cut to url_size - 1 bytes and still NUL-terminated. With a size of 0
  // nothing is written to url, but *delay is set and the result is true.
  if (url_size > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(url_size - 1));
    std::memcpy(url, text.data(), n);
    url[n] = '\0';
  }
  return true;
}

bool MetaIsFragment(HtmlTag* tag) {
  const char* name = tag->GetAttr("name");
  if (name == nullptr || !absl::EqualsIgnoreCase(name, "fragment")) return false;
  const char* content = tag->GetAttr("content");
  // Only a lone "!" counts, with white space around it allowed.
  return content != nullptr && absl::StripAsciiWhitespace(content) == "!";
}

}  // namespace webutil::html
