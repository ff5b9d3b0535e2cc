// The forms a scheme file may be written in, by the names that transliterator
// configurations give them, and the form a file takes when its name decides.
//
//   SchemeFileFormatFromString("binary")                     // BINARY_SCHEME_FILE
//   SchemeFileFormatFromString("Binary")                     // AUTO_SCHEME_FILE
//   ResolveFileFormat("data_scheme.jpg", AUTO_SCHEME_FILE)   // BINARY_SCHEME_FILE
//   ResolveFileFormat("s.textpb", AUTO_SCHEME_FILE)          // TEXTPB_SCHEME_FILE
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SCHEME_FILE_FORMAT_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SCHEME_FILE_FORMAT_H_

#include <cstdint>

#include "absl/strings/string_view.h"

namespace i18n_input::engine::hmm {

enum SchemeFileFormat : int32_t {
  // The file name decides (ResolveFileFormat).
  AUTO_SCHEME_FILE = 0,
  // A serialized message.
  BINARY_SCHEME_FILE = 1,
  // Protobuf text format.
  TEXTPB_SCHEME_FILE = 2,
};

// "binary" and "BINARY_SCHEME_FILE" give BINARY_SCHEME_FILE, "text" and
// "TEXTPB_SCHEME_FILE" give TEXTPB_SCHEME_FILE, compared case-sensitively;
// "auto" and every other name give AUTO_SCHEME_FILE. Never fails.
SchemeFileFormat SchemeFileFormatFromString(absl::string_view name);

// `format` unless it is AUTO_SCHEME_FILE; then a name ending in ".textpb" or
// ".txt" gives TEXTPB_SCHEME_FILE and one ending in ".bin" or ".jpg"
// BINARY_SCHEME_FILE (case-sensitive). Any other name logs "Unknown scheme
// file format for: " and the name and gives AUTO_SCHEME_FILE, which readers
// refuse without reading the file.
SchemeFileFormat ResolveFileFormat(absl::string_view file_name, SchemeFileFormat format);

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SCHEME_FILE_FORMAT_H_
