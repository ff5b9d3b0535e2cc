/*
 * Runs the retriever against a temporary resource bundle whose table each test writes, and checks
 * the resulting record or error together with the logged statuses. The fixture builds the
 * retriever with a recording logger and turns the asynchronous call into a blocking one. Tests of
 * URLs and tables pass fixed hosts; the last test passes none, so that the environment variables
 * are read.
 */
#include "sdk/downloads/tlv_translate_model_info_retriever.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "gtest/gtest.h"
#include "platform/dispatch/queue.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/core/tlv_remote_model_info.h"

namespace {

namespace fs = std::filesystem;
using platform::foundation::ErrorPtr;

// Records the translator download statuses of the download events (175)
// handed to the usage logger.
class InfoStatusRecorder : public TLVAnalyticsLogging {
 public:
  void logEvent(platform::usage_log::SdkLogEvent, platform::usage_log::EventName) override {
    // An event sent past the throttle fails the test at once.
    ADD_FAILURE() << "model information logs throttled events only";
  }
  void logThrottledEvent(platform::usage_log::SdkLogEvent event,
                         platform::usage_log::EventName name) override {
    EXPECT_EQ(name, platform::usage_log::ON_DEVICE_TRANSLATOR_DOWNLOAD);
    // Events are recorded on the retriever's work queue while the test thread reads them, so both
    // sides take the lock.
    absl::MutexLock lock(&mu_);
    statuses_.push_back(event.on_device_translation_log_event().status());
  }
  std::vector<int> statuses() {
    absl::MutexLock lock(&mu_);
    return statuses_;
  }

 private:
  absl::Mutex mu_;
  std::vector<int> statuses_;
};

class TLVTranslateModelInfoRetrieverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep simultaneous runs apart. The removal below clears what an
    // interrupted run with the same id may have left.
    bundle_ = fs::path(::testing::TempDir()) /
              absl::StrCat("tlv_retriever_", getpid(), "_",
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(bundle_);
    fs::create_directories(bundle_);
  }
  void TearDown() override { fs::remove_all(bundle_); }

  void WriteTable(const std::string& json) {
    // The temporary stream is closed at the end of the statement, so the text is on file before a
    // retrieval opens it. Writing again replaces the previous table.
    std::ofstream(bundle_ / "profiles_r29.json") << json;
  }

  // Passing nullopt differs from leaving the argument out: it reaches the retriever and makes it
  // read the host settings. The logger is the one `logger_` holds at the time of the call.
  std::shared_ptr<TLVTranslateModelInfoRetriever> Retriever(
      std::optional<TLVModelHosts> hosts = TLVModelHosts{"https://edge.test", "http://origin.test:81"}) {
    return std::make_shared<TLVTranslateModelInfoRetriever>("de_en", "translate:de_en:_zip", logger_,
                                                            bundle_.string(), std::move(hosts));
  }

  struct Outcome {
    std::shared_ptr<TLVRemoteModelInfo> info;
    ErrorPtr error;
  };

  // Blocks until the completion has run. The completion refers to locals of this function, so the
  // wait has to come before the return.
  Outcome Retrieve(TLVTranslateModelInfoRetriever& retriever) {
    auto queue = platform::dispatch::NewSerialQueue("test.callback");
    Outcome outcome;
    absl::Notification done;
    // A null remote model is enough, as the retriever takes its names from the constructor.
    retriever.retrieveModelInfoForRemoteModel(nullptr, queue,
                                              [&](std::shared_ptr<TLVRemoteModelInfo> info,
                                                  ErrorPtr error) {
                                                EXPECT_TRUE(queue->IsCurrent());
                                                outcome = {std::move(info), std::move(error)};
                                                // Notified last, so that the waiting thread sees the
                                                // finished outcome.
                                                done.Notify();
                                              });
    EXPECT_TRUE(done.WaitForNotificationWithTimeout(absl::Seconds(10)));
    return outcome;
  }

  fs::path bundle_;
  std::shared_ptr<InfoStatusRecorder> logger_ = std::make_shared<InfoStatusRecorder>();
};

// The "fr_en" entry without a hash, the "PKG_LOW" number and the unknown member "other" show that
// unrelated parts of the table do not disturb the look-up.
TEST_F(TLVTranslateModelInfoRetrieverTest, ProfileMakesEdgeAndOriginUrlsHashSizeAndHeader) {
  const std::string hash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  WriteTable(absl::StrCat(R"({"PKG_HIGH": {"fr_en": {"RV": 3},
                                           "de_en": {"RV": 12, "HASH": ")", hash,
                          R"(", "SZ": 1234, "other": true}}, "PKG_LOW": 1})"));
  // The temporary retriever lives until the end of the full statement, and Retrieve waits within
  // it.
  Outcome outcome = Retrieve(*Retriever());
  ASSERT_EQ(outcome.error, nullptr) << outcome.error->Description();
  ASSERT_NE(outcome.info, nullptr);
  EXPECT_EQ(outcome.info->name(), "translate:de_en:_zip");
  EXPECT_EQ(outcome.info->downloadURL().absolute_string(),
            "https://edge.test/edgedl/translate/offline/v5/high/r12/de_en.zip");
  EXPECT_EQ(outcome.info->downloadURL().path(), "/edgedl/translate/offline/v5/high/r12/de_en.zip");
  ASSERT_TRUE(outcome.info->fallbackDownloadURL().has_value());
  EXPECT_EQ(outcome.info->fallbackDownloadURL()->absolute_string(),
            "http://origin.test:81/translate/offline/v5/high/r12/de_en.zip");
  EXPECT_EQ(outcome.info->sha256Hash(), hash);
  EXPECT_EQ(outcome.info->size(), 1234);
  EXPECT_EQ(outcome.info->requestHeaders(),
            (TLVRemoteModelInfo::Headers{{"User-Agent", "OHJBRYDXC_LBJ7_EMKD_0"}}));
  EXPECT_EQ(outcome.info->inferenceInfo(), nullptr);
  // A successful retrieval logs nothing.
  EXPECT_TRUE(logger_->statuses().empty());
}

TEST_F(TLVTranslateModelInfoRetrieverTest, EmptyHashIsKeptAndMissingSizeStaysAbsent) {
  // The revision 7.0 must appear as r7, without a decimal part. The size is text, not a number, so
  // it counts as absent rather than being converted to 12.
  WriteTable(R"({"PKG_HIGH": {"de_en": {"RV": 7.0, "HASH": "", "SZ": "12"}}})");
  Outcome outcome = Retrieve(*Retriever());
  ASSERT_NE(outcome.info, nullptr);
  EXPECT_EQ(outcome.info->sha256Hash(), "");
  EXPECT_FALSE(outcome.info->size().has_value());
  EXPECT_EQ(outcome.info->downloadURL().path(), "/edgedl/translate/offline/v5/high/r7/de_en.zip");
}

// Every package may unpack to the same cap, set by the table's largest
// package; sizes that are no positive number count for nothing.
TEST_F(TLVTranslateModelInfoRetrieverTest, TheUnpackedSizeCapFollowsTheLargestPackage) {
  const std::string hash(64, 'a');
  struct Case {
    std::string others;
    std::optional<int64_t> cap;
  };
  // In the first case -9 and the bare 3 are skipped, so 5000 leads and gives 500000. In the second
  // the text "9999" is skipped and the pair's own 1234 gives 123400. In the third 9e18 still fits
  // int64_t, but a hundred times that does not, so the cap stops at the maximum.
  const Case cases[] = {
      {R"("fr_en": {"RV": 1, "SZ": 5000}, "it_en": {"SZ": -9}, "ja_en": 3)", 5000 * 100},
      {R"("fr_en": {"RV": 1, "SZ": "9999"})", 1234 * 100},
      {R"("fr_en": {"RV": 1, "SZ": 9e18})", INT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.others);
    WriteTable(absl::StrCat(R"({"PKG_HIGH": {)", c.others, R"(, "de_en": {"RV": 1, "HASH": ")",
                            hash, R"(", "SZ": 1234}}})"));
    Outcome outcome = Retrieve(*Retriever());
    ASSERT_NE(outcome.info, nullptr);
    EXPECT_EQ(outcome.info->maxUnpackedSize(), c.cap);
  }
  // With no size anywhere in the table there is no cap at all, not a cap of zero.
  WriteTable(absl::StrCat(R"({"PKG_HIGH": {"de_en": {"RV": 1, "HASH": ")", hash, R"("}}})"));
  Outcome outcome = Retrieve(*Retriever());
  ASSERT_NE(outcome.info, nullptr);
  EXPECT_FALSE(outcome.info->maxUnpackedSize().has_value());
}

TEST_F(TLVTranslateModelInfoRetrieverTest, TableProblemsGiveTheirMessageAndStatus) {
  const std::string not_found =
      "Model profile was not found from JSON or JSON could not be parsed for model de_en.";
  // Each case expects a single status: 1 for no file, 3 for unparsable text, 2 for a missing entry
  // or revision, 4 for a missing hash. The array case is valid JSON of the wrong shape and so
  // gives 2, not 3. The last three get past the profile look-up and fail in modelInfo, hence their
  // own messages.
  struct Case {
    std::optional<std::string> table;  // none: no table file
    std::string message;
    std::vector<int> statuses;
  } cases[] = {
      {std::nullopt, not_found, {1}},
      {"{not json", not_found, {3}},
      {R"([{"PKG_HIGH": {}}])", not_found, {2}},
      {R"({"PKG_HIGH": {"fr_en": {}}})", not_found, {2}},
      {R"({"PKG_HIGH": {"de_en": []}})", not_found, {2}},
      {R"({"PKG_HIGH": {"de_en": {"RV": "12", "HASH": "h"}}})",
       "Model revision was not found from JSON for model de_en.", {2}},
      {R"({"PKG_HIGH": {"de_en": {"RV": true, "HASH": "h"}}})",
       "Model revision was not found from JSON for model de_en.", {2}},
      {R"({"PKG_HIGH": {"de_en": {"RV": 12, "HASH": 5}}})",
       "Model hash was not found from JSON for model de_en.", {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table.value_or("(no table)"));
    // Removing the file first keeps the cases independent of their order; removing one that does
    // not exist is no error.
    fs::remove(bundle_ / "profiles_r29.json");
    if (c.table.has_value()) WriteTable(*c.table);
    // A fresh recorder per case keeps earlier statuses out of the comparison. It must be set
    // before Retriever() is called, which passes on the current one.
    logger_ = std::make_shared<InfoStatusRecorder>();
    Outcome outcome = Retrieve(*Retriever());
    EXPECT_EQ(outcome.info, nullptr);
    ASSERT_NE(outcome.error, nullptr);
    EXPECT_EQ(outcome.error->domain(), TLVErrorDomain);
    EXPECT_EQ(outcome.error->code(), 13);
    EXPECT_EQ(outcome.error->LocalizedDescription(), c.message);
    EXPECT_EQ(logger_->statuses(), c.statuses);
  }
}

TEST_F(TLVTranslateModelInfoRetrieverTest, UnsetHostFailsNamingTheSetting) {
  WriteTable(R"({"PKG_HIGH": {"de_en": {"RV": 12, "HASH": "h"}}})");
  // The origin is set while the edge is not, so the error can only be about the edge setting.
  unsetenv("TOLVA_MODEL_EDGE_URL");
  setenv("TOLVA_MODEL_ORIGIN_URL", "http://127.0.0.1:1", 1);
  Outcome outcome = Retrieve(*Retriever(std::nullopt));
  ASSERT_NE(outcome.error, nullptr);
  EXPECT_EQ(outcome.error->code(), 9);
  EXPECT_NE(outcome.error->LocalizedDescription().find("TOLVA_MODEL_EDGE_URL"), std::string::npos);

  // A host without a scheme is accepted and gets https.
  setenv("TOLVA_MODEL_EDGE_URL", "127.0.0.1:2", 1);
  outcome = Retrieve(*Retriever(std::nullopt));
  ASSERT_NE(outcome.info, nullptr);
  EXPECT_EQ(outcome.info->downloadURL().absolute_string(),
            "https://127.0.0.1:2/edgedl/translate/offline/v5/high/r12/de_en.zip");

  // The edge host alone is enough: no fallback then.
  unsetenv("TOLVA_MODEL_ORIGIN_URL");
  outcome = Retrieve(*Retriever(std::nullopt));
  ASSERT_NE(outcome.info, nullptr);
  EXPECT_EQ(outcome.info->fallbackDownloadURL(), std::nullopt);
  // A value of blanks counts as unset, so it gives no fallback and no error.
  setenv("TOLVA_MODEL_ORIGIN_URL", "  ", 1);
  outcome = Retrieve(*Retriever(std::nullopt));
  ASSERT_NE(outcome.info, nullptr);
  EXPECT_EQ(outcome.info->fallbackDownloadURL(), std::nullopt);
  // A bad origin setting is still an error that names it.
  setenv("TOLVA_MODEL_ORIGIN_URL", "ftp://127.0.0.1", 1);
  outcome = Retrieve(*Retriever(std::nullopt));
  ASSERT_NE(outcome.error, nullptr);
  EXPECT_NE(outcome.error->LocalizedDescription().find("TOLVA_MODEL_ORIGIN_URL"), std::string::npos);
  // The environment belongs to the whole process, so the settings are removed before other tests
  // run.
  unsetenv("TOLVA_MODEL_EDGE_URL");
  unsetenv("TOLVA_MODEL_ORIGIN_URL");
}

}  // namespace
