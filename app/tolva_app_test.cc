// Runs the built tolva-app with JSON lines on standard input.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"

namespace {

namespace fs = std::filesystem;

struct AppRun {
  int exit_code = -1;
  std::vector<std::string> lines;
  std::string errors;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

AppRun RunApp(const std::string& input) {
  fs::path dir = fs::path(::testing::TempDir()) /
                 absl::StrCat("tolva_app_", getpid(), "_",
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::create_directories(dir);
  std::ofstream(dir / "in.jsonl") << input;
  std::string command = absl::StrCat("TOLVA_HOME='", (dir / "home").string(), "' '",
                                     TOLVA_APP_BINARY, "' < '", (dir / "in.jsonl").string(),
                                     "' > '", (dir / "out").string(), "' 2> '",
                                     (dir / "err").string(), "'");
  int status = std::system(command.c_str());
  AppRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream out(ReadFile(dir / "out"));
  for (std::string line; std::getline(out, line);) run.lines.push_back(line);
  run.errors = ReadFile(dir / "err");
  fs::remove_all(dir);
  return run;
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
  std::map<std::string, std::vector<std::string>> by_id;
  for (const std::string& line : run.lines) {
    ASSERT_EQ(line.rfind("{\"id\":", 0), 0u) << line;
    std::string id = line.substr(6, line.find(',') - 6);
    by_id[id].push_back(line.substr(line.find(',') + 1));
  }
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

}  // namespace
