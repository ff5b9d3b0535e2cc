/*
 * Checks that GetExecutablePath yields the fully resolved path of the running program. The first
 * test compares it with /proc/self/exe inside this process; the second copies the probe program
 * below a long path, starts it through a symbolic link and reads the URI it prints. RunProbe
 * reports its own failures as plain text, which the second test shows when that text does not
 * parse as a file URI.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "mobstore/file/backends/file_uri.h"
#include "mobstore/file/file_storage.h"
#include "testing/fixtures/scratch_dir.h"

extern char** environ;

namespace mobstore {
namespace {

namespace fs = std::filesystem;

// Runs `program` without arguments; its standard output, or "exit N".
std::string RunProbe(const std::string& program) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "no pipe";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its write end before reading: while it is open, read() never reports
  // the end and the loop hangs. With it closed, a failed spawn simply reads nothing.
  close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof(buffer))) > 0) out.append(buffer, n);
  close(pipe_fds[0]);
  if (spawned != 0) return "spawn failed";
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(status);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(ExecutablePathTest, IsTheResolvedPathOfTheRunningProgram) {
  const std::string expected = fs::canonical("/proc/self/exe").string();
  const search_common::ostrand_uri::Uri uri = FileStorage::Create()->GetExecutablePath();
  EXPECT_EQ(uri.scheme(), "file");
  EXPECT_EQ(*backends::FileUriAdapter::ToPosixPath(uri), expected);
}

// Paths longer than 1024 bytes are ordinary on Linux (PATH_MAX is 4096).
TEST(ExecutablePathTest, ResolvesAProgramBelowALongPath) {
  tolva_testing::ScratchDir dir;
  fs::path deep = dir.path();
  // Eight components of 200 bytes plus a slash each add 8 * 201 = 1608 bytes, enough for the
  // length check below.
  for (int i = 0; i < 8; ++i) deep /= std::string(200, static_cast<char>('a' + i));
  fs::create_directories(deep);
  // A link in the path is resolved away.
  fs::create_directory_symlink(deep, dir.path() / "short");
  const fs::path copy = deep / "probe";
  fs::copy_file(MOBSTORE_EXECUTABLE_PATH_PROBE, copy);
  ASSERT_GT(copy.string().size(), 1600u);

  // Started through the link, so the printed path matches only if the link was resolved.
  const std::string printed = RunProbe((dir.path() / "short" / "probe").string());
  absl::StatusOr<std::string> path = backends::FileUriAdapter::ToPosixPath(printed);
  ASSERT_TRUE(path.ok()) << printed;
  EXPECT_EQ(*path, fs::canonical(copy).string());
}

}  // namespace
}  // namespace mobstore
