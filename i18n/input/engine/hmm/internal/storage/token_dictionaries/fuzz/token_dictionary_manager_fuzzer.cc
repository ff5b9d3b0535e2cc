// A token-dictionary setting's bytes read by the token dictionary manager
// over four enrolled dictionaries, one non-dictionary id and whatever else
// the setting names. Bytes that are no setting leave the manager empty; a
// setting keeps the first listed id of each (category, language), folds
// their category and language, and its merged iterators and decoding stay
// inside the members (status ids name a member, decoding ends). The same
// bytes read as a data-id list parse exactly when the message does.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_dictionary_images.h"

namespace {

namespace token_manager_fuzz_hmm = ::i18n_input::engine::hmm;

// Id -> (category, language) of the enrolled dictionaries.
const std::map<std::string, std::pair<int, int>>& TokenManagerFuzzKinds() {
  // "t15" and "d15" share the kind (1, 5) on purpose of the check below: whichever the setting
  // lists first is the one expected to stay. The pairs must agree with the images enrolled in
  // TokenManagerFuzzData, as the expected result is computed from this map alone.
  static const auto* kinds = new std::map<std::string, std::pair<int, int>>{
      {"t15", {1, 5}}, {"t19", {1, 9}}, {"d25", {2, 5}}, {"d15", {1, 5}}};
  return *kinds;
}

// Built on the first call and then shared by all runs in the process, so a run must not enroll or
// change data in it.
token_manager_fuzz_hmm::DataManager& TokenManagerFuzzData() {
  static auto* data = [] {
    namespace hmm = token_manager_fuzz_hmm;
    auto* manager = new hmm::DataManager;
    auto enroll = [manager](const std::string& id, const std::string& image) {
      manager->EnrollData(
          id, hmm::DataInfo(hmm::proto::TOKEN_DICTIONARY_DATA, tolva_testing::ChunkOf(image)));
    };
    auto id = [](uint32_t index, int category) {
      return hmm::token_utils::WithCategory(index, category);
    };
    enroll("t15", tolva_testing::TrieTokenDictionaryImage(1, 5, {{"a", id(1, 1)}, {"ba", id(2, 1)}}));
    enroll("t19", tolva_testing::TrieTokenDictionaryImage(1, 9, {{"a", id(3, 1)}, {"c", id(4, 1)}}));
    enroll("d25", tolva_testing::DirectTokenDictionaryImage(2, 5, {{0x61, 26}}));
    enroll("d15", tolva_testing::DirectTokenDictionaryImage(1, 5, {{0x61, 3}}));
    // An id that exists but is enrolled as a model, with bytes that are no model. It has no entry
    // in the kinds map, so a setting that names it is expected to gain no member from it.
    manager->EnrollData("lm", hmm::DataInfo(hmm::proto::LOUDS_8_NGRAM_MODEL_DATA,
                                            tolva_testing::ChunkOf("no model")));
    return manager;
  }();
  return *data;
}

}  // namespace

// Parses the setting independently of the manager, works out which members, category and language
// must result, and holds the manager to that. The iterators and decoding are then driven far
// enough to show that they end and stay in range.
TOLVA_FUZZ_TARGET(token_dictionary_manager_fuzzer) {
  namespace hmm = token_manager_fuzz_hmm;
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  hmm::proto::DataIdList id_list;
  // The leftover entry shows that ParseDataIds replaces the list: after a failed parse it must be
  // empty, and after a good one it must hold just the parsed ids.
  std::vector<std::string> ids = {"stale"};
  const bool list_parses = id_list.ParseFromString(bytes);
  FUZZ_CHECK(hmm::setting_utils::ParseDataIds(bytes, &ids) == list_parses);
  FUZZ_CHECK(list_parses ? static_cast<int>(ids.size()) == id_list.data_id_size() : ids.empty());

  hmm::SettingManager settings;
  // The setting is enrolled for "default_user" while the manager is created for "u", so the
  // refresh check below also needs the default user's value to reach another user.
  FUZZ_CHECK(settings.EnrollSetting("E", "default_user", hmm::proto::TOKEN_DICTIONARY_DATA_SETTING,
                                    bytes));
  hmm::TokenDictionaryManager manager(&TokenManagerFuzzData(), &settings, "E", "u", false);
  // A first read reports a change for any non-empty value.
  FUZZ_CHECK(manager.RefreshData() == !bytes.empty());
  // Nothing was enrolled since the first read, so a second one must report no change.
  FUZZ_CHECK(!manager.RefreshData());

  hmm::proto::TokenDictionaryDataSetting setting;
  // Keyed by kind, and emplace doesn't overwrite, so the first listed id of a kind stays. The list
  // d15, t15, d25 gives (1, 5) -> d15 and (2, 5) -> d25.
  std::map<std::pair<int, int>, std::string> members;
  if (setting.ParseFromString(bytes)) {
    for (const std::string& id : setting.data_id()) {
      auto kind = TokenManagerFuzzKinds().find(id);
      if (kind != TokenManagerFuzzKinds().end()) members.emplace(kind->second, id);
    }
  }
  // The values expected with no members. The first member replaces both; a later one that differs
  // turns the category into -1 and the language into 26, and neither can turn back. For t19 (1, 9)
  // and d25 (2, 5) the result is -1 and 26; for d15 and d25 it is -1 and 5.
  int category = -2;
  int language = 26;
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it == members.begin()) {
      category = it->first.first;
      language = it->first.second;
      continue;
    }
    if (category != it->first.first) category = -1;
    if (language != it->first.second) language = 26;
  }
  FUZZ_CHECK(manager.GetCategory() == category) << manager.GetCategory() << " " << category;
  FUZZ_CHECK(manager.GetLanguage() == language) << manager.GetLanguage() << " " << language;
  hmm::scoped_destroyable_ptr<hmm::TokenDictionaryIterator> it(manager.GetIterator());
  FUZZ_CHECK((it == nullptr) == members.empty());
  if (it != nullptr) {
    for (const char* text : {"a", "ab", "c"}) {
      const bool pushed = it->PushSource(-1, 26, text);
      // No cap on the entries here: the merged iterator has to reach its end by itself.
      for (hmm::TokenValue value; !it->Done(); it->Next()) {
        // A read that finds nothing has collected the key's tokens: done.
        if (!it->GetTokenValue(&value)) FUZZ_CHECK(it->Done());
      }
      // Pop must succeed just when the push did, even after the entries have been read to the end.
      FUZZ_CHECK(it->Pop() == pushed);
      if (it->PushTarget(1, 26, text)) it->PushSeparator();
      it->Reset();
    }
  }

  // Counts the kept members, not the listed ids: a direct dictionary that lost its kind to an
  // earlier id doesn't count.
  size_t bfs_members = 0;
  // Only the direct dictionaries search breadth-first.
  for (const auto& entry : members) bfs_members += entry.second[0] == 'd' ? 1 : 0;
  hmm::scoped_destroyable_ptr<hmm::TokenDictionaryBFSIterator> bfs(manager.GetBFSIterator());
  FUZZ_CHECK((bfs == nullptr) == (bfs_members == 0));
  if (bfs != nullptr) {
    // Up to four input bytes become a chain of one-byte keys, edge i running from vertex i to i +
    // 1. A key may thus be a lone piece of a longer UTF-8 character.
    for (size_t i = 0; i < 4 && i < bytes.size(); ++i) {
      hmm::TokenDictionaryBFSIterator::TokenDictBFSIteratorInput input;
      input.from = static_cast<uint32_t>(i);
      input.to = static_cast<int32_t>(i + 1);
      input.text = absl::string_view(bytes).substr(i, 1);
      input.input_units = 1;
      bfs->Add(input);
      bfs->PrepareEntries(static_cast<int>(i + 1));
      for (; !bfs->Done(); bfs->Next()) {
        uint64_t status = 0;
        FUZZ_CHECK(bfs->GetStatusId(&status));
        // The bits from 48 up hold the member's index among those that search breadth-first. With
        // both d15 and d25 kept, only 0 and 1 may appear.
        FUZZ_CHECK((status >> 48) < bfs_members);
      }
    }
  }

  // The input bytes serve as the encoded string too, once for each category of the enrolled
  // dictionaries. An empty manager takes the same calls.
  for (int decode_category : {1, 2}) {
    int position = 0;
    std::vector<std::string> tokens;
    std::vector<int> languages;
    manager.GetTokenStringsFromEncodedString(decode_category, bytes, &position, &tokens,
                                             &languages);
    FUZZ_CHECK(position >= 0 && static_cast<size_t>(position) <= bytes.size());
    FUZZ_CHECK(tokens.size() == languages.size());
  }
  // The token id comes from the input's length, so 3 bytes give 3 << 20 = 3145728. The results of
  // the two calls aren't checked; they only have to return.
  hmm::TokenValue value("", static_cast<uint64_t>(bytes.size()) << 20, 5);
  std::string token;
  manager.UpdateEncodedString(&value);
  manager.GetToken(value, &token);
  return 0;
}
