// Runs the built tolva-app with JSON lines on standard input.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <optional>
#include <utility>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_replace.h"
#include "gtest/gtest.h"
#include "platform/crypto/sha256.h"
#include "nlohmann/json.hpp"
#include "testing/packages/demo_package/demo_package.h"
#include "testing/http_server/http_test_server.h"
#include "testing/inputs/noise_bytes.h"
#include "testing/fixtures/read_file.h"
#include "testing/packages/zip_writer.h"
#include "vantor/device/inference/types/pipeline_def_generated.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

namespace {

namespace fs = std::filesystem;

struct AppRun {
  int exit_code = -1;
  std::vector<std::string> lines;
  std::string errors;
  // The processor time and the peak resident memory of the app: measures
  // of its work that a loaded machine does not stretch as it stretches
  // wall time. -1 when unknown.
  double cpu_seconds = -1;
  int64_t peak_bytes = -1;
  double wall_seconds = -1;
};

fs::path TestDirectory() {
  return fs::path(::testing::TempDir()) /
         absl::StrCat("tolva_app_", getpid(), "_",
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Runs the app on `input` with TOLVA_HOME at `home` and the further settings
// of `environment` ("NAME='value' " pairs); `later_input` follows a second
// after `input`.
AppRun RunAppIn(const fs::path& home, const std::string& input,
                const std::string& environment = "", const std::string& later_input = "") {
  fs::path dir = TestDirectory() / "run";
  fs::create_directories(dir);
  std::ofstream(dir / "in.jsonl") << input;
  std::ofstream(dir / "later.jsonl") << later_input;
  std::string command = absl::StrCat(
      "{ cat '", (dir / "in.jsonl").string(), "'; ",
      later_input.empty() ? "" : absl::StrCat("sleep 1; cat '", (dir / "later.jsonl").string(), "'; "),
      "} | { ", environment, "TOLVA_HOME='", home.string(), "' /usr/bin/time -f '%U %S %M %e' -o '",
      (dir / "usage").string(), "' '", TOLVA_APP_BINARY, "' > '", (dir / "out").string(), "' 2> '",
      (dir / "err").string(), "'; }");
  int status = std::system(command.c_str());
  AppRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // User and system seconds, peak KiB and wall seconds, as GNU time writes
  // them of the app alone.
  std::istringstream usage(ReadFileBytes(dir / "usage"));
  double user = 0, system = 0, wall = 0;
  int64_t peak_kib = 0;
  if (usage >> user >> system >> peak_kib >> wall) {
    run.cpu_seconds = user + system;
    run.peak_bytes = peak_kib * 1024;
    run.wall_seconds = wall;
  }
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

// The app with its standard input and output on pipes, so that a call can
// be sent after the previous one was answered.
class AppSession {
 public:
  // `launcher` (a command and its options) runs the app when given.
  AppSession(const fs::path& home, const std::string& environment,
             const std::string& launcher = "") {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    const std::string command = absl::StrCat(environment, "TOLVA_HOME='", home.string(), "' exec ",
                                             launcher, " '", TOLVA_APP_BINARY, "' 2>/dev/null");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_app_ = in[1];
    from_app_ = out[0];
  }
  ~AppSession() { Finish(); }

  // Sends one line and returns the next answer, or "" after a minute.
  std::string Call(const std::string& line) {
    if (!Send(line)) return "";
    return Next();
  }

  // Sends lines without waiting for their answers.
  bool Send(const std::string& lines) {
    const std::string sent = lines + "\n";
    return write(to_app_, sent.data(), sent.size()) == static_cast<ssize_t>(sent.size());
  }

  // The next answer, or "" after a minute.
  std::string Next() {
    while (buffered_.find('\n') == std::string::npos) {
      pollfd ready{from_app_, POLLIN, 0};
      char chunk[4096];
      if (poll(&ready, 1, 60000) != 1) return "";
      const ssize_t n = read(from_app_, chunk, sizeof(chunk));
      if (n <= 0) return "";
      buffered_.append(chunk, n);
    }
    std::string answer = buffered_.substr(0, buffered_.find('\n'));
    buffered_.erase(0, answer.size() + 1);
    return answer;
  }

  pid_t pid() const { return pid_; }

  // Ends the input and returns the exit code.
  int Finish() {
    if (pid_ <= 0) return -1;
    close(to_app_);
    close(from_app_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int to_app_ = -1;
  int from_app_ = -1;
  std::string buffered_;
};

// Counts the files and directories opened under the directories watched.
class OpenWatch {
 public:
  OpenWatch() : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {}
  ~OpenWatch() { close(fd_); }

  // Watches `root` and every directory below it.
  bool Watch(const fs::path& root) {
    if (inotify_add_watch(fd_, root.c_str(), IN_OPEN) < 0) return false;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
      if (entry.is_directory() && inotify_add_watch(fd_, entry.path().c_str(), IN_OPEN) < 0) {
        return false;
      }
    }
    return !ec;
  }

  // The opens since the last call.
  int TakeOpens() {
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd_, buffer, sizeof(buffer))) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        opens += (event->mask & IN_OPEN) != 0;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return opens;
  }

 private:
  const int fd_;
};

// The demo package, with `extra` files beside it so that its bytes differ.
std::string DemoPackage(const tolva_testing::ZipEntries& extra = {}) {
  absl::StatusOr<tolva_testing::ZipEntries> entries = tolva_testing::DemoPackageEntries();
  if (!entries.ok()) return "";
  entries->insert(entries->end(), extra.begin(), extra.end());
  return *tolva_testing::ZipBytes(*entries);
}

// A model host on 127.0.0.1 serving generated packages whose digests are in
// the profile table of the resource bundle the app is given.
class TolvaAppModelHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start().ok());
    home_ = TestDirectory() / "home";
    // German installs; the Hebrew package holds nothing the engine can
    // load, so it is refused once downloaded.
    packages_["de_en"] = DemoPackage();
    ASSERT_FALSE(packages_["de_en"].empty());
    packages_["en_iw"] = *tolva_testing::ZipBytes({{"dict.en_iw_25/readme.txt", "en_iw"}});
    for (const auto& [pair, zip] : packages_) server_.ServeBytes(PackagePath(pair, 3), zip);
    WriteProfiles({{"de_en", Entry(3, packages_["de_en"])}, {"en_iw", Entry(3, packages_["en_iw"])}});
    resources_ = absl::StrCat("TOLVA_RESOURCE_DIR='", (TestDirectory() / "resources").string(), "' ");
    environment_ = absl::StrCat(resources_, "TOLVA_MODEL_EDGE_URL='", server_.BaseUrl(),
                                "' TOLVA_MODEL_ORIGIN_URL='", server_.BaseUrl(), "' ");
  }
  void TearDown() override {
    server_.ReleaseHeld();
    fs::remove_all(TestDirectory());
  }

  static std::string PackagePath(const std::string& pair, int revision) {
    return absl::StrCat("/edgedl/translate/offline/v5/high/r", revision, "/", pair, ".zip");
  }
  // A profile entry for `zip` (JSON), or one with the size given.
  static std::string Entry(int revision, const std::string& zip,
                           std::optional<size_t> size = std::nullopt) {
    return absl::StrCat(R"({"RV": )", revision, R"(, "HASH": ")", platform::crypto::Sha256Hex(zip),
                        R"(", "SZ": )", size.value_or(zip.size()), "}");
  }
  // Writes the profile table of the app's resource bundle: pair and entry.
  void WriteProfiles(const std::vector<std::pair<std::string, std::string>>& entries) {
    const fs::path bundle = TestDirectory() / "resources" / "TolvaTranslate_resource.bundle";
    fs::create_directories(bundle);
    std::string profiles;
    for (const auto& [pair, entry] : entries) {
      absl::StrAppend(&profiles, profiles.empty() ? "" : ", ", "\"", pair, "\": ", entry);
    }
    std::ofstream(bundle / "profiles_r29.json") << absl::StrCat(R"({"PKG_HIGH": {)", profiles, "}}");
  }

  std::map<std::string, std::vector<std::string>> Run(const std::string& input) {
    return RunWith(input, environment_);
  }
  // The same with the app held to bounds that any sound run keeps far
  // within: a minute of processor time and (but under the address
  // sanitizer, whose shadow memory alone is larger) 4 GiB of address space,
  // so that a load that runs away fails its run rather than take the
  // machine.
  std::map<std::string, std::vector<std::string>> RunBounded(const std::string& input) {
#if defined(__SANITIZE_ADDRESS__)
    return RunWith(input, absl::StrCat("ulimit -t 60; ", environment_));
#else
    return RunWith(input, absl::StrCat("ulimit -t 60; ulimit -v 4194304; ", environment_));
#endif
  }
  std::map<std::string, std::vector<std::string>> RunWith(const std::string& input,
                                                         const std::string& environment,
                                                         const std::string& later_input = "") {
    last_ = RunAppIn(home_, input, environment, later_input);
    EXPECT_EQ(last_.exit_code, 0) << last_.errors;
    return AnswersById(last_);
  }

  fs::path TranslateRootPath() const {
    return home_ / "application-support/com.ostrand.tolva.nl.translate";
  }

  // What lies in the translate root: the installed pair directories and
  // anything a failed install left behind.
  std::vector<std::string> TranslateRoot() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(TranslateRootPath(), ec)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  tolva_testing::HttpTestServer server_;
  fs::path home_;
  std::map<std::string, std::string> packages_;
  std::string resources_;
  std::string environment_;
  AppRun last_;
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

  auto second = Run(R"({"id": 1, "plugin": "Translation", "method": "getDownloadedModels"}
{"id": 2, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "de", "targetLanguage": "en"}}
)");
  EXPECT_EQ(second["1"], V{R"("resolved":{"languages":["de","en"]}})"});
  EXPECT_EQ(second["2"], V{R"("resolved":{"text":"Hello"}})"});
  EXPECT_EQ(server_.Requests().size(), 1u) << "the installed package is current";

  auto third = Run(R"({"id": 1, "plugin": "Translation", "method": "deleteDownloadedModel", "args": {"language": "de"}}
)");
  EXPECT_EQ(third["1"], V{R"("resolved":null})"});
  EXPECT_TRUE(TranslateRoot().empty());

  // "iw" is answered by the notification for "he": its package is fetched
  // and, holding nothing the engine can load, refused.
  server_.ClearRequests();
  auto fourth = Run(R"({"id": 1, "plugin": "Translation", "method": "getDownloadedModels"}
{"id": 2, "plugin": "Translation", "method": "downloadModel", "args": {"language": "iw"}}
)");
  EXPECT_EQ(fourth["1"], V{R"("resolved":{"languages":["en"]}})"});
  EXPECT_EQ(fourth["2"], V{R"("rejected":"downloadModel failed."})"});
  EXPECT_EQ(server_.RequestsFor(PackagePath("en_iw", 3)).size(), 1u);
  EXPECT_TRUE(TranslateRoot().empty());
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

constexpr char kTranslateDeEn[] =
    R"({"id": 1, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "de", "targetLanguage": "en"}}
)";
constexpr char kListModels[] = R"({"id": 2, "plugin": "Translation", "method": "getDownloadedModels"}
)";
constexpr char kDownloadDe[] =
    R"({"id": 3, "plugin": "Translation", "method": "downloadModel", "args": {"language": "de"}}
)";

constexpr char kTranslated[] = R"("resolved":{"text":"Hello"}})";

// A profile with a new hash for de_en: when the new package cannot be had
// or cannot be used, the installed one stays installed, listed and in use,
// the log says why, and the update is tried again by a later load.
TEST_F(TolvaAppModelHostTest, AnUpdateThatFailsLeavesTheInstalledPackageInUse) {
  using V = std::vector<std::string>;
  const std::string installed = DemoPackage();
  ASSERT_FALSE(installed.empty());
  server_.ServeBytes(PackagePath("de_en", 3), installed);
  WriteProfiles({{"de_en", Entry(3, installed)}});
  ASSERT_EQ(Run(kDownloadDe)["3"], V{R"("resolved":null})"});
  ASSERT_EQ(Run(kTranslateDeEn)["1"], V{kTranslated});
  const fs::path dictionary = TranslateRootPath() / "de_en___TOLVA_DEFAULT/dict.de_en_25";

  tolva_testing::HttpTestServer gone;
  ASSERT_TRUE(gone.Start().ok());
  const std::string unreachable = gone.BaseUrl();
  gone.Stop();
  const std::string edge = absl::StrCat("TOLVA_MODEL_EDGE_URL='", server_.BaseUrl(), "' ");
  // Digest-valid, but without the files the engine needs.
  const std::string unusable = *tolva_testing::ZipBytes({{"dict.de_en_25/readme.txt", "updated"}});
  std::string damaged = unusable;
  damaged.back() ^= 1;
  // Larger than the process may write.
  const std::string large = *tolva_testing::ZipBytes(
      {{"dict.de_en_25/model.bin", std::string(8 << 20, 'x')}}, /*compress=*/false);
  struct Case {
    const char* name;
    std::string update;  // the package the table names
    std::string served;  // what the host serves for it
    std::string environment;
    std::string logged;  // part of the log that says why
  };
  const Case cases[] = {
      {"unreachable host", unusable, unusable,
       absl::StrCat("TOLVA_MODEL_EDGE_URL='", unreachable, "' "),
       "Failed to download the model from the server."},
      {"no host set", unusable, unusable, "unset TOLVA_MODEL_EDGE_URL; ", "TOLVA_MODEL_EDGE_URL"},
      {"damaged update", unusable, damaged, edge,
       "The SHA-256 of the downloaded model is invalid."},
      {"unusable update", unusable, unusable, edge, "cannot be used"},
      {"disk too small", large, large, absl::StrCat("trap '' XFSZ; ulimit -f 4096; ", edge),
       "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteProfiles({{"de_en", Entry(4, c.update)}});
    server_.ServeBytes(PackagePath("de_en", 4), c.served);
    auto answers = RunWith(absl::StrCat(kTranslateDeEn, kListModels),
                           absl::StrCat(c.environment, resources_));
    EXPECT_EQ(answers["1"], V{kTranslated});
    EXPECT_EQ(answers["2"], V{R"("resolved":{"languages":["de","en"]}})"});
    EXPECT_NE(last_.errors.find(c.logged), std::string::npos) << last_.errors;
    EXPECT_NE(last_.errors.find("Translating with the installed packages"), std::string::npos)
        << last_.errors;
    EXPECT_FALSE(fs::exists(dictionary / "readme.txt"));
    EXPECT_EQ(TranslateRoot(), V{"de_en___TOLVA_DEFAULT"});
    EXPECT_TRUE(fs::is_empty(home_ / "tmp"));
  }

  // Once the host serves a good update, the next run installs it.
  const std::string update = DemoPackage({{"dict.de_en_25/readme.txt", "updated"}});
  server_.ServeBytes(PackagePath("de_en", 4), update);
  WriteProfiles({{"de_en", Entry(4, update)}});
  EXPECT_EQ(Run(kTranslateDeEn)["1"], V{kTranslated});
  EXPECT_EQ(ReadFileBytes(dictionary / "readme.txt"), "updated");
}

// A deletion cancels the translation waiting before it; the calls after it,
// which download the package again, are all answered.
TEST_F(TolvaAppModelHostTest, CallsAfterADeletionAreAnswered) {
  using V = std::vector<std::string>;
  const std::string package = DemoPackage();
  WriteProfiles({{"de_en", Entry(3, package)}});
  tolva_testing::HttpTestResponse slow;
  slow.body = package;
  slow.header_delay = absl::Seconds(3);  // still under way when the deletion runs
  tolva_testing::HttpTestResponse fast;
  fast.body = package;
  server_.ServeSequence(PackagePath("de_en", 3), {slow, fast});
  std::string input = absl::StrCat(kTranslateDeEn, R"({"id": 5, "plugin": "Translation", "method": "deleteDownloadedModel", "args": {"language": "de"}}
)", kDownloadDe);
  for (int id = 11; id <= 15; ++id) {
    absl::StrAppend(&input, R"({"id": )", id, R"(, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "de", "targetLanguage": "en"}}
)");
  }
  auto answers = Run(input);
  EXPECT_EQ(answers["1"],
            V{R"("rejected":"Failed to download model because the request was canceled."})"});
  EXPECT_EQ(answers["5"], V{R"("resolved":null})"});
  EXPECT_EQ(answers["3"], V{R"("resolved":null})"});
  for (int id = 11; id <= 15; ++id) {
    EXPECT_EQ(answers[absl::StrCat(id)], V{kTranslated}) << id;
  }
  EXPECT_EQ(TranslateRoot(), V{"de_en___TOLVA_DEFAULT"});
}

// An en->es package whose language model holds an entry past its values
// (one word damaged, the checksums re-sealed) is refused at its download,
// from an empty home and over the installed package, which goes on
// translating; the log names the model's segment.
TEST_F(TolvaAppModelHostTest, ADamagedLanguageModelIsRefusedAndTheInstalledPackageStays) {
  using V = std::vector<std::string>;
  absl::StatusOr<tolva_testing::ZipEntries> entries = tolva_testing::EnEsPackageEntries();
  ASSERT_TRUE(entries.ok()) << entries.status();
  const std::string good = *tolva_testing::ZipBytes(*entries);
  for (tolva_testing::ZipEntry& entry : *entries) {
    if (!absl::EndsWith(entry.name, "_from_en.bin")) continue;
    ASSERT_TRUE(tolva_testing::DamageEnEsLanguageModelEntry({"la", "casa", "es"}, 0xfffffff0,
                                                            &entry.data)
                    .ok());
  }
  const absl::StatusOr<std::string> damaged = tolva_testing::ZipBytes(*entries, false);
  ASSERT_TRUE(damaged.ok()) << damaged.status();
  server_.ServeBytes(PackagePath("en_es", 3), good);
  server_.ServeBytes(PackagePath("en_es", 4), *damaged);
  constexpr char kDownloadEs[] =
      R"({"id": 1, "plugin": "Translation", "method": "downloadModel", "args": {"language": "es"}}
)";
  constexpr char kTranslateEnEs[] =
      R"({"id": 3, "plugin": "Translation", "method": "translate", "args": {"text": "The red house.", "sourceLanguage": "en", "targetLanguage": "es"}}
)";
  constexpr char kNamed[] = "segment type 11 (TargetLangModelLangB)";

  WriteProfiles({{"en_es", Entry(4, *damaged)}});
  auto answers = Run(absl::StrCat(kDownloadEs, kListModels));
  EXPECT_EQ(answers["1"], V{R"("rejected":"downloadModel failed."})"}) << last_.errors;
  EXPECT_EQ(answers["2"], V{R"("resolved":{"languages":["en"]}})"});
  EXPECT_NE(last_.errors.find(kNamed), std::string::npos) << last_.errors;

  fs::remove_all(home_);
  WriteProfiles({{"en_es", Entry(3, good)}});
  ASSERT_EQ(Run(kDownloadEs)["1"], V{R"("resolved":null})"}) << last_.errors;
  WriteProfiles({{"en_es", Entry(4, *damaged)}});
  answers = Run(absl::StrCat(kDownloadEs, kTranslateEnEs));
  EXPECT_EQ(answers["1"], V{R"("rejected":"downloadModel failed."})"}) << last_.errors;
  EXPECT_EQ(answers["3"], V{R"("resolved":{"text":"La casa roja."}})"}) << last_.errors;
  EXPECT_NE(last_.errors.find(kNamed), std::string::npos) << last_.errors;
}

// `entries` with the data of the entry `name` (which must be there) replaced.
tolva_testing::ZipEntries Replaced(tolva_testing::ZipEntries entries, const std::string& name,
                                   const std::string& data) {
  bool found = false;
  for (auto& entry : entries) {
    if (entry.name != name) continue;
    entry.data = data;
    found = true;
  }
  EXPECT_TRUE(found) << name;
  return entries;
}

// A package the engine cannot load is refused when it is the first of its
// language too: the download is rejected and nothing stays installed.
TEST_F(TolvaAppModelHostTest, AnUnusablePackageFromAnEmptyHomeIsRefused) {
  using V = std::vector<std::string>;
  const absl::StatusOr<tolva_testing::ZipEntries> de = tolva_testing::DemoPackageEntries();
  const absl::StatusOr<tolva_testing::ZipEntries> es = tolva_testing::EnEsPackageEntries();
  const absl::StatusOr<tolva_testing::ZipEntries> fr = tolva_testing::EnFrPackageEntries();
  ASSERT_TRUE(de.ok() && es.ok() && fr.ok());
  struct Case {
    const char* name;
    const char* language;
    const char* pair;
    tolva_testing::ZipEntries entries;
  };
  const std::string noise = tolva_testing::NoiseBytes(4096, 11);
  const Case cases[] = {
      {"de, step graph of noise", "de", "de_en",
       Replaced(*de, "dict.de_en_25/translate_deen/decode_step.tflite", noise)},
      {"de, empty encoder", "de", "de_en",
       Replaced(*de, "dict.de_en_25/translate_ende/encode.tflite", "")},
      {"es, language-model file of noise", "es", "en_es",
       Replaced(*es, "dict.en_es_25/merged_dict_en_es_25_from_en.bin", noise)},
      {"fr, decoder pipeline of noise", "fr", "en_fr",
       Replaced(*fr, "dict.en_fr_25/translate_fren/decoder_step_0.vipe", noise)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home_);
    const std::string zip = *tolva_testing::ZipBytes(c.entries);
    server_.ServeBytes(PackagePath(c.pair, 5), zip);
    WriteProfiles({{c.pair, Entry(5, zip)}});
    auto answers = Run(absl::StrCat(
        R"({"id": 1, "plugin": "Translation", "method": "downloadModel", "args": {"language": ")",
        c.language, "\"}}\n", kListModels));
    EXPECT_EQ(answers["1"], V{R"("rejected":"downloadModel failed."})"});
    EXPECT_EQ(answers["2"], V{R"("resolved":{"languages":["en"]}})"});
    EXPECT_NE(last_.errors.find("cannot be used; nothing was installed"), std::string::npos)
        << last_.errors;
    EXPECT_TRUE(TranslateRoot().empty());
    EXPECT_TRUE(fs::is_empty(home_ / "tmp"));
  }
}

// `pipeline` (a pipeline file's bytes) with the graph index of its first
// executable's first variant's input edge `edge` set to `index`; empty when
// the file has no such edge or the edge states no index.
std::string WithGraphIndex(std::string pipeline, int edge, int32_t index) {
  namespace inference = vantor::device::inference;
  flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(pipeline.data()),
                                 pipeline.size());
  if (!inference::VerifyPipelineDefBuffer(verifier)) return "";
  const inference::PipelineDef* root = inference::GetPipelineDef(pipeline.data());
  if (root->executables() == nullptr || root->executables()->size() == 0) return "";
  const auto* variants = root->executables()->Get(0)->variants();
  if (variants == nullptr || variants->size() == 0) return "";
  const auto* inputs = variants->Get(0)->inputs();
  if (inputs == nullptr || static_cast<int>(inputs->size()) <= edge) return "";
  // The generated tables hide their field addresses; the table is its base.
  const auto* table = (const flatbuffers::Table*)inputs->Get(edge);
  const uint8_t* field = table->GetAddressOf(inference::ExecutableEdgeDef::VT_GRAPH_INDEX);
  if (field == nullptr) return "";
  const size_t at = field - reinterpret_cast<const uint8_t*>(pipeline.data());
  for (int i = 0; i < 4; ++i) pipeline[at + i] = static_cast<char>((uint32_t(index) >> (8 * i)) & 0xff);
  return pipeline;
}

// `spec` (a "translation_model.pb") changed by `change`; empty when it does
// not parse.
std::string WithModelSpec(const std::string& spec,
                          const std::function<void(vantor::device::mt::embedded::TranslationModelSpec&)>& change) {
  vantor::device::mt::embedded::TranslationModelSpec parsed;
  if (!parsed.ParseFromString(spec)) return "";
  change(parsed);
  return parsed.SerializeAsString();
}

// Packages whose digest matches and that load, but that cannot translate,
// are refused: from an empty home nothing is installed, and over an
// installed package that one stays installed, listed and translating. Among
// them packages damaged where only ordinary text of their language reaches.
TEST_F(TolvaAppModelHostTest, APackageThatLoadsButCannotTranslateIsRefused) {
  using V = std::vector<std::string>;
  using Spec = vantor::device::mt::embedded::TranslationModelSpec;
  const absl::StatusOr<tolva_testing::ZipEntries> fr = tolva_testing::EnFrPackageEntries();
  ASSERT_TRUE(fr.ok()) << fr.status();
  const absl::StatusOr<tolva_testing::ZipEntries> de = tolva_testing::DemoPackageEntries();
  ASSERT_TRUE(de.ok()) << de.status();
  const absl::StatusOr<tolva_testing::ZipEntries> ja = tolva_testing::JaEnPackageEntries();
  ASSERT_TRUE(ja.ok()) << ja.status();
  struct Case {
    std::string name;
    const char* language;
    tolva_testing::ZipEntries entries;
    // What the log says of the refusal, when the row checks it.
    std::vector<std::string> logged = {};
  };
  // What the refusal of a damaged package may cost: its check, the install
  // and the answers of the run, in processor time and peak memory.
  constexpr double kRefusalCpuSeconds = 5;
  constexpr int64_t kRefusalPeakBytes = int64_t{256} << 20;
  const auto within_bounds = [&](const std::string& name, const std::string& what) {
    EXPECT_GE(last_.cpu_seconds, 0) << what;
    EXPECT_LT(last_.cpu_seconds, kRefusalCpuSeconds) << what;
    EXPECT_GT(last_.peak_bytes, 0) << what;
    EXPECT_LT(last_.peak_bytes, kRefusalPeakBytes) << what;
    // Kept in the test's report, so that what a refusal costs can be read
    // off a run.
    RecordProperty(absl::StrCat(name, ", ", what),
                   absl::StrCat(last_.cpu_seconds, " s processor, ", last_.wall_seconds,
                                " s wall, ", last_.peak_bytes >> 20, " MiB"));
  };
  std::vector<Case> cases;
  int pipelines = 0;
  for (const tolva_testing::ZipEntry& entry : *fr) {
    if (!absl::EndsWith(entry.name, ".vipe")) continue;
    ++pipelines;
    for (const int32_t index : {std::numeric_limits<int32_t>::max(), -7}) {
      const std::string damaged = WithGraphIndex(entry.data, 0, index);
      ASSERT_FALSE(damaged.empty()) << entry.name;
      cases.push_back({absl::StrCat(entry.name, ", graph index ", index), "fr",
                       Replaced(*fr, entry.name, damaged)});
    }
  }
  EXPECT_EQ(pipelines, 5);
  // `change` applied to the model settings in `model_dir` of `entries`.
  const auto add_spec_case = [&cases](const std::string& name, const char* language,
                                      const tolva_testing::ZipEntries& entries,
                                      const std::string& model_dir,
                                      const std::function<void(Spec&)>& change,
                                      std::vector<std::string> logged = {}) {
    const std::string spec_name = model_dir + "/translation_model.pb";
    std::string spec;
    for (const auto& entry : entries) {
      if (entry.name == spec_name) spec = entry.data;
    }
    ASSERT_FALSE(spec.empty()) << spec_name;
    const std::string damaged = WithModelSpec(spec, change);
    ASSERT_FALSE(damaged.empty()) << name;
    cases.push_back({name, language, Replaced(entries, spec_name, damaged), std::move(logged)});
  };
  const std::string fr_model_dir = tolva_testing::kDemoFrEnModelDir;
  add_spec_case("start id beyond the vocabulary", "fr", *fr, fr_model_dir, [](Spec& s) {
    s.mutable_model_params()->mutable_beam_search_params()->set_start_id(1 << 20);
  });
  add_spec_case("negative start id", "fr", *fr, fr_model_dir, [](Spec& s) {
    s.mutable_model_params()->mutable_beam_search_params()->set_start_id(-3);
  });
  add_spec_case("target length ratio 2^31-1", "fr", *fr, fr_model_dir, [](Spec& s) {
    s.mutable_model_params()->mutable_decoder_params()->set_target_seq_len_ratio(
        std::numeric_limits<int32_t>::max());
  });
  // The transformer's ids answer to its output layer as the embedded
  // model's do, and its lengths to its graphs' position tables; the log
  // names the file and the values.
  const auto transformer_decoding = [](Spec& s) {
    return s.mutable_hybrid_model_params()->mutable_decoder_params();
  };
  const std::string in_spec = "; in package file \"translation_model.pb\"";
  for (const std::string model_dir :
       {tolva_testing::kDemoModelDir, tolva_testing::kDemoReverseModelDir}) {
    add_spec_case(
        model_dir + ", end id beyond the output layer", "de", *de, model_dir,
        [&](Spec& s) { transformer_decoding(s)->mutable_beam_search_params()->set_eos_id(100000); },
        {"The beam search's eos_id 100000 is outside the output layer's", in_spec});
    add_spec_case(
        model_dir + ", start id beyond the output layer", "de", *de, model_dir,
        [&](Spec& s) {
          transformer_decoding(s)->mutable_beam_search_params()->set_start_id(100000);
        },
        {"The beam search's start_id 100000 is outside the output layer's", in_spec});
  }
  // Lengths past the position tables, pieces past the embedding, a declared
  // direction without its model, a target vocabulary short of a known word.
  const absl::StatusOr<std::vector<tolva_testing::DamagedPackage>> damages =
      tolva_testing::OrdinaryTextDamages();
  ASSERT_TRUE(damages.ok()) << damages.status();
  const std::string sources_too_long = "allow sources of 1000 pieces, more than the 64 positions";
  const std::string steps_too_many =
      "allow 512 decoder steps for sources of 32 pieces, more than the 64 positions";
  const std::string pieces_too_many = "rows of the model's input embedding";
  const std::string pieces_unscored = "that the model's output layer scores";
  const std::string no_word_reached =
      "no entry of its source vocabulary is a word its text reaches";
  const std::string word_piece_end = "The beam search's eos_id 7 names the target piece";
  const std::string vocabulary_too_large =
      "bytes, more than the 4194304 bytes of any vocabulary a model takes";
  const std::string source_too_short =
      "max_sequence_length 2 is a source sequence length too short";
  const std::map<std::string, std::vector<std::string>> damage_logged = {
      {"de->en max_sequence_length 1000", {sources_too_long, in_spec}},
      {"en->de max_sequence_length 1000", {sources_too_long, in_spec}},
      {"de->en eos_id 28, target ratio 16", {steps_too_many, in_spec}},
      {"en->de eos_id 28, target ratio 16", {steps_too_many, in_spec}},
      {"pieces past the embedding of spm_de.model", {pieces_too_many, "spm_de.model"}},
      {"pieces past the embedding of spm_ja.model", {pieces_too_many, "spm_ja.model"}},
      {"en->de without translation_model.pb",
       {"en->de", "Could not open package file", "translate_ende/translation_model.pb"}},
      {"de->en spm_en.model without its last piece",
       {"Translating with the de->en", "id 24 is outside the model's 24 pieces"}},
      {"de->en processor_spec.pb whose configs name another source",
       {"Translating with the de->en"}},
      {"de->en eos_id 7, a word piece", {word_piece_end, in_spec}},
      {"fr->en eos_id 7, a word piece", {word_piece_end, in_spec}},
      {"de->en eos_margin 0",
       {"eos_margin 0; with a margin of 0 or less no hypothesis ends", in_spec}},
      {"en->de eos_margin -1", {"eos_margin -1; with a margin of 0 or less", in_spec}},
      {"de->en target_seq_len_ratio 0", {"target_seq_len_ratio 0 is outside [1, 16]", in_spec}},
      {"en->de target_seq_len_ratio 0", {"target_seq_len_ratio 0 is outside [1, 16]", in_spec}},
      {"fr->en target_seq_len_ratio 0", {"target_seq_len_ratio 0 is outside [1, 16]", in_spec}},
      {"de->en max_sequence_length 2", {source_too_short, in_spec}},
      {"en->de max_sequence_length 2", {source_too_short, in_spec}},
      {"ja->en max_sequence_length 2", {source_too_short, in_spec}},
      {"de->en length_penalty_exponent NaN",
       {"length_penalty_exponent nan; it must be a finite number", in_spec}},
      {"en->de coverage_weight +Inf", {"coverage_weight inf; it must be a finite number", in_spec}},
      {"fr->en termination_margin -Inf",
       {"termination_margin -inf; it must be a finite number", in_spec}},
      {"de->en target_seq_len 2",
       {"Translating with the de->en", "parts of the check's sentences ended no hypothesis"}},
      {"de->en spm_en.model of control pieces only",
       {"Translating with the de->en", "parts of the check's sentences translated to nothing"}},
      {"fr.vocab starting with a line of 1 MiB",
       {"Entry 1 of the vocabulary is 1048576 bytes long, more than the 1024 bytes", "fr.vocab"}},
      // A model file larger than any vocabulary is refused for its size
      // before its pieces are read.
      {"spm_de.model with a piece of 4 MiB", {vocabulary_too_large, "spm_de.model"}},
      {"spm_de.model with 12,000 pieces of 1,000 bytes", {vocabulary_too_large, "spm_de.model"}},
      {"spm_de.model with 5,000 pieces of 1,000 bytes", {vocabulary_too_large, "spm_de.model"}},
      {"fr.vocab of 50,000 lines of 1,000 bytes", {vocabulary_too_large, "fr.vocab"}},
      // A source vocabulary cut short: the package loads, yet no entry of
      // it is a word French text reaches.
      {"fr.vocab cut to its first 3 lines", {"Translating with the fr->en", no_word_reached}},
      {"fr.vocab cut to its first 10 lines", {"Translating with the fr->en", no_word_reached}},
      // Counts past the model's rows, refused before anything is built.
      {"spm_de.model with 2,000 pieces of 1,000 bytes",
       {"The source vocabulary has 2029 pieces, more than the 29 rows", pieces_too_many,
        "spm_de.model"}},
      {"spm_de.model with 4,100 pieces of 1,000 bytes",
       {"The source vocabulary has 4129 pieces, more than the 29 rows", pieces_too_many,
        "spm_de.model"}},
      {"de->en spm_en.model with 4,100 pieces of 1,000 bytes",
       {"The target vocabulary has 4125 pieces, more than the 29 that", pieces_unscored,
        "spm_en.model"}},
      {"de->en spm_en.model with 290,000 pieces of 4 letters",
       {"The target vocabulary has 290025 pieces, more than the 29 that", pieces_unscored,
        "spm_en.model"}},
      {"en.vocab with 600,000 lines of 5 letters",
       {"The target vocabulary has 600185 pieces, more than the 185 that", pieces_unscored,
        "en.vocab"}},
      // Word pieces past the rows of the embedded model's source embedding;
      // 4 MiB is within the bound on a vocabulary's bytes.
      {"fr.vocab with 2,000 pieces added",
       {"The source vocabulary has 2195 pieces, more than the 195 rows", pieces_too_many,
        "fr.vocab"}},
      {"fr.vocab grown to 4 MiB with 1 KB lines",
       {"The source vocabulary has 4389 pieces, more than the 195 rows", pieces_too_many,
        "fr.vocab"}},
      {"de->en spm_en.model with a piece of invalid UTF-8",
       {"of the vocabulary is not valid UTF-8 at byte 0", "spm_en.model"}},
      {"de->en spm_en.model with a piece holding a NUL",
       {"of the vocabulary holds a NUL at byte 0", "spm_en.model"}},
  };
  for (const tolva_testing::DamagedPackage& damage : *damages) {
    const auto logged = damage_logged.find(damage.name);
    ASSERT_NE(logged, damage_logged.end()) << damage.name;
    cases.push_back({damage.name, damage.language.c_str(), damage.entries,
                     logged->second});
  }
  cases.push_back({"de, empty model settings", "de",
                   Replaced(*de, std::string(tolva_testing::kDemoModelDir) + "/translation_model.pb",
                            ""),
                   {"The file is empty", "translation_model.pb"}});

  const std::map<std::string, std::pair<std::string, const tolva_testing::ZipEntries*>> pairs = {
      {"fr", {"en_fr", &*fr}}, {"de", {"de_en", &*de}}, {"ja", {"en_ja", &*ja}}};
  const auto download = [](const std::string& language) {
    return absl::StrCat(
        R"({"id": 3, "plugin": "Translation", "method": "downloadModel", "args": {"language": ")",
        language, "\"}}\n");
  };
  const std::map<std::string, std::string> translate = {
      {"fr",
       R"({"id": 1, "plugin": "Translation", "method": "translate", "args": {"text": "Bonjour", "sourceLanguage": "fr", "targetLanguage": "en"}}
)"},
      {"de", kTranslateDeEn},
      {"ja",
       R"({"id": 1, "plugin": "Translation", "method": "translate", "args": {"text": "日本", "sourceLanguage": "ja", "targetLanguage": "en"}}
)"}};
  const std::map<std::string, std::string> translated = {
      {"fr", kTranslated}, {"de", kTranslated}, {"ja", R"("resolved":{"text":"Japan"}})"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& [pair, good_entries] = pairs.at(c.language);
    const std::string good = *tolva_testing::ZipBytes(*good_entries);
    server_.ServeBytes(PackagePath(pair, 3), good);
    const std::string zip = *tolva_testing::ZipBytes(c.entries);
    server_.ServeBytes(PackagePath(pair, 4), zip);

    // The only package of its pair.
    fs::remove_all(home_);
    WriteProfiles({{pair, Entry(4, zip)}});
    auto answers = RunBounded(absl::StrCat(download(c.language), kListModels));
    within_bounds(c.name, "from an empty home");
    EXPECT_EQ(answers["3"], V{R"("rejected":"downloadModel failed."})"}) << last_.errors;
    EXPECT_EQ(answers["2"], V{R"("resolved":{"languages":["en"]}})"});
    EXPECT_TRUE(TranslateRoot().empty());
    for (const std::string& text : c.logged) {
      EXPECT_NE(last_.errors.find(text), std::string::npos) << text << "\n" << last_.errors;
    }

    // An update of a package that translates.
    fs::remove_all(home_);
    WriteProfiles({{pair, Entry(3, good)}});
    ASSERT_EQ(Run(download(c.language))["3"], V{R"("resolved":null})"}) << last_.errors;
    WriteProfiles({{pair, Entry(4, zip)}});
    answers = RunBounded(absl::StrCat(download(c.language), kListModels, translate.at(c.language)));
    within_bounds(c.name, "over an installed package");
    EXPECT_EQ(answers["3"], V{R"("rejected":"downloadModel failed."})"}) << last_.errors;
    EXPECT_EQ(answers["2"], V{absl::StrCat(R"("resolved":{"languages":[")",
                                           std::min<std::string>("en", c.language), R"(",")",
                                           std::max<std::string>("en", c.language), R"("]}})")});
    EXPECT_EQ(answers["1"], V{translated.at(c.language)}) << last_.errors;
    EXPECT_NE(last_.errors.find("cannot be used; the installed one stays"), std::string::npos)
        << last_.errors;
  }
}

// A package whose vocabulary is large and whose models take it (4,000
// more German words of 1,000 bytes, about 4 MiB in each direction's
// spm_de.model) installs, and a start of the app that translates with it
// peaks within 64 MiB plus four times the package's vocabulary bytes over a
// start with the demo package: the vocabulary is held once, not once per
// reader of it.
TEST_F(TolvaAppModelHostTest, APackageOfALargeVocabularyStartsWithinItsMemoryBound) {
  using V = std::vector<std::string>;
  const absl::StatusOr<tolva_testing::ZipEntries> entries =
      tolva_testing::LargeVocabularyDemoPackageEntries(4'000, 1'000);
  ASSERT_TRUE(entries.ok()) << entries.status();
  int64_t vocabulary_bytes = 0;
  for (const tolva_testing::ZipEntry& entry : *entries) {
    if (absl::EndsWith(entry.name, ".model")) vocabulary_bytes += entry.data.size();
  }
  EXPECT_GT(vocabulary_bytes, 2 * 4'000 * 1'000) << "both directions' spm_de.model";
  const std::string large = *tolva_testing::ZipBytes(*entries);
  server_.ServeBytes(PackagePath("de_en", 4), large);
  const std::string translate_long_word = absl::StrCat(
      R"({"id": 4, "plugin": "Translation", "method": "translate", "args": {"text": "Das )",
      tolva_testing::LargeVocabularyWord(3'999, 1'000),
      R"( ist klein.", "sourceLanguage": "de", "targetLanguage": "en"}}
)");

  // A start of each: the package installed before, one translation.
  std::map<std::string, int64_t> peaks;
  for (const auto& [name, entry] :
       {std::pair<std::string, std::string>("demo", Entry(3, packages_["de_en"])),
        std::pair<std::string, std::string>("large", Entry(4, large))}) {
    SCOPED_TRACE(name);
    fs::remove_all(home_);
    WriteProfiles({{"de_en", entry}});
    ASSERT_EQ(RunBounded(kDownloadDe)["3"], V{R"("resolved":null})"}) << last_.errors;
    auto answers = RunBounded(absl::StrCat(kTranslateDeEn, translate_long_word));
    EXPECT_EQ(answers["1"], V{kTranslated}) << last_.errors;
    // The large package knows the long word; the demo one copies it.
    ASSERT_EQ(answers["4"].size(), 1u) << last_.errors;
    if (name == "large") {
      EXPECT_EQ(answers["4"][0], R"("resolved":{"text":"The small is small."}})");
    } else {
      EXPECT_TRUE(absl::StartsWith(answers["4"][0], R"("resolved":{"text":"The )"))
          << answers["4"][0];
    }
    ASSERT_GT(last_.peak_bytes, 0);
    peaks[name] = last_.peak_bytes;
    RecordProperty(absl::StrCat("start with the ", name, " package"),
                   absl::StrCat(last_.cpu_seconds, " s processor, ", last_.wall_seconds,
                                " s wall, ", last_.peak_bytes >> 20, " MiB"));
  }
#if !defined(__SANITIZE_ADDRESS__)
  // Under the address sanitizer a peak holds its shadow memory and freed
  // blocks too, which grow with what a start allocates, not what it keeps.
  EXPECT_LE(peaks["large"], peaks["demo"] + (int64_t{64} << 20) + 4 * vocabulary_bytes)
      << (peaks["large"] >> 20) << " MiB against " << (peaks["demo"] >> 20) << " MiB";
#endif
}

// A current package is found current without the host settings: the
// download resolves and nothing is fetched.
TEST_F(TolvaAppModelHostTest, ADownloadOfTheCurrentPackageNeedsNoHost) {
  using V = std::vector<std::string>;
  ASSERT_EQ(Run(kDownloadDe)["3"], V{R"("resolved":null})"}) << last_.errors;
  server_.ClearRequests();
  const std::string no_hosts =
      absl::StrCat("unset TOLVA_MODEL_EDGE_URL TOLVA_MODEL_ORIGIN_URL; ", resources_);
  auto answers = RunWith(absl::StrCat(kDownloadDe, kTranslateDeEn), no_hosts);
  EXPECT_EQ(answers["3"], V{R"("resolved":null})"}) << last_.errors;
  EXPECT_EQ(answers["1"], V{kTranslated}) << last_.errors;
  EXPECT_TRUE(server_.Requests().empty());

  // Without a current package the missing host is still the answer.
  fs::remove_all(home_);
  EXPECT_EQ(RunWith(kDownloadDe, no_hosts)["3"], V{R"("rejected":"downloadModel failed."})"});
}

// en_es and en_fr serve one direction each: an update that loads in it
// replaces the installed package.
TEST_F(TolvaAppModelHostTest, AnIntactUpdateOfAOneWayPackageInstalls) {
  using V = std::vector<std::string>;
  struct Case {
    const char* language;
    const char* pair;
    absl::StatusOr<tolva_testing::ZipEntries> entries;
    const char* translate;  // the call that uses the package
    const char* translated;
  };
  const Case cases[] = {
      {"es", "en_es", tolva_testing::EnEsPackageEntries(),
       R"({"id": 1, "plugin": "Translation", "method": "translate", "args": {"text": "The red house.", "sourceLanguage": "en", "targetLanguage": "es"}})",
       R"("resolved":{"text":"La casa roja."}})"},
      {"fr", "en_fr", tolva_testing::EnFrPackageEntries(),
       R"({"id": 1, "plugin": "Translation", "method": "translate", "args": {"text": "Bonjour", "sourceLanguage": "fr", "targetLanguage": "en"}})",
       R"("resolved":{"text":"Hello"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pair);
    ASSERT_TRUE(c.entries.ok());
    const std::string installed = *tolva_testing::ZipBytes(*c.entries);
    tolva_testing::ZipEntries updated_entries = *c.entries;
    updated_entries.push_back({absl::StrCat("dict.", c.pair, "_25/readme.txt"), "updated"});
    const std::string updated = *tolva_testing::ZipBytes(updated_entries);
    server_.ServeBytes(PackagePath(c.pair, 3), installed);
    server_.ServeBytes(PackagePath(c.pair, 4), updated);
    const std::string download = absl::StrCat(
        R"({"id": 3, "plugin": "Translation", "method": "downloadModel", "args": {"language": ")",
        c.language, R"("}}
)");
    WriteProfiles({{c.pair, Entry(3, installed)}});
    ASSERT_EQ(Run(download)["3"], V{R"("resolved":null})"}) << last_.errors;

    WriteProfiles({{c.pair, Entry(4, updated)}});
    auto answers = Run(absl::StrCat(download, c.translate, "\n"));
    EXPECT_EQ(answers["3"], V{R"("resolved":null})"}) << last_.errors;
    EXPECT_EQ(answers["1"], V{c.translated});
    EXPECT_EQ(ReadFileBytes(TranslateRootPath() / absl::StrCat(c.pair, "___TOLVA_DEFAULT") /
                            absl::StrCat("dict.", c.pair, "_25") / "readme.txt"),
              "updated");
  }
}

// A translate asked for after a deletion never answers from the deleted
// package: it downloads the package again. Each round sends the three calls
// at once, so that the second translate comes while the removal may still
// wait to run; the translate before the deletion answers from the package
// or is told that it is gone, never that the package is broken.
TEST_F(TolvaAppModelHostTest, ATranslateAfterADeletionNeverUsesTheDeletedPackage) {
  const fs::path installed = TranslateRootPath() / "de_en___TOLVA_DEFAULT";
  AppSession app(home_, environment_);
  ASSERT_EQ(app.Call(R"({"id": 0, "plugin": "Translation", "method": "downloadModel", "args": {"language": "de"}})"),
            R"({"id":0,"resolved":null})");
  const std::string translate =
      R"(, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "de", "targetLanguage": "en"}})";
  const std::set<std::string> before_deletion = {
      kTranslated, R"("rejected":"Failed to download model because the request was canceled."})"};
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const size_t requests = server_.Requests().size();
    ASSERT_TRUE(app.Send(absl::StrCat(
        R"({"id": 1)", translate, "\n",
        R"({"id": 2, "plugin": "Translation", "method": "deleteDownloadedModel", "args": {"language": "de"}})",
        "\n", R"({"id": 3)", translate)));
    std::map<std::string, std::string> answers;
    for (int i = 0; i < 3; ++i) {
      const std::string line = app.Next();
      ASSERT_EQ(line.rfind("{\"id\":", 0), 0u) << line;
      answers[line.substr(6, line.find(',') - 6)] = line.substr(line.find(',') + 1);
    }
    EXPECT_TRUE(before_deletion.count(answers["1"])) << answers["1"];
    EXPECT_EQ(answers["2"], R"("resolved":null})");
    EXPECT_EQ(answers["3"], kTranslated);
    EXPECT_GT(server_.Requests().size(), requests) << "answered from the deleted package";
    EXPECT_TRUE(fs::exists(installed));
  }
  EXPECT_EQ(app.Finish(), 0);
}

// Calls placed after a deletion are answered from the package downloaded
// again, never told that its files are missing, and those placed before it
// are answered from the package or, when the deletion came first, refused
// with the cancellation's one message: each round starts the app with the
// package installed and sends a hundred translations, the deletion and a
// hundred more at once, so that loads asked for before the deletion end
// while later calls wait.
TEST_F(TolvaAppModelHostTest, CallsPlacedAfterADeletionAreNeverToldThePackageIsMissing) {
  ASSERT_EQ(Run(kDownloadDe)["3"], std::vector<std::string>{R"("resolved":null})"}) << last_.errors;
  const std::string translate =
      R"(, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "de", "targetLanguage": "en"}})";
  constexpr int kRounds = 30;
  constexpr int kCalls = 100;
  const std::string canceled =
      R"("rejected":"Failed to download model because the request was canceled."})";
  int answers_after = 0;
  std::map<std::string, int> unexpected_after;
  std::map<std::string, int> unexpected_before;
  for (int round = 0; round < kRounds; ++round) {
    AppSession app(home_, environment_);
    std::string batch;
    for (int i = 0; i < kCalls; ++i) absl::StrAppend(&batch, R"({"id": )", 1000 + i, translate, "\n");
    absl::StrAppend(&batch, R"({"id": 1, "plugin": "Translation", "method": "deleteDownloadedModel", "args": {"language": "de"}})");
    for (int i = 0; i < kCalls; ++i) absl::StrAppend(&batch, "\n", R"({"id": )", 2000 + i, translate);
    ASSERT_TRUE(app.Send(batch));
    for (int i = 0; i < 2 * kCalls + 1; ++i) {
      const std::string line = app.Next();
      ASSERT_EQ(line.rfind("{\"id\":", 0), 0u) << "round " << round << ": " << line;
      const int id = std::stoi(line.substr(6));
      const std::string answer = line.substr(line.find(',') + 1);
      if (id == 1) EXPECT_EQ(answer, R"("resolved":null})") << "round " << round;
      if (id != 1 && id < 2000 && answer != kTranslated && answer != canceled) {
        ++unexpected_before[answer];
      }
      if (id < 2000) continue;
      ++answers_after;
      if (answer != kTranslated) ++unexpected_after[answer];
    }
    EXPECT_EQ(app.Finish(), 0);
  }
  EXPECT_EQ(answers_after, kRounds * kCalls);
  EXPECT_TRUE(unexpected_after.empty())
      << unexpected_after.size() << " kinds of answer, first: " << unexpected_after.begin()->first
      << " (" << unexpected_after.begin()->second << " times)";
  EXPECT_TRUE(unexpected_before.empty())
      << unexpected_before.size() << " kinds of answer before the deletion, first: "
      << unexpected_before.begin()->first << " (" << unexpected_before.begin()->second
      << " times)";
}

// Calls placed before a deletion and unanswered when it comes are refused
// with the cancellation's one message, whatever they were waiting for: the
// package's download, or their turn to translate with it. Each round sends
// fifty translations and, once the first is answered, the deletion.
TEST_F(TolvaAppModelHostTest, CallsADeletionCancelsAreRefusedWithOneMessage) {
  const std::string translate =
      R"(, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "de", "targetLanguage": "en"}})";
  const std::string canceled =
      R"("rejected":"Failed to download model because the request was canceled."})";
  constexpr int kRounds = 8;
  constexpr int kCalls = 50;
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "package installed" : "package not installed");
    std::map<std::string, int> answers;
    for (int round = 0; round < kRounds; ++round) {
      if (installed) {
        ASSERT_EQ(Run(kDownloadDe)["3"], std::vector<std::string>{R"("resolved":null})"});
      }
      AppSession app(home_, environment_);
      std::string batch;
      for (int i = 0; i < kCalls; ++i) {
        absl::StrAppend(&batch, i > 0 ? "\n" : "", R"({"id": )", 1000 + i, translate);
      }
      ASSERT_TRUE(app.Send(batch));
      std::vector<std::string> lines = {app.Next()};
      ASSERT_TRUE(app.Send(
          R"({"id": 1, "plugin": "Translation", "method": "deleteDownloadedModel", "args": {"language": "de"}})"));
      for (int i = 0; i < kCalls; ++i) lines.push_back(app.Next());
      for (const std::string& line : lines) {
        ASSERT_EQ(line.rfind("{\"id\":", 0), 0u) << "round " << round << ": " << line;
        const std::string answer = line.substr(line.find(',') + 1);
        if (std::stoi(line.substr(6)) == 1) {
          EXPECT_EQ(answer, R"("resolved":null})") << "round " << round;
        } else {
          ++answers[answer];
        }
      }
      EXPECT_EQ(app.Finish(), 0);
    }
    std::string seen;
    for (const auto& [answer, count] : answers) absl::StrAppend(&seen, count, " x ", answer, "\n");
    for (const auto& [answer, count] : answers) {
      EXPECT_TRUE(answer == kTranslated || answer == canceled) << seen;
    }
  }
}

// A package in place whose record is gone (what a process killed between an
// install's move into place and its record leaves, or a deletion of an
// earlier build killed between forgetting the record and moving the package
// aside) is listed, and translates with the host unreachable.
TEST_F(TolvaAppModelHostTest, AListedLanguageTranslatesWithoutAHost) {
  using V = std::vector<std::string>;
  ASSERT_EQ(Run(kDownloadDe)["3"], V{R"("resolved":null})"}) << last_.errors;
  const fs::path defaults = home_ / "preferences/com.ostrand.tolva.app.json";
  nlohmann::json records = nlohmann::json::parse(ReadFileBytes(defaults), nullptr, false);
  ASSERT_TRUE(records.is_object()) << ReadFileBytes(defaults);
  int forgotten = 0;
  for (auto& [key, value] : records.items()) {
    if (absl::EndsWith(key, "translate:de_en:_zip.downloaded_hash")) {
      value = "";
      ++forgotten;
    }
  }
  ASSERT_EQ(forgotten, 1) << records.dump();
  std::ofstream(defaults) << records.dump();

  tolva_testing::HttpTestServer gone;
  ASSERT_TRUE(gone.Start().ok());
  const std::string unreachable = gone.BaseUrl();
  gone.Stop();
  auto answers = RunWith(absl::StrCat(kListModels, kTranslateDeEn),
                         absl::StrCat("unset TOLVA_MODEL_ORIGIN_URL; ", resources_,
                                      "TOLVA_MODEL_EDGE_URL='", unreachable, "' "));
  EXPECT_EQ(answers["2"], V{R"("resolved":{"languages":["de","en"]}})"});
  EXPECT_EQ(answers["1"], V{kTranslated}) << last_.errors;
}

// With German and Spanish installed and the host unreachable, French
// translations that fail delay later French downloads only: every German
// translation after five of them, and the first Spanish one after seven, go
// straight to their translators. The bound is several times what the
// slowest answer takes on a busy machine.
TEST_F(TolvaAppModelHostTest, FailedDownloadsOfOneLanguageDelayNoTranslationOfAnother) {
  using V = std::vector<std::string>;
  const std::string french = *tolva_testing::ZipBytes({{"dict.en_fr_25/readme.txt", "en_fr"}});
  const absl::StatusOr<tolva_testing::ZipEntries> es_entries = tolva_testing::EnEsPackageEntries();
  ASSERT_TRUE(es_entries.ok()) << es_entries.status();
  const absl::StatusOr<std::string> spanish = tolva_testing::ZipBytes(*es_entries, false);
  ASSERT_TRUE(spanish.ok()) << spanish.status();
  server_.ServeBytes(PackagePath("en_es", 3), *spanish);
  WriteProfiles({{"de_en", Entry(3, packages_["de_en"])},
                 {"en_fr", Entry(3, french)},
                 {"en_es", Entry(3, *spanish)}});
  auto installed = Run(absl::StrCat(
      kDownloadDe,
      R"({"id": 4, "plugin": "Translation", "method": "downloadModel", "args": {"language": "es"}}
)"));
  ASSERT_EQ(installed["3"], V{R"("resolved":null})"}) << last_.errors;
  ASSERT_EQ(installed["4"], V{R"("resolved":null})"}) << last_.errors;
  tolva_testing::HttpTestServer gone;
  ASSERT_TRUE(gone.Start().ok());
  const std::string unreachable = gone.BaseUrl();
  gone.Stop();
  AppSession app(home_, absl::StrCat("unset TOLVA_MODEL_ORIGIN_URL; ", resources_,
                                     "TOLVA_MODEL_EDGE_URL='", unreachable, "' "));
  auto fail_french = [&app](int times) {
    for (int i = 0; i < times; ++i) {
      const std::string answer = app.Call(
          R"({"id": 1, "plugin": "Translation", "method": "translate", "args": {"text": "Bonjour", "sourceLanguage": "fr", "targetLanguage": "en"}})");
      EXPECT_EQ(answer.rfind(R"({"id":1,"rejected":)", 0), 0u) << answer;
    }
  };
  std::vector<std::string> seconds;
  double slowest = 0;
  auto timed = [&](const std::string& call, const std::string& expected) {
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(app.Call(call), expected);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    seconds.push_back(absl::StrCat(took));
    slowest = std::max(slowest, took);
  };
  fail_french(5);
  for (int i = 0; i < 6; ++i) {
    timed(R"({"id": 2, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "de", "targetLanguage": "en"}})",
          absl::StrCat(R"({"id":2,)", kTranslated));
  }
  fail_french(2);
  timed(R"({"id": 3, "plugin": "Translation", "method": "translate", "args": {"text": "The red house.", "sourceLanguage": "en", "targetLanguage": "es"}})",
        R"({"id":3,"resolved":{"text":"La casa roja."}})");
  EXPECT_LT(slowest, 2.5) << "seconds: " << absl::StrJoin(seconds, ", ");
  EXPECT_EQ(app.Finish(), 0);
}

// A deletion refused on a home that cannot be written changes nothing in
// the running app: the language stays listed and in use, and its calls
// download nothing. Root writes whatever the modes say, so there the app
// runs without the capabilities that let it.
TEST_F(TolvaAppModelHostTest, ARefusedDeletionChangesNothing) {
  using V = std::vector<std::string>;
  ASSERT_EQ(Run(kDownloadDe)["3"], V{R"("resolved":null})"}) << last_.errors;
  server_.ClearRequests();
  auto set_writable = [&](bool writable) {
    const fs::perms bits = writable ? fs::perms::owner_write
                                    : fs::perms::owner_write | fs::perms::group_write |
                                          fs::perms::others_write;
    const fs::perm_options change = writable ? fs::perm_options::add : fs::perm_options::remove;
    fs::permissions(home_, bits, change);
    for (const auto& entry : fs::recursive_directory_iterator(home_)) {
      if (!entry.is_symlink()) fs::permissions(entry.path(), bits, change);
    }
  };
  set_writable(false);
  const std::string launcher =
      geteuid() == 0 ? "setpriv --bounding-set -dac_override,-dac_read_search,-fowner --" : "";
  std::vector<std::string> answers;
  {
    AppSession app(home_, environment_, launcher);
    for (const char* call :
         {R"({"id": 5, "plugin": "Translation", "method": "deleteDownloadedModel", "args": {"language": "de"}})",
          R"({"id": 2, "plugin": "Translation", "method": "getDownloadedModels"})",
          R"({"id": 1, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "de", "targetLanguage": "en"}})",
          R"({"id": 2, "plugin": "Translation", "method": "getDownloadedModels"})"}) {
      answers.push_back(app.Call(call));
    }
    EXPECT_EQ(app.Finish(), 0);
  }
  set_writable(true);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0].rfind(R"({"id":5,"rejected":)", 0), 0u) << answers[0];
  EXPECT_EQ(answers[1], R"({"id":2,"resolved":{"languages":["de","en"]}})");
  EXPECT_EQ(answers[2], absl::StrCat(R"({"id":1,)", kTranslated));
  EXPECT_EQ(answers[3], R"({"id":2,"resolved":{"languages":["de","en"]}})");
  EXPECT_TRUE(server_.Requests().empty()) << "a call downloaded again";
  EXPECT_EQ(TranslateRoot(), V{"de_en___TOLVA_DEFAULT"});
}

// A legacy directory whose migration was cut short after one entry's
// dictionary had moved, and three whole entries.
TEST_F(TolvaAppModelHostTest, MigrationGoesPastAnEntryWithoutItsDictionary) {
  const fs::path legacy = home_ / "application-support/com.ostrand.sorbelml.nl.translate";
  fs::create_directories(legacy / "de_en_cut");
  for (const char* pair : {"en_fr", "en_it", "en_ja"}) {
    const fs::path dict = legacy / absl::StrCat(pair, "_legacy") / absl::StrCat("dict.", pair, "_25");
    fs::create_directories(dict);
    std::ofstream(dict / "model.bin") << pair;
  }
  auto answers = Run(kListModels);
  EXPECT_EQ(answers["2"],
            std::vector<std::string>{R"("resolved":{"languages":["en","fr","it","ja"]}})"});
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_EQ(ReadFileBytes(TranslateRootPath() / "en_it___TOLVA_DEFAULT/dict.en_it_25/model.bin"),
            "en_it");
}

// The start-up migration is queued work of its own; the app lets it finish
// before exiting, even when no call waited for it.
TEST_F(TolvaAppModelHostTest, QueuedStartUpWorkFinishesBeforeTheAppExits) {
  const fs::path legacy = home_ / "application-support/com.ostrand.sorbelml.nl.translate";
  const fs::path dict = legacy / "en_fr_legacy/dict.en_fr_25";
  fs::create_directories(dict);
  // Enough files that moving them outlasts the answer.
  for (int i = 0; i < 5000; ++i) std::ofstream(dict / absl::StrCat("part", i)) << i;
  auto answers = Run(R"({"id": 1, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "de", "targetLanguage": "de"}}
)");
  EXPECT_EQ(answers["1"], std::vector<std::string>{R"("resolved":{"text":"Hallo"}})"});
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_EQ(TranslateRoot(), std::vector<std::string>{"en_fr___TOLVA_DEFAULT"});
  EXPECT_EQ(ReadFileBytes(TranslateRootPath() / "en_fr___TOLVA_DEFAULT/dict.en_fr_25/part4999"),
            "4999");
}

// Kills the app once it has begun to unpack a package, then starts it again.
TEST_F(TolvaAppModelHostTest, AKillDuringUnpackingLeavesNoScratchDirectoryAfterTheNextStart) {
  // Many small files, so that unpacking lasts.
  tolva_testing::ZipEntries entries;
  for (int i = 0; i < 20000; ++i) {
    entries.push_back({absl::StrCat("dict.de_en_25/d", i / 200, "/f", i), "x"});
  }
  const std::string slow = *tolva_testing::ZipBytes(entries);
  server_.ServeBytes(PackagePath("de_en", 5), slow);
  WriteProfiles({{"de_en", Entry(5, slow)}});
  fs::create_directories(TranslateRootPath());
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, TranslateRootPath().c_str(), IN_CREATE), 0);

  const fs::path dir = TestDirectory() / "killed";
  fs::create_directories(dir);
  std::ofstream(dir / "in.jsonl") << kDownloadDe;
  const std::string command =
      absl::StrCat(environment_, "TOLVA_HOME='", home_.string(), "' exec '", TOLVA_APP_BINARY,
                   "' < '", (dir / "in.jsonl").string(), "' > '", (dir / "out").string(),
                   "' 2> '", (dir / "err").string(), "'");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait for the scratch directory the package is unpacked in.
  bool unpacking = false;
  alignas(inotify_event) char buffer[4096];
  while (!unpacking) {
    pollfd ready{watch, POLLIN, 0};
    if (poll(&ready, 1, 60000) != 1) break;
    const ssize_t n = read(watch, buffer, sizeof(buffer));
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && std::string(event->name).rfind(".tlv-scratch.", 0) == 0) {
        unpacking = true;
      }
      at += sizeof(inotify_event) + event->len;
    }
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(watch);
  ASSERT_TRUE(unpacking) << ReadFileBytes(dir / "err");
  auto hidden = [&] {
    std::vector<std::string> names;
    for (const std::string& name : TranslateRoot()) {
      if (name.front() == '.') names.push_back(name);
    }
    return names;
  };
  ASSERT_FALSE(hidden().empty()) << "the kill came after the unpacking";

  auto answers = Run(kListModels);
  EXPECT_EQ(answers["2"], std::vector<std::string>{R"("resolved":{"languages":["en"]}})"});
  EXPECT_TRUE(hidden().empty());
}

TEST_F(TolvaAppModelHostTest, OversizedDownloadsAndPackagesAreRefusedLeavingNothing) {
  using V = std::vector<std::string>;
  // 200 MB for a package whose "SZ" is 100, held until the download's
  // temporary file is open here too, so that its size can be read once the
  // app has removed it.
  tolva_testing::HttpTestResponse huge;
  huge.body = std::string(1 << 20, 'x');
  huge.repeat = 200;
  huge.hold = true;
  server_.Serve(PackagePath("de_en", 6), huge);
  WriteProfiles({{"de_en", Entry(6, "the package", 100)}});
  const fs::path tmp = home_ / "tmp";
  fs::create_directories(tmp);
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, tmp.c_str(), IN_CREATE), 0);
  int download = -1;
  std::atomic<bool> finished{false};
  std::thread opener([&] {
    alignas(inotify_event) char buffer[4096];
    while (download < 0 && !finished) {
      pollfd ready{watch, POLLIN, 0};
      if (poll(&ready, 1, 100) != 1) continue;
      const ssize_t n = read(watch, buffer, sizeof(buffer));
      for (ssize_t at = 0; at < n && download < 0;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && std::string(event->name).rfind("zqml_model__", 0) == 0) {
          download = open((tmp / event->name).c_str(), O_RDONLY | O_CLOEXEC);
        }
        at += sizeof(inotify_event) + event->len;
      }
    }
    server_.ReleaseHeld();
  });
  auto answers = Run(absl::StrCat(kTranslateDeEn, kDownloadDe));
  finished = true;
  opener.join();
  close(watch);
  EXPECT_EQ(answers["1"], V{R"("rejected":"Failed to download the model from the server: it is larger than the expected 100 bytes."})"});
  EXPECT_EQ(answers["3"], V{R"("rejected":"downloadModel failed."})"});
  ASSERT_GE(download, 0) << "the download's temporary file was not seen";
  struct stat written;
  ASSERT_EQ(fstat(download, &written), 0);
  close(download);
  // The announced length is refused before a byte is written.
  EXPECT_EQ(written.st_size, 0);
  EXPECT_EQ(written.st_nlink, 0u);
  EXPECT_TRUE(TranslateRoot().empty());
  EXPECT_TRUE(fs::is_empty(home_ / "tmp"));

  // About 300 KB that would unpack to 300 MB.
  const std::string bomb =
      *tolva_testing::ZipBytes({{"dict.de_en_25/zeros.bin", std::string(1 << 20, '\0'), 0, 300}});
  ASSERT_LT(bomb.size(), 400u << 10);
  server_.ServeBytes(PackagePath("de_en", 7), bomb);
  WriteProfiles({{"de_en", Entry(7, bomb)}});
  answers = Run(kTranslateDeEn);
  ASSERT_EQ(answers["1"].size(), 1u);
  EXPECT_EQ(answers["1"][0].rfind(R"("rejected":"The zip archive would unpack to )", 0), 0u)
      << answers["1"][0];
  EXPECT_TRUE(TranslateRoot().empty());
  EXPECT_TRUE(fs::is_empty(home_ / "tmp"));
}

// The bound on unpacking is no ratio to the archive: a valid package that
// compresses fifty to one installs.
TEST_F(TolvaAppModelHostTest, APackageThatCompressesFiftyToOneInstalls) {
  // Bytes that do not compress, and zeros that compress far.
  const std::string noise = tolva_testing::NoiseBytes(64 << 10, 1);
  // The demo package's own files around them: as many 64 KiB blocks of
  // zeros as make the whole unpack to fifty-five times the archive.
  auto package_with = [&](uint64_t blocks) {
    return DemoPackage({{"dict.de_en_25/noise.bin", noise},
                        {"dict.de_en_25/zeros.bin", std::string(64 << 10, '\0'), 0, blocks}});
  };
  const uint64_t blocks = 55 * package_with(1).size() / (64 << 10);
  const std::string package = package_with(blocks);
  ASSERT_GE(blocks * (64 << 10), 50 * package.size());
  server_.ServeBytes(PackagePath("de_en", 10), package);
  WriteProfiles({{"de_en", Entry(10, package)}});
  EXPECT_EQ(Run(kDownloadDe)["3"], std::vector<std::string>{R"("resolved":null})"}) << last_.errors;
  EXPECT_EQ(fs::file_size(TranslateRootPath() / "de_en___TOLVA_DEFAULT/dict.de_en_25/zeros.bin"),
            blocks * (64 << 10));
}

// Download files that no pending download names go at start-up.
TEST_F(TolvaAppModelHostTest, StartUpRemovesDownloadFilesNoDownloadNames) {
  fs::create_directories(home_ / "tmp");
  std::ofstream(home_ / "tmp/zqml_model____TOLVA_DEFAULT__translate:fr_en:_zip") << "partial";
  std::ofstream(home_ / "tmp/notes.txt") << "not a download";
  EXPECT_EQ(Run(kListModels)["2"], std::vector<std::string>{R"("resolved":{"languages":["en"]}})"});
  EXPECT_FALSE(fs::exists(home_ / "tmp/zqml_model____TOLVA_DEFAULT__translate:fr_en:_zip"));
  EXPECT_TRUE(fs::exists(home_ / "tmp/notes.txt"));
}

// A translation that comes while an update is being installed waits for that
// install instead of downloading the update again, and the app leaves no
// download file behind.
TEST_F(TolvaAppModelHostTest, ATranslationDuringAnInstallStartsNoSecondDownload) {
  using V = std::vector<std::string>;
  const std::string installed = DemoPackage();
  server_.ServeBytes(PackagePath("de_en", 3), installed);
  WriteProfiles({{"de_en", Entry(3, installed)}});
  ASSERT_EQ(Run(kDownloadDe)["3"], V{R"("resolved":null})"});

  // Many small files, so that unpacking the update lasts.
  tolva_testing::ZipEntries extra;
  for (int i = 0; i < 20000; ++i) {
    extra.push_back({absl::StrCat("dict.de_en_25/extra/d", i / 200, "/f", i), "x"});
  }
  const std::string update = DemoPackage(extra);
  tolva_testing::HttpTestResponse fast;
  fast.body = update;
  tolva_testing::HttpTestResponse slow;  // a second download would outlast the run
  slow.body = update;
  slow.chunk_size = 1024;
  slow.chunk_delay = absl::Seconds(1);
  server_.ServeSequence(PackagePath("de_en", 4), {fast, slow});
  WriteProfiles({{"de_en", Entry(4, update)}});
  auto answers = RunWith(kTranslateDeEn, environment_,
                         R"({"id": 7, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "de", "targetLanguage": "en"}}
)");
  EXPECT_EQ(answers["1"], V{kTranslated});
  EXPECT_EQ(answers["7"], V{kTranslated});
  EXPECT_EQ(server_.RequestsFor(PackagePath("de_en", 4)).size(), 1u);
  EXPECT_TRUE(fs::exists(TranslateRootPath() / "de_en___TOLVA_DEFAULT/dict.de_en_25/extra"));
  EXPECT_TRUE(fs::is_empty(home_ / "tmp"));
}

TEST_F(TolvaAppModelHostTest, AnEdgeHostAloneIsEnoughAndAMissingOneIsNamed) {
  using V = std::vector<std::string>;
  const std::string no_hosts =
      absl::StrCat("unset TOLVA_MODEL_EDGE_URL TOLVA_MODEL_ORIGIN_URL; ", resources_);
  const std::string edge_only =
      absl::StrCat(no_hosts, "TOLVA_MODEL_EDGE_URL='", server_.BaseUrl(), "' ");
  EXPECT_EQ(RunWith(kDownloadDe, edge_only)["3"], V{R"("resolved":null})"});
  EXPECT_EQ(TranslateRoot(), V{"de_en___TOLVA_DEFAULT"});

  // Without an origin host, the edge host's failing status is the answer.
  server_.ServeStatus(PackagePath("en_iw", 3), 503);
  server_.ClearRequests();
  EXPECT_EQ(RunWith(R"({"id": 4, "plugin": "Translation", "method": "downloadModel", "args": {"language": "he"}}
)", edge_only)["4"],
            V{R"("rejected":"downloadModel failed."})"});
  EXPECT_EQ(server_.Requests().size(), server_.RequestsFor(PackagePath("en_iw", 3)).size());
  EXPECT_FALSE(server_.Requests().empty());

  // Neither set: the answer stays fixed, the log says what is missing.
  server_.ClearRequests();
  EXPECT_EQ(RunWith(R"({"id": 4, "plugin": "Translation", "method": "downloadModel", "args": {"language": "he"}}
)", no_hosts)["4"],
            V{R"("rejected":"downloadModel failed."})"});
  EXPECT_NE(last_.errors.find("TOLVA_MODEL_EDGE_URL"), std::string::npos) << last_.errors;
  EXPECT_TRUE(server_.Requests().empty());
}

// A deletion that resolves is not undone by a translation that was already
// waiting for the package: the deletion cancels its download.
TEST_F(TolvaAppModelHostTest, ADeletionCancelsTheDownloadOfATranslationWaitingBeforeIt) {
  using V = std::vector<std::string>;
  tolva_testing::HttpTestResponse held;
  held.body = packages_["de_en"];
  held.hold = true;  // the package is not sent before the deletion has run
  server_.Serve(PackagePath("de_en", 3), held);
  auto answers = Run(absl::StrCat(kTranslateDeEn, R"({"id": 5, "plugin": "Translation", "method": "deleteDownloadedModel", "args": {"language": "de"}}
)"));
  EXPECT_EQ(answers["1"],
            V{R"("rejected":"Failed to download model because the request was canceled."})"});
  EXPECT_EQ(answers["5"], V{R"("resolved":null})"});
  server_.ReleaseHeld();
  EXPECT_TRUE(TranslateRoot().empty());
  EXPECT_EQ(Run(kListModels)["2"], V{R"("resolved":{"languages":["en"]}})"});
}

TEST_F(TolvaAppModelHostTest, LocalFileFailuresAreReportedAsSuchAndWithoutPaths) {
  // A package larger than the process may write.
  const std::string big =
      *tolva_testing::ZipBytes({{"dict.de_en_25/model.bin", std::string(8 << 20, 'x')}},
                               /*compress=*/false);
  server_.ServeBytes(PackagePath("de_en", 8), big);
  WriteProfiles({{"de_en", Entry(8, big)}});
  auto answers = RunWith(kTranslateDeEn, absl::StrCat("trap '' XFSZ; ulimit -f 4096; ", environment_));
  ASSERT_EQ(answers["1"].size(), 1u);
  // The language is named, not the download's temporary file.
  EXPECT_EQ(answers["1"][0],
            R"("rejected":"Failed to save the downloaded \"de\" package: File too large"})");

  // Bytes with the right digest that are no zip archive.
  const std::string not_zip = "not a zip archive";
  server_.ServeBytes(PackagePath("de_en", 9), not_zip);
  WriteProfiles({{"de_en", Entry(9, not_zip)}});
  answers = Run(kTranslateDeEn);
  EXPECT_EQ(answers["1"],
            std::vector<std::string>{R"("rejected":"Could not open \"de package\" as a zip archive."})"});
  EXPECT_TRUE(TranslateRoot().empty());
  fs::remove_all(TranslateRootPath());

  // A file where the translate root belongs: the package cannot be put in
  // place. The answer names the directory, the log its path.
  WriteProfiles({{"de_en", Entry(3, packages_["de_en"])}});
  fs::create_directories(TranslateRootPath().parent_path());
  std::ofstream(TranslateRootPath()) << "in the way";
  answers = Run(kTranslateDeEn);
  ASSERT_EQ(answers["1"].size(), 1u);
  EXPECT_EQ(answers["1"][0].rfind(R"("rejected":)", 0), 0u) << answers["1"][0];
  EXPECT_NE(answers["1"][0].find("com.ostrand.tolva.nl.translate"), std::string::npos)
      << answers["1"][0];
  EXPECT_EQ(answers["1"][0].find(home_.string()), std::string::npos) << answers["1"][0];
  EXPECT_NE(last_.errors.find(TranslateRootPath().string()), std::string::npos);
}

// The generated demo packages as the shipped profile table describes them:
// the app, with its own resource bundle, downloads them from a local host
// and translates with them.
class TolvaAppDemoPackageTest : public ::testing::Test {
 protected:
  static constexpr const char* kPairs[] = {"de_en", "en_es", "en_fr", "en_ru",
                                           "en_ja", "en_ko", "en_zh"};

  void SetUp() override {
    const fs::path profiles = fs::path(TOLVA_SOURCE_DIR) /
                              "sdk/resources/TolvaTranslate_resource.bundle/profiles_r29.json";
    const nlohmann::json table = nlohmann::json::parse(ReadFileBytes(profiles), nullptr, false);
    ASSERT_TRUE(tolva_testing::WriteDemoPackage((TestDirectory() / "zip").string()).ok());
    for (const char* pair : kPairs) {
      entries_[pair] = table["PKG_HIGH"][pair];
      ASSERT_TRUE(entries_[pair].is_object()) << profiles << " " << pair;
      zips_[pair] = ReadFileBytes(TestDirectory() / "zip" / absl::StrCat(pair, ".zip"));
      ASSERT_FALSE(zips_[pair].empty()) << pair;
    }
  }
  void TearDown() override { fs::remove_all(TestDirectory()); }

  // Serves every package where its profile entry says and returns the app's
  // settings for that host.
  std::string ServeThePackage(tolva_testing::HttpTestServer& server) {
    EXPECT_TRUE(server.Start().ok());
    for (const char* pair : kPairs) {
      server.ServeBytes(absl::StrCat("/edgedl/translate/offline/v5/high/r",
                                     entries_[pair].value("RV", 0), "/", pair, ".zip"),
                        zips_[pair]);
    }
    return absl::StrCat("TOLVA_RESOURCE_DIR='",
                        (fs::path(TOLVA_SOURCE_DIR) / "sdk/resources").string(),
                        "' TOLVA_MODEL_EDGE_URL='", server.BaseUrl(), "' TOLVA_MODEL_ORIGIN_URL='",
                        server.BaseUrl(), "' ");
  }

  std::map<std::string, nlohmann::json> entries_;
  std::map<std::string, std::string> zips_;
};

TEST_F(TolvaAppDemoPackageTest, ProfileEntryDescribesTheGeneratedPackage) {
  for (const char* pair : kPairs) {
    EXPECT_EQ(entries_[pair].value("HASH", ""), platform::crypto::Sha256Hex(zips_[pair])) << pair;
    EXPECT_EQ(entries_[pair].value("SZ", size_t{0}), zips_[pair].size()) << pair;
    EXPECT_GE(entries_[pair].value("RV", 0), 1) << pair;
  }
}

// The Japanese package, served under the name the SDK asks for, and its
// neural model.
TEST_F(TolvaAppDemoPackageTest, DownloadsAndTranslatesJapanese) {
  tolva_testing::HttpTestServer server;
  const std::string environment = ServeThePackage(server);
  AppRun run = RunAppIn(TestDirectory() / "home", R"({"id": 1, "plugin": "Translation", "method": "downloadModel", "args": {"language": "ja"}}
{"id": 2, "plugin": "Translation", "method": "translate", "args": {"text": "東京 日本", "sourceLanguage": "ja", "targetLanguage": "en"}}
)", environment);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  auto answers = AnswersById(run);
  using V = std::vector<std::string>;
  EXPECT_EQ(answers["1"], V{R"("resolved":null})"}) << run.errors;
  EXPECT_EQ(answers["2"], V{R"("resolved":{"text":"Tokyo Japan"}})"}) << run.errors;
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].path,
            absl::StrCat("/edgedl/translate/offline/v5/high/r", entries_["en_ja"].value("RV", 0),
                         "/en_ja.zip"));
}

TEST_F(TolvaAppDemoPackageTest, DownloadsAndTranslatesEnglishToSpanishPhraseByPhrase) {
  tolva_testing::HttpTestServer server;
  const std::string environment = ServeThePackage(server);
  AppRun run = RunAppIn(TestDirectory() / "home", R"({"id": 1, "plugin": "Translation", "method": "downloadModel", "args": {"language": "es"}}
{"id": 2, "plugin": "Translation", "method": "translate", "args": {"text": "The house is small.", "sourceLanguage": "en", "targetLanguage": "es"}}
{"id": 3, "plugin": "Translation", "method": "translate", "args": {"text": "The red house.", "sourceLanguage": "en", "targetLanguage": "es"}}
{"id": 4, "plugin": "Translation", "method": "translate", "args": {"text": "The house is xyzzy.", "sourceLanguage": "en", "targetLanguage": "es"}}
{"id": 5, "plugin": "Translation", "method": "translate", "args": {"text": "\ufeffThe red house.", "sourceLanguage": "en", "targetLanguage": "es"}}
)", environment);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  auto answers = AnswersById(run);
  using V = std::vector<std::string>;
  EXPECT_EQ(answers["1"], V{R"("resolved":null})"}) << run.errors;
  // The language model orders "red house" as "casa roja"; a word the
  // lexicon lacks passes through.
  EXPECT_EQ(answers["2"], V{"\"resolved\":{\"text\":\"La casa es peque\xC3\xB1" "a.\"}}"})
      << run.errors;
  EXPECT_EQ(answers["3"], V{R"("resolved":{"text":"La casa roja."}})"}) << run.errors;
  EXPECT_EQ(answers["4"], V{R"("resolved":{"text":"La casa es xyzzy."}})"}) << run.errors;
  // A byte-order mark before the text is no part of it.
  EXPECT_EQ(answers["5"], V{R"("resolved":{"text":"La casa roja."}})"}) << run.errors;
}

TEST_F(TolvaAppDemoPackageTest, DownloadsAndTranslatesGerman) {
  tolva_testing::HttpTestServer server;
  const std::string environment = ServeThePackage(server);
  AppRun run = RunAppIn(TestDirectory() / "home", R"({"id": 1, "plugin": "Translation", "method": "downloadModel", "args": {"language": "de"}}
{"id": 2, "plugin": "Translation", "method": "translate", "args": {"text": "Das Haus ist klein.", "sourceLanguage": "de", "targetLanguage": "en"}}
{"id": 3, "plugin": "Translation", "method": "translate", "args": {"text": "Hallo", "sourceLanguage": "de", "targetLanguage": "en"}}
{"id": 4, "plugin": "Translation", "method": "translate", "args": {"text": "Guten Morgen", "sourceLanguage": "de", "targetLanguage": "en"}}
{"id": 5, "plugin": "Translation", "method": "translate", "args": {"text": "\ufeffHallo", "sourceLanguage": "de", "targetLanguage": "en"}}
{"id": 6, "plugin": "Translation", "method": "translate", "args": {"text": "Qwzx", "sourceLanguage": "de", "targetLanguage": "en"}}
)", environment);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  auto answers = AnswersById(run);
  using V = std::vector<std::string>;
  EXPECT_EQ(answers["1"], V{R"("resolved":null})"}) << run.errors;
  EXPECT_EQ(answers["2"], V{R"("resolved":{"text":"The house is small."}})"}) << run.errors;
  EXPECT_EQ(answers["3"], V{R"("resolved":{"text":"Hello"}})"});
  EXPECT_EQ(answers["4"], V{R"("resolved":{"text":"Good morning"}})"});
  EXPECT_EQ(answers["5"], V{R"("resolved":{"text":"Hello"}})"});
  // Words the model does not know pass through, never as an empty text.
  EXPECT_EQ(answers["6"], V{R"("resolved":{"text":"Qwzx"}})"});
}

// The fr->en package runs on the embedded pipeline model; it has no
// English-to-French direction.
TEST_F(TolvaAppDemoPackageTest, DownloadsAndTranslatesFrenchWithTheEmbeddedModel) {
  tolva_testing::HttpTestServer server;
  const std::string environment = ServeThePackage(server);
  AppRun run = RunAppIn(TestDirectory() / "home", R"({"id": 1, "plugin": "Translation", "method": "downloadModel", "args": {"language": "fr"}}
{"id": 2, "plugin": "Translation", "method": "translate", "args": {"text": "La maison est petite.", "sourceLanguage": "fr", "targetLanguage": "en"}}
{"id": 3, "plugin": "Translation", "method": "translate", "args": {"text": "Bonjour", "sourceLanguage": "fr", "targetLanguage": "en"}}
{"id": 4, "plugin": "Translation", "method": "translate", "args": {"text": "Le chat dort.", "sourceLanguage": "fr", "targetLanguage": "en"}}
{"id": 5, "plugin": "Translation", "method": "translate", "args": {"text": "The house is small.", "sourceLanguage": "en", "targetLanguage": "fr"}}
{"id": 6, "plugin": "Translation", "method": "translate", "args": {"text": "\ufeffBonjour", "sourceLanguage": "fr", "targetLanguage": "en"}}
)", environment);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  auto answers = AnswersById(run);
  using V = std::vector<std::string>;
  EXPECT_EQ(answers["1"], V{R"("resolved":null})"}) << run.errors;
  EXPECT_EQ(answers["2"], V{R"("resolved":{"text":"The house is small."}})"}) << run.errors;
  EXPECT_EQ(answers["3"], V{R"("resolved":{"text":"Hello"}})"});
  EXPECT_EQ(answers["4"], V{R"("resolved":{"text":"The cat sleeps."}})"});
  ASSERT_EQ(answers["5"].size(), 1u);
  EXPECT_TRUE(absl::StartsWith(answers["5"][0], "\"rejected\"")) << answers["5"][0];
  // A byte-order mark before the text is no part of it.
  EXPECT_EQ(answers["6"], V{R"("resolved":{"text":"Hello"}})"});
}

// A long text (pasted, or shared by another app) is translated whole within
// 64 MiB plus 32 bytes a byte of text over the idle app: a run-on text
// without sentence marks, a word longer than a sentence may be, a sentence
// of 100,000 words in brackets and a text of a million short lines, and the
// calls after it are answered. A text of five million short lines answers
// within 1 GiB of address space.
TEST_F(TolvaAppDemoPackageTest, ALongTextTranslatesWholeInBoundedMemory) {
  tolva_testing::HttpTestServer server;
  const std::string environment = ServeThePackage(server);
  const fs::path home = TestDirectory() / "home";
  const auto translate = [](int id, const std::string& text) {
    nlohmann::json call = {{"id", id},
                           {"plugin", "Translation"},
                           {"method", "translate"},
                           {"args", {{"text", text}, {"sourceLanguage", "de"}, {"targetLanguage", "en"}}}};
    return call.dump() + "\n";
  };
  const std::string sentence = "Das Haus ist klein und die Katze ist groß";
  AppRun idle = RunAppIn(home, absl::StrCat(R"({"id": 1, "plugin": "Translation", "method": "downloadModel", "args": {"language": "de"}})"
                                            "\n",
                                            translate(2, sentence), translate(3, "a")),
                         environment);
  ASSERT_EQ(idle.exit_code, 0) << idle.errors;
  std::map<std::string, std::vector<std::string>> answers = AnswersById(idle);
  ASSERT_EQ(answers["2"].size(), 1u) << idle.errors;
  const nlohmann::json one = nlohmann::json::parse(answers["2"][0].insert(0, "{"));
  const std::string translated = one["resolved"]["text"];
  ASSERT_EQ(translated, "The house is small and the cat is big");
  ASSERT_EQ(answers["3"].size(), 1u) << idle.errors;
  const std::string line_translated =
      nlohmann::json::parse(answers["3"][0].insert(0, "{"))["resolved"]["text"];
  ASSERT_FALSE(line_translated.empty());
  idle = RunAppIn(home, translate(1, sentence), environment);
  ASSERT_GT(idle.peak_bytes, 0);

  // A MiB of one sentence repeated, no mark ending it.
  std::vector<std::string> repeated(size_t{1 << 20} / (sentence.size() + 1), sentence);
  const std::string run_on = absl::StrJoin(repeated, " ");
  std::vector<std::string> expected(repeated.size(), translated);
  // A word of 20,000 letters between known words.
  const std::string long_word = absl::StrCat("Das Haus ", std::string(20000, 'q'), " ist klein.");
  // One letter with 5,000 accents: a grapheme cluster longer than a piece.
  std::string accents;
  for (int i = 0; i < 5000; ++i) accents += "\u0301";
  const std::string long_cluster = absl::StrCat("Das Haus a", accents, " ist klein.");
  // 100,000 known words in brackets: a sentence of as many units.
  std::vector<std::string> bracketed(100000, "(Haus)");
  // In a child held to a minute of processor time (ten under the address
  // sanitizer, many times slower) and (but under the sanitizer, whose shadow
  // alone is larger) 4 GiB of address space, so that a text that runs away
  // fails its run rather than take the machine; the bound that counts is the
  // peak below.
#if defined(__SANITIZE_ADDRESS__)
  const std::string bounds = "ulimit -t 600; ";
#else
  const std::string bounds = "ulimit -t 60; ulimit -v 4194304; ";
#endif
  AppRun run = RunAppIn(home, translate(3, run_on), bounds + environment,
                        translate(4, long_word) + translate(5, "Das Haus ist klein.") +
                            translate(6, long_cluster) +
                            translate(7, absl::StrJoin(bracketed, " ")));
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  answers = AnswersById(run);
  const auto text_of = [&answers](const std::string& id) -> std::string {
    if (answers[id].size() != 1) return "(no single answer)";
    nlohmann::json answer = nlohmann::json::parse("{" + answers[id][0], nullptr, false);
    return answer.contains("resolved") ? answer["resolved"].value("text", "") : answers[id][0];
  };
  EXPECT_TRUE(text_of("3") == absl::StrJoin(expected, " "))
      << "every word of the long text translated, none lost at a cut";
  EXPECT_TRUE(text_of("4") == absl::StrCat("The house ", std::string(20000, 'q'), " is small."))
      << "a word of 20,000 letters comes back whole";
  EXPECT_EQ(text_of("5"), "The house is small.");
  // Composed as every text is: the first accent joins the letter.
  EXPECT_TRUE(text_of("6") ==
              absl::StrCat("The house \u00E1", accents.substr(2), " is small."))
      << "a letter with 5,000 accents comes back whole";
  EXPECT_TRUE(text_of("7") ==
              absl::StrJoin(std::vector<std::string>(bracketed.size(), "(house)"), " "))
      << "every word in brackets translated, however long the sentence";
#if !defined(__SANITIZE_ADDRESS__)  // its shadow and quarantine are no part of the app's work
  const int64_t bound = idle.peak_bytes + (int64_t{64} << 20) + 32 * int64_t(run_on.size());
  EXPECT_LT(run.peak_bytes, bound) << "idle " << (idle.peak_bytes >> 20) << " MiB";
#endif
  RecordProperty("long text", absl::StrCat(run_on.size(), " bytes: ", run.cpu_seconds,
                                           " s processor, ", run.peak_bytes >> 20,
                                           " MiB (idle ", idle.peak_bytes >> 20, " MiB)"));

  // Short lines: each is a sentence of its own, and the answer keeps every
  // line and break.
  const auto lines_of = [](size_t count, const std::string& line) {
    std::string text;
    text.reserve(count * (line.size() + 1));
    for (size_t i = 0; i < count; ++i) absl::StrAppend(&text, line, "\n");
    return text;
  };
  // Each line is a run of the model: ten minutes of processor time, and
  // under the address sanitizer, many times slower and whose memory is not
  // measured, a tenth as many lines.
#if defined(__SANITIZE_ADDRESS__)
  const size_t line_count = 100'000;
  const std::string lines_bounds = "ulimit -t 600; ";
#else
  const size_t line_count = 1'000'000;
  const std::string lines_bounds = "ulimit -t 600; ulimit -v 4194304; ";
#endif
  const std::string lines = lines_of(line_count, "a");
  const std::string expected_lines = lines_of(line_count, line_translated);
  AppRun short_lines = RunAppIn(home, translate(7, lines), lines_bounds + environment);
  ASSERT_EQ(short_lines.exit_code, 0) << short_lines.errors;
  answers = AnswersById(short_lines);
  EXPECT_TRUE(text_of("7") == expected_lines) << "every line comes back, translated";
#if !defined(__SANITIZE_ADDRESS__)
  const int64_t lines_bound = idle.peak_bytes + (int64_t{64} << 20) + 32 * int64_t(lines.size());
  EXPECT_LT(short_lines.peak_bytes, lines_bound) << "idle " << (idle.peak_bytes >> 20) << " MiB";
#endif
  RecordProperty("short lines", absl::StrCat(lines.size(), " bytes: ", short_lines.cpu_seconds,
                                             " s processor, ", short_lines.peak_bytes >> 20,
                                             " MiB"));
#if !defined(__SANITIZE_ADDRESS__)
  // Five million in 1 GiB of address space.
  const std::string many_lines = lines_of(5'000'000, "a");
  AppRun many = RunAppIn(home, translate(8, many_lines),
                         "ulimit -t 600; ulimit -v 1048576; " + environment);
  ASSERT_EQ(many.exit_code, 0) << many.errors;
  answers = AnswersById(many);
  EXPECT_TRUE(text_of("8") == lines_of(5'000'000, line_translated))
      << "every line of 10 MB comes back, translated";
  RecordProperty("many short lines",
                 absl::StrCat(many_lines.size(), " bytes: ", many.cpu_seconds, " s processor, ",
                              many.peak_bytes >> 20, " MiB"));
#endif
}

TEST_F(TolvaAppDemoPackageTest, ASecondTranslateOfAPairReadsNoPackageFile) {
  tolva_testing::HttpTestServer server;
  const std::string environment = ServeThePackage(server);
  const fs::path home = TestDirectory() / "home";
  const fs::path package =
      home / "application-support/com.ostrand.tolva.nl.translate/de_en___TOLVA_DEFAULT";
  constexpr char kDownload[] =
      R"({"id": 1, "plugin": "Translation", "method": "downloadModel", "args": {"language": "de"}})";
  constexpr char kDelete[] =
      R"({"id": 1, "plugin": "Translation", "method": "deleteDownloadedModel", "args": {"language": "de"}})";
  const auto translate = [](const char* text) {
    return absl::StrCat(R"({"id": 1, "plugin": "Translation", "method": "translate", "args": {"text": ")",
                        text, R"(", "sourceLanguage": "de", "targetLanguage": "en"}})");
  };
  constexpr char kDone[] = R"({"id":1,"resolved":null})";
  constexpr char kHouse[] = R"({"id":1,"resolved":{"text":"The house is small."}})";

  AppSession app(home, environment);
  ASSERT_EQ(app.Call(kDownload), kDone);
  OpenWatch opens;
  ASSERT_TRUE(opens.Watch(package));
  EXPECT_EQ(app.Call(translate("Das Haus ist klein.")), kHouse);
  EXPECT_GT(opens.TakeOpens(), 0) << "the first translate loads the package";
  EXPECT_EQ(app.Call(translate("Hallo")), R"({"id":1,"resolved":{"text":"Hello"}})");
  EXPECT_EQ(app.Call(translate("Guten Morgen")), R"({"id":1,"resolved":{"text":"Good morning"}})");
  EXPECT_EQ(opens.TakeOpens(), 0) << "a later translate of the pair read the package again";

  // A deleted package's translator is let go: the package downloaded
  // again is loaded again.
  ASSERT_EQ(app.Call(kDelete), kDone);
  EXPECT_FALSE(fs::exists(package));
  ASSERT_EQ(app.Call(kDownload), kDone);
  OpenWatch reinstalled;
  ASSERT_TRUE(reinstalled.Watch(package));
  EXPECT_EQ(app.Call(translate("Das Haus ist klein.")), kHouse);
  EXPECT_GT(reinstalled.TakeOpens(), 0);
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(app.Finish(), 0);
}

// Whether the process has `library` (a file name prefix) mapped.
bool MapsLibrary(pid_t pid, const std::string& library) {
  std::ifstream maps(absl::StrCat("/proc/", pid, "/maps"));
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.rfind('/');
    if (slash != std::string::npos && absl::StartsWith(line.substr(slash + 1), library)) {
      return true;
    }
  }
  return false;
}

TEST_F(TolvaAppDemoPackageTest, TranslatingWithAnInstalledPackageNeverLoadsTheHttpLibrary) {
  tolva_testing::HttpTestServer server;
  const std::string environment = ServeThePackage(server);
  const fs::path home = TestDirectory() / "home";
  constexpr char kDownload[] =
      R"({"id": 1, "plugin": "Translation", "method": "downloadModel", "args": {"language": "de"}})";
  constexpr char kTranslate[] =
      R"({"id": 1, "plugin": "Translation", "method": "translate", "args": {"text": "Das Haus ist klein.", "sourceLanguage": "de", "targetLanguage": "en"}})";
  {
    AppSession installer(home, environment);
    ASSERT_EQ(installer.Call(kDownload), R"({"id":1,"resolved":null})");
    EXPECT_TRUE(MapsLibrary(installer.pid(), "libcurl.so")) << "the check below would prove nothing";
    EXPECT_EQ(installer.Finish(), 0);
  }
  AppSession app(home, environment);
  EXPECT_EQ(app.Call(kTranslate), R"({"id":1,"resolved":{"text":"The house is small."}})");
  EXPECT_FALSE(MapsLibrary(app.pid(), "libcurl.so"));
  EXPECT_EQ(app.Finish(), 0);
}

// ---- Sequences the engines copy ----

// `text` with each of `parts` taken out once, its spaces collapsed and none
// left before a final mark.
std::string WithoutParts(std::string text, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    const size_t at = text.find(part);
    if (at != std::string::npos) text.erase(at, part.size());
  }
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return absl::StrReplaceAll(out, {{" .", "."}, {" ,", ","}, {" ?", "?"}, {" !", "!"}});
}

// What no engine translates -- words of joining scripts with the joiners
// that shape them, emoji with a skin tone or joined into one, keycaps and
// emoji-style selectors -- comes out of every direction the demo packages
// serve byte for byte, and the sentence's other words are still translated.
// At the sentence's end the answer less the sequence is the answer to the
// sentence without it; between its words (where a language model may pick
// another form of a word it no longer sees beside its noun) it has as many
// words as that answer and is not the sentence itself. A zero-width space
// for a space parts the words beside it as the space does.
TEST_F(TolvaAppDemoPackageTest, CopiedSequencesComeOutWholeOnEveryDirection) {
  const struct {
    const char* source;
    const char* target;
    const char* before;  // the words before the sequence and after it
    const char* after;
  } directions[] = {
      {"de", "en", "Das Haus", "ist klein."}, {"en", "de", "The house", "is small."},
      {"en", "es", "The house", "is small."}, {"fr", "en", "La maison", "est petite."},
      {"ru", "en", "\u0449\u0443\u043A\u0430", "\u0438 \u044E\u0440\u0438\u0439"},
      {"en", "ru", "pike", "and Yuri"},
      {"ja", "en", "\u6771\u4EAC", "\u65E5\u672C"},     {"en", "ja", "Tokyo", "Japan"},
      {"ko", "en", "\uD55C\uAD6D", "\uC11C\uC6B8"},     {"en", "ko", "Korea", "Seoul"},
      {"zh", "en", "\u4EBA", "\u597D"},                 {"en", "zh", "person", "good"},
  };
  const std::vector<std::vector<std::string>> sequences = {
      {"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"},            // Persian, a non-joiner
      {"\u0DC1\u0DCA\u200D\u0DBB\u0DD3"},                              // Sinhala, a joiner
      {"\U0001F9D1\U0001F3FD\u200D\U0001F4BB"},                        // skin tone and joiner
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"},  // a family
      {"#\uFE0F\u20E3"},                                               // a keycap
      {"\u00A9\uFE0F"},                                                // emoji style
      {"#\uFE0F\u20E3", "1\uFE0F\u20E3", "*\uFE0F\u20E3"},             // keycaps in a row
  };
  std::string calls;
  int id = 0;
  for (const char* language : {"de", "es", "fr", "ru", "ja", "ko", "zh"}) {
    calls += nlohmann::json({{"id", ++id},
                             {"plugin", "Translation"},
                             {"method", "downloadModel"},
                             {"args", {{"language", language}}}})
                 .dump() +
             "\n";
  }
  const int downloads = id;
  // Per direction: the sentence, then the sentence with each sequence
  // between its words, then the sentence with its first space a zero-width
  // one.
  struct Call {
    std::string text;
    std::vector<std::string> sequence;  // empty for the plain sentence
    bool between = false;               // the sequence stands between words
  };
  std::vector<std::vector<Call>> rows;
  for (const auto& d : directions) {
    std::vector<Call>& row = rows.emplace_back();
    const std::string plain = absl::StrCat(d.before, " ", d.after);
    row.push_back({plain, {}});
    for (const std::vector<std::string>& sequence : sequences) {
      const std::string joined = absl::StrJoin(sequence, " ");
      row.push_back({absl::StrCat(d.before, " ", joined, " ", d.after), sequence, true});
      std::string at_end = plain;
      at_end.insert(absl::EndsWith(plain, ".") ? plain.size() - 1 : plain.size(), " " + joined);
      row.push_back({at_end, sequence});
    }
    std::string spaced = plain;
    spaced.replace(spaced.find(' '), 1, "\u200B");
    row.push_back({spaced, {}});
    for (const Call& call : row) {
      calls += nlohmann::json({{"id", ++id},
                               {"plugin", "Translation"},
                               {"method", "translate"},
                               {"args",
                                {{"text", call.text},
                                 {"sourceLanguage", d.source},
                                 {"targetLanguage", d.target}}}})
                   .dump() +
               "\n";
    }
  }
  tolva_testing::HttpTestServer server;
  const std::string environment = ServeThePackage(server);
  AppRun run = RunAppIn(TestDirectory() / "home", calls, environment);
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  std::map<int, std::string> answers;
  for (const std::string& line : run.lines) {
    const nlohmann::json answer = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(answer.is_object() && answer["id"].is_number()) << line;
    const nlohmann::json& resolved = answer.contains("resolved") ? answer["resolved"] : answer;
    const bool translated = resolved.is_object() && resolved.contains("text") &&
                            resolved["text"].is_string();
    answers[answer["id"].get<int>()] = translated ? resolved["text"].get<std::string>() : line;
  }
  id = downloads;
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(absl::StrCat(directions[r].source, "->", directions[r].target));
    const std::string plain = answers[++id];
    ASSERT_NE(plain, rows[r][0].text) << "the sentence must translate for the rows to judge";
    for (size_t k = 1; k < rows[r].size(); ++k) {
      const Call& call = rows[r][k];
      const std::string& answer = answers[++id];
      SCOPED_TRACE(absl::StrCat(call.text, " -> ", answer));
      for (const std::string& part : call.sequence) {
        EXPECT_TRUE(absl::StrContains(answer, part)) << "not whole: " << part;
      }
      const std::string rest = WithoutParts(answer, call.sequence);
      if (!call.between) {
        EXPECT_EQ(rest, WithoutParts(plain, {}));
        continue;
      }
      EXPECT_NE(rest, WithoutParts(call.text, call.sequence)) << "untranslated";
      EXPECT_EQ(std::count(rest.begin(), rest.end(), ' '),
                std::count(plain.begin(), plain.end(), ' '))
          << "words missing";
    }
  }
}

}  // namespace
