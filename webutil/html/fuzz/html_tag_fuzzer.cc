// The tag reader and the page-text utilities on any text. A read tag ends
// inside the text and, written back (unless a value or name cannot be
// written plainly), reads again as a tag of the same name;
// a copy writes the same text; the skips and the link finder stay inside
// their buffer; tag removal never grows the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "webutil/html/html_tag.h"
#include "webutil/html/html_utils.h"

namespace {

void CheckTag(const std::string& text, bool copy) {
  HtmlTag tag;
  const char* end = tag.ReadTag(text.data(), static_cast<int>(text.size()), copy);
  if (end == nullptr) return;
  FUZZ_CHECK(end > text.data() && end <= text.data() + text.size()) << "end outside the text";
  for (const char* name : {"href", "src", "title", "content", "http-equiv", "name", ""}) {
    const char* value = tag.GetAttr(name);
    if (value != nullptr) FUZZ_CHECK(std::strlen(value) <= text.size() * 4 + 4);
  }
  int delay;
  std::string url;
  webutil::html::MetaIsRefresh(&tag, &delay, &url);
  bool ours;
  webutil::html::GetMetaRobots(&tag, &ours);
  webutil::html::MetaIsFragment(&tag);

  HtmlTag copied;
  copied.CopyFrom(&tag);
  std::string written, copied_written;
  tag.AppendTagToString(&written);
  copied.AppendTagToString(&copied_written);
  FUZZ_CHECK(written == copied_written) << "a copy writes other text";
  // A value holding both quote kinds is written bare, and a name that
  // begins with "=" or holds a quote reads otherwise: those may not read back.
  bool bare = false;
  for (const HtmlTagAttrValue& attr : tag.attrs()) {
    const absl::string_view value = attr.raw_value();
    int n;
    const char* name_data = attr.attr(&n);
    const absl::string_view name(name_data, n);
    bare = bare ||
           (value.find('"') != absl::string_view::npos &&
            value.find('\'') != absl::string_view::npos) ||
           (!name.empty() && name[0] == '=') || name.find_first_of("\"'") != absl::string_view::npos;
  }
  if (!bare && !tag.is_comment()) {
    HtmlTag again;
    FUZZ_CHECK(again.ReadTag(written, false) != nullptr) << "written tag does not read: " << written;
    FUZZ_CHECK(again.tagname_view() == tag.tagname_view()) << "name changed: " << written;
  }
  tag.ClearAttrsWithPrefix("d", 1);
  tag.SetAttrValue("x", 1, "a b", 3, HtmlTag::kOverwrite);
  written.clear();
  tag.AppendTagToString(&written);
}

}  // namespace

TOLVA_FUZZ_TARGET(html_tag_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckTag(text, false);
  CheckTag(text, true);

  const char* begin = text.data();
  const char* end = begin + text.size();
  const std::string removed = HtmlUtils::ApproximateRemoveHtmlTags(text);
  FUZZ_CHECK(removed.size() <= text.size());
  FUZZ_CHECK(HtmlUtils::RemoveHtmlTags(text).size() <= text.size());
  HtmlUtils::ApproximateCleanText(text);
  for (const char* at = begin; at < end; ++at) {
    if (*at != '<') continue;
    const char* after = HtmlUtils::SkipPastTag(at, end);
    FUZZ_CHECK(after > at && after <= end) << "skip left the buffer";
  }
  const char* script_end = HtmlUtils::SkipToScriptEndTag(begin, end, size % 2 == 0);
  FUZZ_CHECK(script_end >= begin && script_end <= end);
  const char* style_end = HtmlUtils::SkipToStyleEndTag(begin, end, size % 2 == 1);
  FUZZ_CHECK(style_end >= begin && style_end <= end);
  const char* link;
  int link_length;
  const char* next = begin;
  while (next < end && HtmlUtils::ParseLinkFromText(next, end, &link, &link_length, &next)) {
    FUZZ_CHECK(link >= begin && link + link_length <= end && next <= end);
  }
  HtmlUtils::IsValidUrl(begin, end, true);
  HtmlUtils::IsValid8BitAbsoluteUrl(begin, end, false);
  HtmlUtils::IsMeaningfulTitle(begin, static_cast<int>(text.size()));
  HtmlUtils::ParseHtmlFontSize(text.c_str());
  return 0;
}
