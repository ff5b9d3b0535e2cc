/*
 * Runs the spm_* tools as child processes for tests and benchmarks, and trains small models with
 * them. CachedSpmModelForTest looks a model up by its flags and otherwise passes SpmTestCorpus to
 * TrainSpmModelForTest, which writes the corpus to a file and starts spm_train through
 * RunSpmToolForTest. The cache and the tool runner each have a mutex; the cache's is taken first
 * and held while the tool runs. Files live in directories from SpmTestDir, which are removed at
 * process exit.
 */
#include "compat/sentencepiece/spm_tools_for_test.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"

// POSIX leaves this declaration to the program. Passing it on gives the child the same
// environment.
extern char** environ;

namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

// Directories made by SpmTestDir, removed when the process exits.
std::vector<std::string>& SpmTestDirs() {
  // Allocated and never freed, so the list still exists when the exit handler reads it.
  static auto* dirs = new std::vector<std::string>;
  return *dirs;
}

void RemoveSpmTestDirs() {
  for (const std::string& dir : SpmTestDirs()) {
    std::error_code ec;
    // The error_code form does not report failures by throwing, so one directory that cannot be
    // removed does not keep the others from being tried.
    std::filesystem::remove_all(dir, ec);
  }
}

}  // namespace

std::string SpmTestDir() {
  static std::once_flag once;
  // One handler clears the whole list, so it is registered once however many directories are made.
  std::call_once(once, [] { std::atexit(RemoveSpmTestDirs); });
  const char* tmp = getenv("TMPDIR");
  std::string pattern = absl::StrCat(
      tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", "/spm_test_XXXXXX");
  // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards. Failure
  // is reported as an empty string.
  if (mkdtemp(pattern.data()) == nullptr) return "";
  SpmTestDirs().push_back(pattern);
  return pattern;
}

absl::StatusOr<std::string> RunSpmToolForTest(
    const std::vector<std::string>& argv, absl::string_view input) {
  static std::mutex mu;  // one scratch directory for every run
  static std::string scratch;
  // Held until the output has been read back, because every run uses the same three files. Tool
  // runs therefore go one at a time.
  std::lock_guard<std::mutex> lock(mu);
  if (scratch.empty()) scratch = SpmTestDir();
  const std::string in_path = scratch + "/stdin";
  const std::string out_path = scratch + "/stdout";
  const std::string err_path = scratch + "/stderr";
  {
    // The block closes the stream and so flushes it before the child opens the file.
    std::ofstream in(in_path, std::ios::binary | std::ios::trunc);
    in.write(input.data(), static_cast<std::streamsize>(input.size()));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Files rather than pipes: the child cannot block on a full pipe while this process waits for
  // it. O_TRUNC below clears what the last run wrote.
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  // The argument array must end in a null pointer. The others point into argv's strings, which
  // outlive the call.
  args.push_back(nullptr);
  pid_t pid;
  const int rc =
      posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  const std::string command = absl::StrJoin(argv, " ");
  // posix_spawnp returns the error number itself rather than setting errno.
  if (rc != 0) {
    return absl::NotFoundError(absl::StrCat(
        "cannot run ", argv[0],
        " (install it with tools/install-deps): ", std::strerror(rc)));
  }
  int wstatus = 0;
  // A signal can interrupt the wait, which is then repeated.
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return absl::InternalError("waitpid failed");
  }
  // Death by a signal counts as failure too, not only a nonzero exit code.
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
    return absl::InternalError(
        absl::StrCat(command, " failed: ", ReadWholeFile(err_path)));
  }
  return ReadWholeFile(out_path);
}

absl::StatusOr<std::string> TrainSpmModelForTest(
    const std::string& dir, const std::string& prefix, absl::string_view corpus,
    const std::vector<std::string>& flags) {
  const std::string corpus_path = absl::StrCat(dir, "/", prefix, ".txt");
  {
    std::ofstream out(corpus_path, std::ios::binary | std::ios::trunc);
    out.write(corpus.data(), static_cast<std::streamsize>(corpus.size()));
  }
  std::vector<std::string> argv = {
      "spm_train",
      "--input=" + corpus_path,
      absl::StrCat("--model_prefix=", dir, "/", prefix),
      "--num_threads=1",
      "--minloglevel=2",
      "--random_seed=1"};
  argv.insert(argv.end(), flags.begin(), flags.end());
  absl::StatusOr<std::string> out = RunSpmToolForTest(argv, "");
  if (!out.ok()) return out.status();
  return absl::StrCat(dir, "/", prefix, ".model");
}

std::string CachedSpmModelForTest(const std::vector<std::string>& flags,
                                  std::string* error) {
  static std::mutex mu;
  static auto* models = new std::map<std::vector<std::string>, std::string>;
  std::lock_guard<std::mutex> lock(mu);
  // The order of flags is part of the key, so the same flags in another order train a second
  // model.
  auto it = models->find(flags);
  if (it != models->end()) return it->second;
  static std::string dir = SpmTestDir();
  // Entries are not removed, so the map's size gives each stored model its own file prefix: m0, m1
  // and so on.
  absl::StatusOr<std::string> path = TrainSpmModelForTest(
      dir, absl::StrCat("m", models->size()), SpmTestCorpus(), flags);
  if (!path.ok()) {
    *error = path.status().ToString();
    // A failure is not stored, so the next call with these flags trains again.
    return "";
  }
  models->emplace(flags, *path);
  return *path;
}

std::string SpmTestCorpus() {
  static const char* const kWords[] = {
      "the",     "quick",    "brown",      "fox",         "jumps",
      "over",    "lazy",     "dog",        "translation", "translate",
      "model",   "models",   "offline",    "language",    "languages",
      "package", "download", "downloaded", "hello",       "world",
      "piece",   "pieces",   "sentence",   "token",       "tokens",
      "merge",   "merged",   "score",      "scores",      "unigram",
      "running", "runner",   "played",     "player",      "café",
      "naïve",   "résumé",   "über",       "straße",      "façade",
      "crème",   "brûlée",   "señor",      "año",         "niño",
      "élève",   "être",     "garçon",     "Ångström",    "smörgås",
      "λόγος",   "γλώσσα",   "μετάφραση",  "東京",        "日本語",
      "中文",    "翻译",     "模型",       "语言",        "下载",
      "한국어",  "사랑",     "번역",       "모델",        "ＡＢＣ",
      "１２３",  "ｶﾀｶﾅ",     "2024",       "42",          "3.14",
      "e-mail",  "don't",    "(note)",     "\"quoted\""};
  // The standard fixes the output of mt19937, and the plain remainders below add no
  // library-dependent step, so the corpus is the same on every run.
  std::mt19937 rng(20240611);
  std::string corpus;
  for (int line = 0; line < 800; ++line) {
    // From 3 to 12 words a line.
    const int n = 3 + static_cast<int>(rng() % 10);
    for (int w = 0; w < n; ++w) {
      if (w > 0) corpus.push_back(' ');
      corpus += kWords[rng() % std::size(kWords)];
    }
    corpus.push_back('\n');
  }
  return corpus;
}
