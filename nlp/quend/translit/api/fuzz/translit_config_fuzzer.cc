// Transliteration configuration bytes, read as a service's overlay: the
// reader always loads (an unreadable overlay leaves the default alone), every
// entry's tag answers with the method of the last entry of that tag, and the
// model store always answers.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "file/memfile/memfile.h"
#include "nlp/quend/translit/api/config_reader.h"
#include "nlp/quend/translit/api/locale_tag_info.h"
#include "nlp/quend/translit/api/translit_config.pb.h"
#include "nlp/quend/utils/portable_init_ostrand.h"
#include "testing/fuzz/fuzz_support.h"
#include "util/path.h"

TOLVA_FUZZ_TARGET(translit_config_fuzzer) {
  // Mounts the embedded default before the logs are quietened.
  nlp_quend::utils::PortableInitOstrand();
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  RegisteredMemFile overlay(
      file::JoinPath(translit::api::kConfigDir, "fuzz_overlay.binarypb"), bytes,
      DISALLOW_MMAP);

  translit::api::ConfigReader reader;
  FUZZ_CHECK(reader.Load("fuzz_overlay").ok()) << "load";

  translit::api::Config overlay_config;
  if (!overlay_config.ParseFromString(bytes)) {
    // The default alone.
    FUZZ_CHECK(*reader.GetMethodType("ja", "", "") == translit::api::METHOD_DELEGATE);
    return 0;
  }
  absl::flat_hash_map<std::string, translit::api::MethodType> last;
  for (const translit::api::Entry& entry : overlay_config.entries()) {
    last[translit::api::LocaleTagInfo::TranslitTag(entry.src_tag(), "", entry.tgt_tag())] =
        entry.method() == translit::api::METHOD_UNSPECIFIED ? translit::api::METHOD_FST
                                                            : entry.method();
  }
  for (const translit::api::Entry& entry : overlay_config.entries()) {
    const std::string key =
        translit::api::LocaleTagInfo::TranslitTag(entry.src_tag(), "", entry.tgt_tag());
    // A tag that the key rewrites may name another entry's key.
    if (translit::api::LocaleTagInfo::TranslitTag(key, "", "") != key) continue;
    absl::StatusOr<translit::api::MethodType> method =
        reader.GetMethodType(key, "", "");
    FUZZ_CHECK(method.ok()) << key;
    FUZZ_CHECK(*method == last[key]) << key;
    absl::StatusOr<std::string> store = reader.GetModelStore(entry.src_tag(), "", entry.tgt_tag());
    FUZZ_CHECK(store.ok() && !store->empty()) << key;
  }
  return 0;
}
