/*
 * Settles a scheme file's format in two stages: an exact name lookup in a small table, then a
 * suffix test that runs only while the format is still AUTO_SCHEME_FILE. Neither stage keeps
 * state, and both answer AUTO_SCHEME_FILE when nothing matches, but only the second logs it.
 */
#include "i18n/input/engine/hmm/internal/decoder/engine/scheme_file_format.h"

#include <utility>

#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/string_view.h"

namespace i18n_input::engine::hmm {

namespace {

constexpr std::pair<absl::string_view, SchemeFileFormat> kStringToSchemeFileFormatMapping[] = {
    {"binary", BINARY_SCHEME_FILE},     {"BINARY_SCHEME_FILE", BINARY_SCHEME_FILE},
    {"text", TEXTPB_SCHEME_FILE},       {"TEXTPB_SCHEME_FILE", TEXTPB_SCHEME_FILE},
    {"auto", AUTO_SCHEME_FILE},
};

}  // namespace

SchemeFileFormat SchemeFileFormatFromString(absl::string_view name) {
  for (const auto& [known, format] : kStringToSchemeFileFormatMapping) {
    if (name == known) return format;
  }
  // The name "AUTO_SCHEME_FILE" has no table row and gets its format from this fallback.
  return AUTO_SCHEME_FILE;
}

SchemeFileFormat ResolveFileFormat(absl::string_view file_name, SchemeFileFormat format) {
  if (format != AUTO_SCHEME_FILE) return format;
  if (absl::EndsWith(file_name, ".textpb") || absl::EndsWith(file_name, ".txt")) {
    return TEXTPB_SCHEME_FILE;
  }
  if (absl::EndsWith(file_name, ".bin") || absl::EndsWith(file_name, ".jpg")) {
    return BINARY_SCHEME_FILE;
  }
  LOG(ERROR) << "Unknown scheme file format for: " << file_name;
  return AUTO_SCHEME_FILE;
}

}  // namespace i18n_input::engine::hmm
