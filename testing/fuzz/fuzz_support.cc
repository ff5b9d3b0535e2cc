/*
 * Gives fuzz targets their shared plumbing: tables that find targets and transducer decoders by
 * name, a reader that cuts the input into fields, and checks that abort the process. An extraction
 * target builds a scene in the scratch directory, extracts, then checks what lies beside the
 * destination. The scratch directory and the tables are made on first use and shared by the whole
 * process.
 */
#include "testing/fuzz/fuzz_support.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <system_error>

#include "absl/base/log_severity.h"
#include "absl/log/globals.h"
#include "absl/strings/match.h"

namespace tolva_fuzz {

void QuietLogs() {
  static const bool done = [] {
    absl::SetMinLogLevel(absl::LogSeverityAtLeast::kFatal);
    absl::SetStderrThreshold(absl::LogSeverityAtLeast::kFatal);
    return true;
  }();
  (void)done;
}

const std::string& ScratchDir() {
  static const std::string* dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/tolva_fuzz_XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    // Never freed, so the exit handler can still read the path. An abort skips that handler and
    // leaves the directory behind.
    auto* made = new std::string(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return made;
  }();
  return *dir;
}

void WriteFileOrDie(const std::string& path, absl::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the check below also catches a write that fails only then.
  out.close();
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
    std::abort();
  }
}

size_t CountEntries(const std::string& dir) {
  std::error_code error;
  size_t n = 0;
  // An absent `dir` sets `error` at construction, so the loop body never runs and the count stays
  // 0.
  for (std::filesystem::recursive_directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    ++n;
  }
  return n;
}

ExtractionScene FreshExtractionScene(absl::string_view archive_bytes) {
  namespace fs = std::filesystem;
  const fs::path root = ScratchDir();
  ExtractionScene scene{root.string(), (root / "archive.zip").string(), (root / "outside").string(),
                        (root / "out" / "de_en").string()};
  std::error_code ignored;
  // Each scene uses the same paths, so a new one wipes the directories of the one before; the
  // archive is simply overwritten.
  fs::remove_all(root / "out", ignored);
  fs::remove_all(scene.outside, ignored);
  fs::create_directories(scene.outside);
  fs::create_directories(scene.destination);
  WriteFileOrDie(scene.archive, archive_bytes);
  return scene;
}

void CheckNothingBesideDestination(const ExtractionScene& scene) {
  size_t entries = 0;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(scene.root)) {
    const std::string name = entry.path().filename().string();
    FUZZ_CHECK(name == "archive.zip" || name == "out" || name == "outside")
        << "left beside the destination: " << name;
    ++entries;
  }
  // Names in a directory are unique, so three allowed entries mean that all three are present.
  FUZZ_CHECK(entries == 3);
}

uint8_t FuzzInput::Byte() {
  if (rest_.empty()) return 0;
  const uint8_t b = static_cast<uint8_t>(rest_[0]);
  rest_.remove_prefix(1);
  return b;
}

std::string FuzzInput::Field() {
  const size_t low = Byte();
  const size_t high = Byte();
  // Bytes 05 01 give 5 | 1 << 8 = 261; with only 10 bytes left the field is those 10.
  const size_t n = std::min(low | high << 8, rest_.size());
  std::string field(rest_.substr(0, n));
  rest_.remove_prefix(n);
  return field;
}

std::string EncodeField(absl::string_view bytes) {
  // Two length bytes reach 65535, so longer input is cut there. A length of 300 is written as 2C
  // 01.
  const size_t n = std::min<size_t>(bytes.size(), 0xFFFF);
  std::string out;
  out.push_back(static_cast<char>(n & 0xFF));
  out.push_back(static_cast<char>(n >> 8));
  out.append(bytes.data(), n);
  return out;
}

bool StartsAsTransducerFile(absl::string_view bytes) {
  // OpenFst's kFstMagicNumber, 0x7eb2fdd6, as its files store it.
  constexpr absl::string_view kMagic("\xd6\xfd\xb2\x7e", 4);
  return absl::StartsWith(bytes, kMagic);
}

namespace internal {
namespace {

std::map<std::string, TargetFunction, std::less<>>& Targets() {
  // A function-local static exists by the time a target's static initializer registers itself,
  // whatever the order of the source files. std::less<> lets a string_view be looked up without a
  // copy.
  static auto* targets = new std::map<std::string, TargetFunction, std::less<>>;
  return *targets;
}

std::map<std::string, TransducerOfInput, std::less<>>& TransducerDecoders() {
  static auto* decoders = new std::map<std::string, TransducerOfInput, std::less<>>;
  return *decoders;
}

}  // namespace

bool RegisterTransducerOfInput(const char* name, TransducerOfInput function) {
  if (!TransducerDecoders().emplace(name, function).second) {
    std::cerr << "transducer of fuzz target " << name << " defined twice\n";
    std::abort();
  }
  return true;
}

TransducerOfInput FindTransducerOfInput(absl::string_view name) {
  const auto it = TransducerDecoders().find(name);
  return it == TransducerDecoders().end() ? nullptr : it->second;
}

bool RegisterTarget(const char* name, TargetFunction function) {
  if (!Targets().emplace(name, function).second) {
    std::cerr << "fuzz target " << name << " defined twice\n";
    std::abort();
  }
  return true;
}

TargetFunction FindTarget(absl::string_view name) {
  const auto it = Targets().find(name);
  return it == Targets().end() ? nullptr : it->second;
}

CheckFailure::CheckFailure(const char* file, int line, const char* condition) {
  message_ << file << ":" << line << ": fuzz check failed: " << condition << " ";
}

// The temporary dies at the end of the FUZZ_CHECK statement, after the streamed text has been
// added, so the message is complete here.
CheckFailure::~CheckFailure() {
  std::cerr << message_.str() << std::endl;
  std::abort();
}

}  // namespace internal
}  // namespace tolva_fuzz
