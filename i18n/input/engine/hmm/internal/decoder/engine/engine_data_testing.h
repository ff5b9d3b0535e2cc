// Test set-up of an engine over generated data: the spec's files written
// into a folder and both of its schemes enrolled in a factory.
//
//   ASSERT_TRUE(WriteAndEnrollEngineData(spec, dir.Path("xx"), "user", &factory));
//   std::unique_ptr<HmmEngine> engine = factory.CreateEngine(spec.engine_id, "user");
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_ENGINE_DATA_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_ENGINE_DATA_TESTING_H_

#include <string>

#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine_factory.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/scheme_utils.h"
#include "testing/input_method_models/small_engine_data_writer.h"

namespace i18n_input::engine::hmm {

// False when either scheme does not enrol; the setting scheme is enrolled
// for `user` under the scheme's own engine id.
inline bool WriteAndEnrollEngineData(const tolva_testing::EngineDataSpec& spec,
                                     const std::string& folder, const std::string& user,
                                     HmmEngineFactory* factory) {
  tolva_testing::WriteEngineData(spec, folder);
  return EnrollDataSchemeFromFile(folder + "/" + tolva_testing::kEngineDataSchemeFile,
                                  AUTO_SCHEME_FILE, folder, factory) &&
         EnrollSettingSchemeFromFile(folder + "/" + tolva_testing::kEngineSettingSchemeFile,
                                     AUTO_SCHEME_FILE, "", user, factory);
}

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_ENGINE_DATA_TESTING_H_
