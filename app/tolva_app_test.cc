// Runs the built tolva-app with JSON lines on standard input.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"
#include "platform/crypto/sha256.h"
#include "testing/http_test_server.h"
#include "testing/read_file.h"
#include "testing/zip_writer.h"

namespace {

namespace fs = std::filesystem;

struct AppRun {
  int exit_code = -1;
  std::vector<std::string> lines;
  std::string errors;
};

fs::path TestDirectory() {
  return fs::path(::testing::TempDir()) /
         absl::StrCat("tolva_app_", getpid(), "_",
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Runs the app on `input` with TOLVA_HOME at `home` and the further settings
// of `environment` ("NAME='value' " pairs).
AppRun RunAppIn(const fs::path& home, const std::string& input,
                const std::string& environment = "") {
  fs::path dir = TestDirectory() / "run";
  fs::create_directories(dir);
  std::ofstream(dir / "in.jsonl") << input;
  std::string command = absl::StrCat(environment, "TOLVA_HOME='", home.string(), "' '",
                                     TOLVA_APP_BINARY, "' < '", (dir / "in.jsonl").string(),
                                     "' > '", (dir / "out").string(), "' 2> '",
                                     (dir / "err").string(), "'");
  int status = std::system(command.c_str());
  AppRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream out(ReadFileBytes(dir / "out"));
  for (std::string line; std::getline(out, line);) run.lines.push_back(line);
  run.errors = ReadFileBytes(dir / "err");
  fs::remove_all(dir);
  return run;
}

AppRun RunApp(const std::string& input) {
  AppRun run = RunAppIn(TestDirectory() / "home", input);
  fs::remove_all(TestDirectory());
  return run;
}

// The answers of a run by call id, each without its "id" member.
std::map<std::string, std::vector<std::string>> AnswersById(const AppRun& run) {
  std::map<std::string, std::vector<std::string>> by_id;
  for (const std::string& line : run.lines) {
    EXPECT_EQ(line.rfind("{\"id\":", 0), 0u) << line;
    std::string id = line.substr(6, line.find(',') - 6);
    by_id[id].push_back(line.substr(line.find(',') + 1));
  }
  return by_id;
}

TEST(TolvaAppTest, AnswersEveryCallAndExitsAtTheEndOfInput) {
  AppRun run = RunApp(R"({"id": 1, "plugin": "Translation", "method": "translate", "args": {"sourceLanguage": "de", "targetLanguage": "en"}}
{"id": 2, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo"}}
this is not json
{"id": 3, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "de"}}
{"plugin": "Translation", "method": "getDownloadedModels"}
{"id": 4, "plugin": "Translation", "method": "downloadModel", "args": {}}
{"id": 5, "plugin": "Translation", "method": "deleteDownloadedModel"}
{"id": 6, "plugin": "Translation", "method": "getDownloadedModels"}
{"id": 7, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "de", "targetLanguage": "de"}}
{"id": 8, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "xx", "targetLanguage": "en"}}
{"id": "nine", "plugin": "Translation", "method": "downloadModel", "args": {"language": "en"}}
{"id": 10, "plugin": "Translation", "method": "downloadModel", "args": {"language": "de"}}
{"id": 11, "plugin": "Translation", "method": "deleteDownloadedModel", "args": {"language": "xx"}}
{"id": 12, "plugin": "Translation", "method": "speak"}
{"id": 13, "plugin": "Speech", "method": "speak"}
)");
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  auto by_id = AnswersById(run);
  using V = std::vector<std::string>;
  EXPECT_EQ(by_id["1"], V{R"("rejected":"text must be provided."})"});
  EXPECT_EQ(by_id["2"], V{R"("rejected":"sourceLanguage must be provided."})"});
  EXPECT_EQ(by_id["3"], V{R"("rejected":"targetLanguage must be provided."})"});
  EXPECT_EQ(by_id["null"], (V{R"("rejected":"line is not valid JSON"})",
                              R"("rejected":"call has no \"id\""})"}));
  EXPECT_EQ(by_id["4"], V{R"("rejected":"language must be provided."})"});
  EXPECT_EQ(by_id["5"], V{R"("rejected":"language must be provided."})"});
  EXPECT_EQ(by_id["6"], V{R"("resolved":{"languages":["en"]}})"});
  EXPECT_EQ(by_id["7"], V{R"("resolved":{"text":"Hallo"}})"});
  EXPECT_EQ(by_id["8"], V{R"("rejected":"Asked to download an unsupported language."})"});
  EXPECT_EQ(by_id["\"nine\""], V{R"("resolved":null})"});
  EXPECT_EQ(by_id["10"], V{R"("rejected":"downloadModel failed."})"});
  EXPECT_EQ(by_id["11"], V{R"("rejected":"Asked to download an unsupported language."})"});
  EXPECT_EQ(by_id["12"], V{R"("rejected":"plugin \"Translation\" has no method \"speak\""})"});
  EXPECT_EQ(by_id["13"], V{R"("rejected":"plugin \"Speech\" is not registered"})"});
  EXPECT_EQ(run.lines.size(), 15u);
}

TEST(TolvaAppTest, EmptyInputEndsAtOnce) {
  AppRun run = RunApp("");
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_TRUE(run.lines.empty());
}

// A model host on 127.0.0.1 serving generated packages whose digests are in
// the profile table of the resource bundle the app is given.
class TolvaAppModelHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start().ok());
    home_ = TestDirectory() / "home";
    const fs::path bundle = TestDirectory() / "resources" / "TolvaTranslate_resource.bundle";
    fs::create_directories(bundle);
    std::string profiles;
    for (const char* pair : {"de_en", "en_iw"}) {
      const std::string zip =
          *tolva_testing::ZipBytes({{absl::StrCat("dict.", pair, "_25/readme.txt"), pair}});
      absl::StrAppend(&profiles, profiles.empty() ? "" : ", ", "\"", pair,
                      R"(": {"RV": 3, "HASH": ")", platform::crypto::Sha256Hex(zip),
                      R"(", "SZ": )", zip.size(), "}");
      server_.ServeBytes(absl::StrCat("/edgedl/translate/offline/v5/high/r3/", pair, ".zip"), zip);
    }
    std::ofstream(bundle / "profiles_r29.json") << absl::StrCat(R"({"PKG_HIGH": {)", profiles, "}}");
    environment_ = absl::StrCat("TOLVA_RESOURCE_DIR='", (TestDirectory() / "resources").string(),
                                "' TOLVA_MODEL_EDGE_URL='", server_.BaseUrl(),
                                "' TOLVA_MODEL_ORIGIN_URL='", server_.BaseUrl(), "' ");
  }
  void TearDown() override { fs::remove_all(TestDirectory()); }

  std::map<std::string, std::vector<std::string>> Run(const std::string& input) {
    AppRun run = RunAppIn(home_, input, environment_);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    return AnswersById(run);
  }

  // What lies in the translate root: the installed pair directories and
  // anything a failed install left behind.
  std::vector<std::string> TranslateRoot() {
    std::vector<std::string> names;
    const fs::path root = home_ / "application-support/com.ostrand.tolva.nl.translate";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  tolva_testing::HttpTestServer server_;
  fs::path home_;
  std::string environment_;
};

TEST_F(TolvaAppModelHostTest, DownloadsListsTranslatesAndDeletesThroughTheSdk) {
  using V = std::vector<std::string>;
  auto first = Run(R"({"id": 1, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "de", "targetLanguage": "de"}}
{"id": 2, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "xx", "targetLanguage": "en"}}
{"id": 3, "plugin": "Translation", "method": "translate", "args": {"sourceLanguage": "de", "targetLanguage": "en"}}
{"id": 4, "plugin": "Translation", "method": "downloadModel", "args": {"language": "de"}}
)");
  EXPECT_EQ(first["1"], V{R"("resolved":{"text":"Hallo"}})"});
  EXPECT_EQ(first["2"], V{R"("rejected":"Asked to download an unsupported language."})"});
  EXPECT_EQ(first["3"], V{R"("rejected":"text must be provided."})"});
  EXPECT_EQ(first["4"], V{R"("resolved":null})"});
  // Only the German package was fetched.
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(server_.Requests()[0].path, "/edgedl/translate/offline/v5/high/r3/de_en.zip");

  // The package holds no dictionary files, which the engine reports as
  // missing model files.
  auto second = Run(R"({"id": 1, "plugin": "Translation", "method": "getDownloadedModels"}
{"id": 2, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "de", "targetLanguage": "en"}}
)");
  EXPECT_EQ(second["1"], V{R"("resolved":{"languages":["de","en"]}})"});
  EXPECT_EQ(second["2"],
            V{R"("rejected":"Translation model files not found. Make sure to call downloadModelIfNeeded and if that fails, delete the models and retry."})"});
  EXPECT_EQ(server_.Requests().size(), 1u) << "the installed package is current";

  auto third = Run(R"({"id": 1, "plugin": "Translation", "method": "deleteDownloadedModel", "args": {"language": "de"}}
)");
  EXPECT_EQ(third["1"], V{R"("resolved":null})"});
  EXPECT_TRUE(TranslateRoot().empty());

  // "iw" is answered by the notification for "he".
  auto fourth = Run(R"({"id": 1, "plugin": "Translation", "method": "getDownloadedModels"}
{"id": 2, "plugin": "Translation", "method": "downloadModel", "args": {"language": "iw"}}
)");
  EXPECT_EQ(fourth["1"], V{R"("resolved":{"languages":["en"]}})"});
  EXPECT_EQ(fourth["2"], V{R"("resolved":null})"});
  EXPECT_EQ(TranslateRoot(), V{"en_iw___TOLVA_DEFAULT"});
}

TEST_F(TolvaAppModelHostTest, AFailingHostRejectsTheDownloadAndInstallsNothing) {
  for (const char* path : {"/edgedl/translate/offline/v5/high/r3/de_en.zip",
                           "/translate/offline/v5/high/r3/de_en.zip"}) {
    server_.ServeStatus(path, 503);
  }
  auto answers = Run(R"({"id": 1, "plugin": "Translation", "method": "downloadModel", "args": {"language": "de"}}
{"id": 2, "plugin": "Translation", "method": "getDownloadedModels"}
)");
  EXPECT_EQ(answers["1"], std::vector<std::string>{R"("rejected":"downloadModel failed."})"});
  EXPECT_EQ(answers["2"], std::vector<std::string>{R"("resolved":{"languages":["en"]}})"});
  EXPECT_GE(server_.RequestsFor("/translate/offline/v5/high/r3/de_en.zip").size(), 1u)
      << "the origin host is tried after the edge host's error status";
  EXPECT_TRUE(TranslateRoot().empty());
}

}  // namespace
