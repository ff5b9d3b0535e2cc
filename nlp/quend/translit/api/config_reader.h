// Which engine and which model store serve a transliteration tag: the
// embedded default configuration merged with the overlay of the calling
// service, indexed by tag.
//
//   ConfigReader reader;
//   RETURN_IF_ERROR(reader.Load("translate_ondevice"));
//   ASSIGN_OR_RETURN(MethodType method, reader.GetMethodType("ja", "", ""));
//   // METHOD_KENRO
//   ASSIGN_OR_RETURN(std::string store, reader.GetModelStore("hi", "", ""));
//   // "compact"
//
// The configurations are the files of "/memfile/nlp/quend/translit/api/config",
// mounted at process initialisation, which Load starts when nobody has.
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_CONFIG_READER_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_CONFIG_READER_H_

#include <string>

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "nlp/quend/translit/api/method_type.h"
#include "nlp/quend/translit/api/translit_config.pb.h"

namespace translit {
namespace api {

inline constexpr char kConfigDir[] = "/memfile/nlp/quend/translit/api/config";

// Built and loaded on one thread, read-only afterwards.
class ConfigReader {
 public:
  // The default configuration, then the overlay of `service` when there is
  // one (none for "" and "default"); a missing overlay is no error.
  absl::Status Load(absl::string_view service);

  // The configured engine; an unconfigured romanization is METHOD_ICU, any
  // other unconfigured tag InvalidArgument.
  absl::StatusOr<MethodType> GetMethodType(absl::string_view lang,
                                           absl::string_view src_script,
                                           absl::string_view tgt_script) const;
  // Never fails: the entry's store, else the default store, else "full".
  absl::StatusOr<std::string> GetModelStore(absl::string_view lang,
                                            absl::string_view src_script,
                                            absl::string_view tgt_script) const;

 private:
  // The configuration file `name`.binarypb of kConfigDir.
  static absl::StatusOr<Config> ReadConfig(absl::string_view name);

  Config config_;
  absl::flat_hash_map<std::string, Entry> entries_;
};

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_CONFIG_READER_H_
