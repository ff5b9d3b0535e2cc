// The input-method engine as its users drive it: the factory that makes
// engines, the enrolment of a package's data and setting schemes, the data
// manager they fill, the engine and the scored input it decodes.
//
//   HmmEngineFactory factory;
//   EnrollDataSchemeFromFile(dir + "/data_scheme.jpg", BINARY_SCHEME_FILE, dir, &factory);
//   EnrollSettingSchemeFromFile(dir + "/setting_scheme.jpg", AUTO_SCHEME_FILE, "ko-ko",
//                               "default_user_id", &factory);
//   std::unique_ptr<HmmEngine> engine = factory.CreateEngine("ko-ko", "default_user_id");
//
// Code outside this folder includes this header, never internal/.
#ifndef I18N_INPUT_ENGINE_HMM_ENGINE_H_
#define I18N_INPUT_ENGINE_HMM_ENGINE_H_

#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine_factory.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/scheme_file_format.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/scheme_utils.h"
#include "i18n/input/engine/hmm/internal/edges/scored_input.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"

#endif  // I18N_INPUT_ENGINE_HMM_ENGINE_H_
