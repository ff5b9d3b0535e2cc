// Enrolment of an engine's two scheme files into a factory's managers: the
// data scheme (which model files there are and where) and the setting scheme
// (every setting of one engine id). Stateless.
//
//   HmmEngineFactory factory;
//   EnrollDataSchemeFromFile("/m/ko/data_scheme.jpg", AUTO_SCHEME_FILE, "/m/ko", &factory);
//   EnrollSettingSchemeFromFile("/m/ko/setting_scheme.jpg", AUTO_SCHEME_FILE, "ko-ko",
//                               "default_user_id", &factory);
//
// Only binary schemes are read: a text-format one is refused with "Text
// format is not supported.".
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SCHEME_UTILS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SCHEME_UTILS_H_

#include <string>

#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine_factory.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/scheme_file_format.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

// Parses `contents` as a DataScheme in the format `path` and `format` resolve
// to (ResolveFileFormat); `path` only names the file in messages. False for
// an unknown or text format and for bytes that do not parse.
bool GetDataScheme(const std::string& path, const std::string& contents, SchemeFileFormat format,
                   proto::DataScheme* scheme);

// Reads the data scheme at `path` and enrols it in the factory's data
// manager, its files read below `base_directory` (whatever directory the
// scheme itself names). A package's scheme names only its own files: an
// entry whose name breaks the rule of file/package_dir.h, or an
// ABSOLUTE_PATH_LOCATION entry, refuses the whole scheme, and so does an
// empty `base_directory`. False, enrolling nothing, when the file cannot be
// read or parsed or an entry is refused; otherwise the data manager's answer.
bool EnrollDataSchemeFromFile(const std::string& path, SchemeFileFormat format,
                              const std::string& base_directory, HmmEngineFactory* factory);

// Reads the setting scheme at `path` and enrols it for (engine id, user id);
// an empty `engine_id` takes the scheme's own. False when the file cannot be
// read or parsed, or no engine id is known.
bool EnrollSettingSchemeFromFile(const std::string& path, SchemeFileFormat format,
                                 const std::string& engine_id, const std::string& user_id,
                                 HmmEngineFactory* factory);

// The same for a scheme already in memory; `name` decides an
// AUTO_SCHEME_FILE format and names the scheme in messages.
bool EnrollSettingSchemeFromBuffer(const std::string& name, const std::string& contents,
                                   SchemeFileFormat format, const std::string& engine_id,
                                   const std::string& user_id, HmmEngineFactory* factory);

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SCHEME_UTILS_H_
