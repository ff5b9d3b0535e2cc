/*
 * Tests the path rapid-response rules take from base64 config defaults to files in a language
 * pair's dictionary directory, and from there into the DictSpec fields that name them. Small
 * builders serialize rule protos whose bytes serve twice, as the value put in and as the content
 * expected on disk. The fixture gives each test a clean tree under a temporary home and its own
 * config object, with fetching switched off. Tests set the defaults, update the files and then
 * fill a DictSpec, in that order. The failure tests check that a rejected update returns false,
 * and one of them that the earlier files stay as they were.
 */
#include "sdk/translators/tlv_translate_rapid_response.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"
#include "platform/dispatch/main_loop.h"
#include "platform/foundation/file_manager.h"
#include "platform/http/fetcher_service.h"
#include "schemas/offline_service.pb.h"
#include "sdk/core/tlv_context.h"
#include "sdk/events/tlv_analytics_logger.h"
#include "sdk/events/tlv_remote_config_logger.h"
#include "sdk/events/tlv_remote_config_project.h"
#include "sdk/remote_config/tlv_config_fetch_http_client.h"
#include "sdk/remote_config/tlv_remote_config.h"
#include "sdk/remote_config/tlv_sorbel_installations_rest_client.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/resource_copy.h"
#include "testing/fixtures/tolva_home.h"
#include "translating/offline/rapid_response/fallback_to_pb_rules.pb.h"
#include "translating/offline/rapid_response/nmt_rapid_response_rules.pb.h"
#include "translating/offline/rapid_response/stt_rapid_response_rules.pb.h"

namespace {

namespace fs = std::filesystem;
using Kind = TLVTranslateRapidResponseKind;
using translating::offline::service::DictSpec;

std::string NmtRules(const std::string& source) {
  translating::offline::NMTRapidResponseRules rules;
  auto* rule = rules.add_rules();
  rule->set_source(source);
  rule->set_bad_target("bad");
  rule->set_good_target("good");
  rule->set_attention_threshold(0.5f);
  return rules.SerializeAsString();
}

// The two rules are of different shapes, a word limit and a substring match. Only the limit
// varies, so PbmtRules(1) and PbmtRules(2) tell one written value from another.
std::string PbmtRules(int max_words) {
  translating::offline::FallbackToPBRules rules;
  rules.add_rules()->set_max_src_words(max_words);
  rules.add_rules()->mutable_sub_str_match()->set_source_pattern("hallo");
  return rules.SerializeAsString();
}

std::string SttRules(const std::string& source) {
  translating::offline::STTRapidResponseRules rules;
  auto* rule = rules.add_rules();
  rule->set_source(source);
  rule->set_target("fixed");
  return rules.SerializeAsString();
}

// Standard alphabet with padding, the form the update accepts; the rejected values further down
// each depart from it or from what it must decode to.
std::string B64(const std::string& bytes) { return absl::Base64Escape(bytes); }

// The value of a DictSpec string field by its number.
std::string FieldByNumber(const DictSpec& spec, int number) {
  // An unset string field would read as "", so a marker is returned instead to keep "no path"
  // apart from an empty path. GetString needs a singular string field, which limits the numbers
  // that may be passed.
  const auto* field = DictSpec::descriptor()->FindFieldByNumber(number);
  if (field == nullptr || !spec.GetReflection()->HasField(spec, field)) return "<unset>";
  return spec.GetReflection()->GetString(spec, field);
}

class TLVTranslateRapidResponseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rules' defaults come from the main bundle, which the translator's
    // cases of this executable redirect to a copy: use the same one.
    tolva_testing::UseResourceCopy();
    // The home must be switched before the removal below, because the application support
    // directory is resolved under it.
    home_ = tolva_testing::UseTemporaryHome();
    // Some tests assert that a file does not exist, and files left by an earlier test would break
    // them.
    fs::remove_all(platform::foundation::FileManager::Default().ApplicationSupportDirectory());
    TLVTranslateRapidResponse::setRapidResponseFetchingEnabled(false);
    // No services: updates answer from the defaults.
    auto logger = std::make_shared<TLVRemoteConfigLogger>(TLVAnalyticsLogger::statsLoggerForContext(
        TLVContext::defaultContext(), "9.0.0", TLVLoggerTypeRemoteConfig));
    config_ = std::make_shared<TLVRemoteConfig>(
        std::make_shared<TLVSorbelInstallationsRestClient>(
            std::make_shared<platform::http::FetcherService>(), logger, std::nullopt),
        std::make_shared<TLVConfigFetchHTTPClient>(
            std::make_shared<platform::http::FetcherService>(), logger, std::nullopt),
        logger);
  }
  // The switch is static and outlives the fixture, so it is turned back on for whatever runs next
  // in the process.
  void TearDown() override { TLVTranslateRapidResponse::setRapidResponseFetchingEnabled(true); }

  // Passing config_ in lets a test watch the very object on which an update would start a fetch.
  TLVTranslateRapidResponse Rules(const char* language, bool to_english) {
    return TLVTranslateRapidResponse(language, to_english, TLVContext::defaultContext(), config_);
  }

  std::string home_;
  std::shared_ptr<TLVRemoteConfig> config_;
};

TEST_F(TLVTranslateRapidResponseTest, NamesFollowTheDirection) {
  TLVTranslateRapidResponse de_en = Rules("de", true);
  EXPECT_EQ(de_en.languagePair(), "de_en");
  // The directory belongs to the pair, not to the direction: the next test finds the en_de files
  // under this same de_en path.
  EXPECT_EQ(de_en.modelDictionaryURL().path(),
            home_ +
                "/application-support/com.ostrand.tolva.nl.translate/"
                "de_en___TOLVA_DEFAULT/dict.de_en_25");
  EXPECT_EQ(de_en.fileNameForKind(Kind::kNmt), "nmt_rapid_response_de_en.pb.bin");
  // The file prefix differs from the config key for this kind: "fallback_to_pb" on disk, "pbmt" in
  // the key.
  EXPECT_EQ(de_en.fileNameForKind(Kind::kPbmt), "fallback_to_pb_de_en.pb.bin");
  EXPECT_EQ(de_en.fileNameForKind(Kind::kStt), "stt_rapid_response_de_en.pb.bin");
  EXPECT_EQ(de_en.remoteConfigKeyForKind(Kind::kNmt), "nl_translate_rapid_response_nmt_de_en");
  EXPECT_EQ(de_en.remoteConfigKeyForKind(Kind::kPbmt), "nl_translate_rapid_response_pbmt_de_en");
  EXPECT_EQ(de_en.remoteConfigKeyForKind(Kind::kStt), "nl_translate_rapid_response_stt_de_en");
  EXPECT_EQ(de_en.pathURLForKind(Kind::kStt).path(),
            de_en.modelDictionaryURL().path() + "/stt_rapid_response_de_en.pb.bin");

  TLVTranslateRapidResponse en_he = Rules("he", false);
  // "he" becomes the internal code "iw" in the pair, and with it in file names, keys and
  // directories.
  EXPECT_EQ(en_he.languagePair(), "en_iw");
  EXPECT_EQ(en_he.fileNameForKind(Kind::kNmt), "nmt_rapid_response_en_iw.pb.bin");
  EXPECT_EQ(en_he.remoteConfigKeyForKind(Kind::kStt), "nl_translate_rapid_response_stt_en_iw");
  EXPECT_EQ(en_he.modelDictionaryURL().path(),
            home_ +
                "/application-support/com.ostrand.tolva.nl.translate/"
                "en_iw___TOLVA_DEFAULT/dict.en_iw_25");
}

TEST_F(TLVTranslateRapidResponseTest, WritesTheRuleFilesAndPointsTheSpecificationAtThem) {
  TLVTranslateRapidResponse de_en = Rules("de", true);
  TLVTranslateRapidResponse en_de = Rules("de", false);
  de_en.setConfigDefaultBase64ValuesWithNmt(B64(NmtRules("Bank")), B64(PbmtRules(2)),
                                            B64(SttRules("Guten Tag")));
  // Empty values are valid: the update still succeeds and just writes no file for those kinds.
  en_de.setConfigDefaultBase64ValuesWithNmt(B64(NmtRules("bank")), "", "");
  ASSERT_TRUE(de_en.updateRapidResponseFiles());
  ASSERT_TRUE(en_de.updateRapidResponseFiles());

  const std::string dir = de_en.modelDictionaryURL().path();
  EXPECT_EQ(ReadFileBytes(dir + "/nmt_rapid_response_de_en.pb.bin"), NmtRules("Bank"));
  EXPECT_EQ(ReadFileBytes(dir + "/fallback_to_pb_de_en.pb.bin"), PbmtRules(2));
  EXPECT_EQ(ReadFileBytes(dir + "/stt_rapid_response_de_en.pb.bin"), SttRules("Guten Tag"));
  // The other direction writes its own files in the same directory.
  EXPECT_EQ(ReadFileBytes(dir + "/nmt_rapid_response_en_de.pb.bin"), NmtRules("bank"));
  EXPECT_FALSE(fs::exists(dir + "/fallback_to_pb_en_de.pb.bin"));

  DictSpec spec;
  de_en.updateDictSpec(&spec);
  // Field numbers do not follow the setter's argument order: 8 is PBMT, 9 is NMT and 10 is STT.
  EXPECT_EQ(FieldByNumber(spec, 8), dir + "/fallback_to_pb_de_en.pb.bin");
  EXPECT_EQ(FieldByNumber(spec, 9), dir + "/nmt_rapid_response_de_en.pb.bin");
  EXPECT_EQ(FieldByNumber(spec, 10), dir + "/stt_rapid_response_de_en.pb.bin");

  DictSpec other;
  en_de.updateDictSpec(&other);
  EXPECT_EQ(FieldByNumber(other, 9), dir + "/nmt_rapid_response_en_de.pb.bin");
  EXPECT_EQ(FieldByNumber(other, 8), "<unset>");
  EXPECT_EQ(FieldByNumber(other, 10), "<unset>");

  // A value that turns empty removes its file and its path.
  de_en.setConfigDefaultBase64ValuesWithNmt(B64(NmtRules("Bank")), "", B64(SttRules("Guten Tag")));
  ASSERT_TRUE(de_en.updateRapidResponseFiles());
  EXPECT_FALSE(fs::exists(dir + "/fallback_to_pb_de_en.pb.bin"));
  // A fresh spec is needed, since a path left in `spec` by the earlier call could hide whether
  // field 8 was skipped this time.
  DictSpec after;
  de_en.updateDictSpec(&after);
  EXPECT_EQ(FieldByNumber(after, 8), "<unset>");
  EXPECT_NE(FieldByNumber(after, 9), "<unset>");
}

TEST_F(TLVTranslateRapidResponseTest, ValuesThatAreNotRulesFailAndKeepThePreviousFiles) {
  TLVTranslateRapidResponse de_en = Rules("de", true);
  de_en.setConfigDefaultBase64ValuesWithNmt(B64(NmtRules("old")), B64(PbmtRules(1)),
                                            B64(SttRules("old")));
  ASSERT_TRUE(de_en.updateRapidResponseFiles());

  translating::offline::STTRapidResponseRules bad_utf8;
  bad_utf8.add_rules()->set_source("ok");
  std::string bad_utf8_bytes = bad_utf8.SerializeAsString();
  // The last byte is the "k" of "ok". Overwriting it keeps every length prefix right, so the bytes
  // stay well-formed as a message and only the UTF-8 check can reject them: 0xff never occurs in
  // UTF-8.
  bad_utf8_bytes.back() = '\xff';
  const std::string good = B64(NmtRules("new"));
  // "ab" encodes to "YWI=", so three characters of it lack the padding. Three 0xfb bytes give
  // "-_v7" in the URL-safe alphabet, where the standard one has "+/v7". Three 0xff bytes decode as
  // base64 but form a varint that never ends, so parsing fails.
  const struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"line break", good.substr(0, 8) + "\n" + good.substr(8)},
      {"no padding", B64("ab").substr(0, 3)},
      {"not the alphabet", "!!!!"},
      {"url-safe alphabet", absl::WebSafeBase64Escape(std::string(3, '\xfb'))},
      {"not a message", B64("\xff\xff\xff")},
      {"string not UTF-8", B64(bad_utf8_bytes)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Kind 0 fails, so kinds 1 and 2 are not updated either.
    de_en.setConfigDefaultBase64ValuesWithNmt(c.value, "", B64(SttRules("new")));
    EXPECT_FALSE(de_en.updateRapidResponseFiles());
    const std::string dir = de_en.modelDictionaryURL().path();
    EXPECT_EQ(ReadFileBytes(dir + "/nmt_rapid_response_de_en.pb.bin"), NmtRules("old"));
    // The PBMT value passed above is empty and would have removed this file, so its survival shows
    // that the update stopped at the first kind.
    EXPECT_EQ(ReadFileBytes(dir + "/fallback_to_pb_de_en.pb.bin"), PbmtRules(1));
    EXPECT_EQ(ReadFileBytes(dir + "/stt_rapid_response_de_en.pb.bin"), SttRules("old"));
  }
  // Each kind's value is checked on its own.
  de_en.setConfigDefaultBase64ValuesWithNmt(B64(NmtRules("new")), B64(PbmtRules(1)),
                                            B64(bad_utf8_bytes));
  // STT fails first and NMT still succeeds after it, so one kind's failure does not carry over to
  // another.
  EXPECT_FALSE(de_en.updateRapidResponseFileForKind(Kind::kStt));
  EXPECT_TRUE(de_en.updateRapidResponseFileForKind(Kind::kNmt));
  EXPECT_EQ(ReadFileBytes(de_en.pathURLForKind(Kind::kNmt).path()), NmtRules("new"));
  EXPECT_EQ(ReadFileBytes(de_en.pathURLForKind(Kind::kStt).path()), SttRules("old"));
}

TEST_F(TLVTranslateRapidResponseTest, AFileWhereTheDirectoryBelongsFailsTheUpdate) {
  TLVTranslateRapidResponse de_en = Rules("de", true);
  const std::string pair_dir = fs::path(de_en.modelDictionaryURL().path()).parent_path();
  // Without this parent the stream below could not create its file, and nothing would stand in the
  // directory's way.
  fs::create_directories(fs::path(pair_dir).parent_path());
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // update runs.
  std::ofstream(pair_dir) << "not a directory";
  de_en.setConfigDefaultBase64ValuesWithNmt(B64(NmtRules("x")), "", "");
  EXPECT_FALSE(de_en.updateRapidResponseFiles());
}

TEST_F(TLVTranslateRapidResponseTest, TheSwitchDecidesWhetherARefreshStartsAnUpdate) {
  TLVTranslateRapidResponse de_en = Rules("de", true);
  // SetUp left the switch off, so the update succeeds from the defaults and starts no fetch.
  ASSERT_TRUE(de_en.updateRapidResponseFiles());
  EXPECT_FALSE(config_->isFetchInProgress());

  ASSERT_TRUE(TLVTranslateRapidResponse::rapidResponseDefaults().has_value());
  TLVTranslateRapidResponse::setRapidResponseFetchingEnabled(true);
  // The update returns without waiting for the fetch it starts, which is why the fetch can still
  // be seen in progress on the next line.
  ASSERT_TRUE(de_en.updateRapidResponseFiles());
  EXPECT_TRUE(config_->isFetchInProgress());
  // The fetch is run to its end so that it does not carry on into a later test. Only that it ends
  // within 20 seconds is checked, not its outcome.
  EXPECT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return !config_->isFetchInProgress(); },
                                                   absl::Seconds(20)));
}

}  // namespace
