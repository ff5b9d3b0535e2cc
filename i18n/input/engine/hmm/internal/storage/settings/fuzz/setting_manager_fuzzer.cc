// A setting scheme's bytes enrolled over a store that already holds values.
// Bytes that are no scheme change nothing; a scheme files exactly its
// present settings, as their sub-messages' bytes, under the ids its version
// chooses, and leaves other ids and users alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "google/protobuf/descriptor.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

using ::i18n_input::engine::hmm::SettingManager;
using ::i18n_input::engine::hmm::TaggedRefcountedPtr;
namespace setting_fuzz_proto = ::i18n_input::engine::hmm::proto;

// An int rather than the enum, to match the setting_type parameter the manager takes.
constexpr int kSettingFuzzDecoder = setting_fuzz_proto::DECODER_SETTING;

// The bytes filed under the key, or "<none>".
std::string SettingFuzzValue(SettingManager& manager, const std::string& engine_id,
                             const std::string& user_id, int type) {
  // RefAndGetSetting falls back to the default user, so exact presence is asked first. Without
  // this check a user with no value would show the default user's bytes.
  if (!manager.IsSettingEnrolled(engine_id, user_id, type)) return "<none>";
  TaggedRefcountedPtr<std::string>* holder = manager.RefAndGetSetting(engine_id, user_id, type);
  FUZZ_CHECK(holder != nullptr);
  // The bytes are copied out before DecRef, because the holder need not live on once this
  // reference is given back.
  std::string value = *holder->get();
  holder->DecRef();
  return value;
}

}  // namespace

TOLVA_FUZZ_TARGET(setting_manager_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  SettingManager manager;
  FUZZ_CHECK(manager.EnrollSetting("E", "default_user", kSettingFuzzDecoder, "before"));
  FUZZ_CHECK(manager.EnrollSetting("E", "u", kSettingFuzzDecoder, "mine"));
  // This reference keeps the first holder readable after the store replaces or withdraws it, so
  // its tag and bytes can be checked at the end. Both exits give it back.
  TaggedRefcountedPtr<std::string>* before =
      manager.RefAndGetSetting("E", "default_user", kSettingFuzzDecoder);

  setting_fuzz_proto::SettingScheme scheme;
  const bool parses = scheme.ParseFromString(bytes);
  FUZZ_CHECK(manager.EnrollSettingScheme("E", "default_user", bytes) == parses);
  FUZZ_CHECK(SettingFuzzValue(manager, "E", "u", kSettingFuzzDecoder) == "mine");
  if (!parses) {
    // Storing equal bytes again would pass the value check below but leave tag 1 here, so the tag
    // shows that a rejected scheme did not touch the entry.
    FUZZ_CHECK(before->tag() == 0);
    FUZZ_CHECK(SettingFuzzValue(manager, "E", "default_user", kSettingFuzzDecoder) == "before");
    before->DecRef();
    return 0;
  }

  const std::string& version = scheme.version_setting().version();
  // With version "2" the scheme goes to "E#2" alone, or to both "E" and "E#2" when it is the
  // default; with no version it goes to "E" alone.
  const bool plain = !scheme.has_version_setting() || version.empty() ||
                     scheme.version_setting().is_default_version();
  std::vector<std::string> ids;
  if (plain) ids.push_back("E");
  if (!version.empty()) ids.push_back("E#" + version);
  for (const std::string& id : ids) {
    for (int type = setting_fuzz_proto::TOKEN_DICTIONARY_DATA_SETTING;
         type <= setting_fuzz_proto::PREDICTION_NGRAM_MODEL_DATA_SETTING; ++type) {
      // Undoes the store's offset: type 20 is read from field 2, and type 46 from field 28.
      const auto* field = scheme.GetDescriptor()->FindFieldByNumber(type - 18);
      const bool present = scheme.GetReflection()->HasField(scheme, field);
      const std::string expected =
          present ? scheme.GetReflection()->GetMessage(scheme, field).SerializeAsString()
                  : "<none>";
      FUZZ_CHECK(SettingFuzzValue(manager, id, "default_user", type) == expected) << id << type;
    }
  }
  if (!plain) {
    FUZZ_CHECK(SettingFuzzValue(manager, "E", "default_user", kSettingFuzzDecoder) == "before");
  }
  // A plain scheme either replaces or withdraws the decoder value under "E", and both set the old
  // holder's tag to 1.
  FUZZ_CHECK(before->tag() == (plain ? 1 : 0));
  FUZZ_CHECK(*before->get() == "before");
  before->DecRef();
  return 0;
}
