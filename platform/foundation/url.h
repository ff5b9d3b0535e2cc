// URLs: an absolute URL text with its scheme and path, and file URLs made
// from paths.
//
//   std::optional<Url> url = Url::FromString("tolva://open?lang=de");
//   url->scheme();                                  // "tolva"
//   Url file = Url::FileUrl("/data/my models/a.zip");
//   file.absolute_string();                         // "file:///data/my%20models/a.zip"
//   file.path();                                    // "/data/my models/a.zip"
//   Url::FileUrl("home/a").absolute_string();       // "file:home/a"
#ifndef TOLVA_PLATFORM_FOUNDATION_URL_H_
#define TOLVA_PLATFORM_FOUNDATION_URL_H_

#include <optional>
#include <string>

#include "absl/strings/string_view.h"

namespace platform::foundation {

class Url {
 public:
  // None when `text` has no scheme ("<letter><letters, digits, + - .>:").
  static std::optional<Url> FromString(absl::string_view text);
  // The file URL of `path`, with the bytes that need it percent-encoded:
  // "file:///a/b" for an absolute path, "file:a/b" for a relative one, so
  // that path() gives back `path` whole either way.
  static Url FileUrl(absl::string_view path);

  const std::string& absolute_string() const { return text_; }
  // Lower-case scheme.
  std::string scheme() const;
  bool IsFileUrl() const { return scheme() == "file"; }
  // The path component, percent-decoded ("" when there is none).
  std::string path() const;
  // The text after "?" and before "#", as written ("" when there is none).
  std::string query() const;

  friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

 private:
  explicit Url(std::string text) : text_(std::move(text)) {}

  std::string text_;
};

}  // namespace platform::foundation

#endif  // TOLVA_PLATFORM_FOUNDATION_URL_H_
