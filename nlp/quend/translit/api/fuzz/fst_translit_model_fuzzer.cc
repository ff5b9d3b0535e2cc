// Transducer bytes handed to the FST model as its "model.fst": a file whose
// lengths or counts reach past its bytes is refused before OpenFst sizes
// anything, and a model that failed to load answers with its input.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "nlp/quend/translit/api/fst_translit_model.h"
#include "testing/fuzz/fuzz_support.h"
#include "vantor/device/mt/embedded/file_handle.h"

TOLVA_FUZZ_TARGET(fst_translit_model_fuzzer) {
  tolva_fuzz::QuietLogs();
  translit::api::TranslitModelConfig config;
  config.resource_to_file_handle["model.fst"] =
      std::make_shared<vantor::device::mt::embedded::MemoryFileHandle>(
          std::string(reinterpret_cast<const char*>(data), size));
  translit::api::FSTTranslitModel model("hi", config, "", 2, "");
  if (!model.Load().ok() && model.GetTransliteration("ab 12") != "ab 12") std::abort();
  return 0;
}
