/*
 * Supplies the refusing defaults of the four wrap operations and converts between a URI fragment
 * and a list of transforms. Parsing strips the prefix, splits at "+" and keeps the name of each
 * spec, while joining puts whole specs back together, so parameters survive joining but not
 * parsing.
 */
#include "mobstore/file/transform.h"

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"

namespace mobstore {
namespace {

// Shared by the parser and the joiner, so that what one writes the other accepts.
constexpr absl::string_view kXFormFragmentPrefix = "transform=";

}  // namespace

absl::Status Transform::WrapForWrite(const Uri&, std::unique_ptr<OutputStream>,
                                     std::unique_ptr<OutputStream>*) const {
  return absl::UnimplementedError("WrapForWrite unimplemented");
}

absl::Status Transform::WrapForAppend(const Uri&, std::unique_ptr<OutputStream>,
                                      std::unique_ptr<OutputStream>*) const {
  return absl::UnimplementedError("WrapForAppend unimplemented");
}

absl::Status Transform::WrapForRead(const Uri&, std::unique_ptr<InputStream>,
                                    std::unique_ptr<InputStream>*) const {
  return absl::UnimplementedError("WrapForRead unimplemented");
}

absl::Status Transform::WrapForRandomRead(const Uri&, std::unique_ptr<RandomAccessFile>,
                                          std::unique_ptr<RandomAccessFile>*) const {
  return absl::UnimplementedError("WrapForRandomRead unimplemented");
}

absl::StatusOr<std::vector<std::string>> ParseTransformNames(
    const search_common::ostrand_uri::Uri& uri) {
  std::vector<std::string> names;
  // The fragment is split while still encoded, so a "+" written as "%2B" inside a parameter does
  // not separate specs.
  absl::string_view fragment = uri.encoded_fragment();
  if (!absl::ConsumePrefix(&fragment, kXFormFragmentPrefix)) return names;
  for (absl::string_view spec : absl::StrSplit(fragment, '+')) {
    // Splitting an empty text gives one empty piece, so a bare "transform=" fails here just as
    // "a++b" does.
    if (spec.empty()) return absl::InvalidArgumentError("Invalid fragment spec");
    size_t end = 0;
    while (end < spec.size() &&
           (absl::ascii_isalnum(static_cast<unsigned char>(spec[end])) || spec[end] == '_')) {
      ++end;
    }
    // The name ends at the first other character: for "crypt(k)" the scan stops at 5, giving
    // "crypt".
    names.emplace_back(spec.substr(0, end));
  }
  return names;
}

std::string JoinTransformSpecs(absl::Span<const std::string> specs) {
  if (specs.empty()) return "";
  return absl::StrCat(kXFormFragmentPrefix, absl::StrJoin(specs, "+"));
}

}  // namespace mobstore
