// HtmlTag: reads one HTML tag (start, end, empty-element or comment) from
// the front of a buffer, finds its end without being misled by quoted
// values, and gives its name and attributes, parsed only as far as a look-up
// needs. Tags can also be built, changed and written back as text.
//
//   HtmlTag tag;
//   const char* rest = tag.ReadTag("<a href='x>y' title=t>rest", false);
//   tag.GetAttr("HREF");      // "x>y"
//   std::string out;
//   tag.AppendTagToString(&out);
//
// Strings the tag owns live in its own arena; ReadTag, ReadTagGivenEnd,
// CopyFrom and Clear invalidate every pointer an earlier look-up returned. A
// tag read without copying refers to the caller's buffer.
#ifndef TOLVA_WEBUTIL_HTML_HTML_TAG_H_
#define TOLVA_WEBUTIL_HTML_HTML_TAG_H_

#include <memory>
#include <string>
#include "absl/strings/string_view.h"
#include <vector>

#include "base/memory/arena.h"

class HtmlTagAttrValue {
 public:
  HtmlTagAttrValue() = default;

  // The attribute's name (not terminated).
  const char* attr(int* length) const {
    *length = name_length_;
    return base_ + name_offset_;
  }
  bool has_value() const { return value_offset_ >= 0; }
  // The still encoded value.
  absl::string_view raw_value() const {
    return has_value() ? absl::string_view(base_ + value_offset_, value_length_)
                       : absl::string_view();
  }
  // The decoded value, null for an attribute without value. Decoding (and,
  // with `terminate`, a NUL) happens in the arena only when needed.
  const char* GetValueWithGivenTermination(bool terminate, int* length) const;
  // Parses one attribute at `at` (offsets from `base`) and returns where the
  // next one starts, or null when the attributes end there. Never reads at
  // or past `end`.
  const char* ReadAttributeValuePair(const char* at, const char* end, const char* base,
                                     BaseArena* arena);

 private:
  friend class HtmlTag;

  BaseArena* arena_ = nullptr;
  const char* base_ = nullptr;
  int name_offset_ = 0;
  int name_length_ = 0;
  int value_offset_ = -1;
  int value_length_ = 0;
};

class HtmlTag {
 public:
  enum Kind { kStartTag, kEndTag, kEmptyElementTag, kComment };
  enum HowToSet { kKeepExisting = 1, kOverwrite = 2 };
  static constexpr int kMaxAttributes = 32;

  // Shared by the reads of one document: set once a comment without "-->"
  // was seen, after which comments end at their first ">".
  struct PerDocState {
    bool unterminated_comment_seen = false;
  };

  HtmlTag();
  ~HtmlTag();
  HtmlTag(const HtmlTag&) = delete;
  HtmlTag& operator=(const HtmlTag&) = delete;

  void Clear();
  void Swap(HtmlTag* other);
  void CopyFrom(const HtmlTag* other);

  // Reads the tag at the start of the text: a pointer just past it, or null
  // when the text does not begin with a complete tag (the tag is then not
  // cleared). With `copy` the text is copied into the tag's arena.
  const char* ReadTag(const char* text, int length, bool copy);
  const char* ReadTag(absl::string_view text, bool copy) {
    return ReadTag(text.data(), static_cast<int>(text.size()), copy);
  }
  // The end of the tag or comment at the start of the text, or null; the
  // name's position and length when both out-parameters are given.
  static const char* ReadToEndOfTagInternal(const char* text, int length, const char** name,
                                            int* name_length, PerDocState* state);
  // The end of a comment whose body starts at `after_open`, or null.
  static const char* ReadComment(const char* after_open, const char* end, PerDocState* state);
  // Fills the tag from text whose end is known.
  void ReadTagGivenEnd(const char* text, int tag_length, const char* name, int name_length,
                       bool copy);
  // Takes the attribute text that follows a name the caller set; returns a
  // pointer past the tag's end, or null when the text ends first.
  const char* ReadAttributes(const char* text, int length);

  const char* tagname() const { return name_; }
  int tagname_length() const { return name_length_; }
  absl::string_view tagname_view() const {
    return name_length_ < 0 ? absl::string_view() : absl::string_view(name_, name_length_);
  }
  Kind kind() const { return kind_; }
  bool is_end_tag() const { return kind_ == kEndTag; }
  bool is_empty_element() const { return kind_ == kEmptyElementTag; }
  bool is_comment() const { return kind_ == kComment; }
  absl::string_view text() const {
    return text_length_ < 0 ? absl::string_view() : absl::string_view(text_, text_length_);
  }

  // Names set the kind: "/..." an end tag, "!--" a comment, else a start tag.
  void set_tagname(absl::string_view name);
  void set_tagname_withlen(const char* name, int length);
  void set_tagname_withlen_nocopy(const char* name, int length);
  void set_tagname_without_setting_type(const char* name, int length);

  // Names compare ignoring ASCII case. Index or -1.
  int GetAttrInfoWithLen(const char* name, int length);
  // After parsing every attribute: the record, or attrs().end().
  std::vector<HtmlTagAttrValue>::const_iterator GetAttrInfo(const char* name);
  // Decoded and NUL-terminated; "" without value; null when absent.
  const char* GetAttr(const char* name);
  // Decoded, not terminated; "" with length 0 without value; null with
  // length 0 when absent.
  const char* GetAttrFastWithLen(const char* name, int name_length, int* length);
  const char* GetAttrFast(const char* name, int* length);
  absl::string_view GetAttr(absl::string_view name);

  // `value` null: an attribute without value. Values are stored as given
  // (encoded). False when nothing was set.
  bool SetAttrValue(const char* name, int name_length, const char* value, int value_length,
                    HowToSet how);
  bool ClearAttrWithLen(const char* name, int length);
  // How many distinct names were removed.
  int ClearAttrsWithPrefix(const char* prefix, int length);

  void FinishLazyRead();
  const std::vector<HtmlTagAttrValue>& attrs() const { return attrs_; }

  void AppendTagToString(std::string* out);

 private:
  void ResetContent();
  void SetName(const char* name, int length, bool copy, bool set_kind);
  // Parses one more attribute; false when none remain.
  bool ParseNextAttribute();
  bool NamesEqual(const HtmlTagAttrValue& attr, const char* name, int length) const;
  const char* text_end() const { return text_ + text_length_; }

  int text_length_ = -1;
  const char* text_ = nullptr;
  const char* name_ = nullptr;
  int name_length_ = -1;
  Kind kind_ = kStartTag;
  std::unique_ptr<UnsafeArena> arena_;
  const char* lazy_ = nullptr;
  // The bytes that parsed attributes' offsets refer to, and their end.
  const char* attr_base_ = nullptr;
  const char* attr_end_ = nullptr;
  std::vector<HtmlTagAttrValue> attrs_;
};

namespace webutil::html {

// The robots name that addresses this system's crawler only.
inline constexpr char kCrawlerRobotsName[] = "tolvabot";

// The content of a meta tag whose name (or http-equiv) is `name`, or null.
const char* GetMeta(HtmlTag* tag, const char* name);
// The robots directives (content, else value) of a robots meta tag, or null;
// `crawler_specific` tells whether it addressed kCrawlerRobotsName.
const char* GetMetaRobots(HtmlTag* tag, bool* crawler_specific);
// Whether the directives list `value` or "none".
bool MetaHasRobotsValue(HtmlTag* tag, const char* value);
// A refresh meta tag: its delay (rounded) and URL.
bool MetaIsRefresh(HtmlTag* tag, int* delay, std::string* url);
bool MetaIsRefresh(HtmlTag* tag, int* delay, char* url, int url_size);
// name="fragment" content="!".
bool MetaIsFragment(HtmlTag* tag);

}  // namespace webutil::html

#endif  // TOLVA_WEBUTIL_HTML_HTML_TAG_H_
