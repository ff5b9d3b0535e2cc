// Helpers of the fuzz targets (the fuzz/ folders beside the readers).
//
//   TOLVA_FUZZ_TARGET(csv_fuzzer) {      // the target's name, as in CMake
//     // `data` and `size` are the input.
//     tolva_fuzz::QuietLogs();
//     tolva_fuzz::FuzzInput in(data, size);
//     const uint8_t mode = in.Byte();
//     std::string first = in.Field();   // up to 64 KiB, length-prefixed
//     absl::string_view rest = in.Rest();
//     FUZZ_CHECK(Parse(Print(x)) == x) << "round trip";
//     return 0;
//   }
//
// FUZZ_CHECK aborts, so a failed check is a crash both under libFuzzer and
// in the corpus replay of the normal build (where assert() is compiled out).
//
// With the fuzz engine (TOLVA_FUZZ_ENGINE) a target is libFuzzer's entry
// point in a program of its own. Without it every target is a registered
// function of one replay program, compiled in unity batches like the tests:
// helpers in anonymous namespaces need names no other target uses.
#ifndef TESTING_FUZZ_FUZZ_SUPPORT_H_
#define TESTING_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "absl/strings/string_view.h"

namespace tolva_fuzz {

// Silences logging below FATAL for the rest of the process: the readers log
// every refusal, which would drown the fuzzer's own output.
void QuietLogs();

// A directory made once per process under $TMPDIR (or /tmp) and removed when
// the process exits normally.
const std::string& ScratchDir();

// Writes `bytes` to `path`, replacing the file; aborts on failure.
void WriteFileOrDie(const std::string& path, absl::string_view bytes);

// The entries below `dir` at any depth, symbolic links counted and not
// followed; 0 for a directory that is absent.
size_t CountEntries(const std::string& dir);

// The directories of one archive extraction in the scratch directory: the
// input written to `archive`, a fresh empty `destination` ("out/de_en") and
// a fresh empty `outside` directory that nothing may reach.
struct ExtractionScene {
  std::string root;
  std::string archive;
  std::string outside;
  std::string destination;
};
ExtractionScene FreshExtractionScene(absl::string_view archive_bytes);
// Checks that the extraction left nothing beside the destination: the
// scratch directory holds only the archive, "out" and `outside`.
void CheckNothingBesideDestination(const ExtractionScene& scene);

// Cuts the input into fields front to back; reads past the end give empty
// fields and zero bytes.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  // The next byte, 0 at the end.
  uint8_t Byte();
  // A field: a 2-byte little-endian length, then that many bytes (fewer at
  // the end of the input).
  std::string Field();
  // Everything not yet taken.
  absl::string_view Rest() const { return rest_; }
  bool empty() const { return rest_.empty(); }

 private:
  absl::string_view rest_;
};

// Writes the length prefix and bytes of one Field(), for seed writers.
std::string EncodeField(absl::string_view bytes);

// For a target that hands transducer files to a reader: the transducer bytes
// an input holds, decoded as the target decodes them (the target calls it
// too), or std::nullopt for an input from which the target builds its
// transducer itself. The corpus replay fails on a file whose transducer does
// not start as every transducer file does: its magic would be refused
// before any check that the file is there to exercise.
//
//   std::optional<std::string> LmOfInput(const uint8_t* data, size_t size);
//   TOLVA_FUZZ_TRANSDUCER(lm_rescoring_fuzzer, LmOfInput);
using TransducerOfInput = std::optional<std::string> (*)(const uint8_t* data, size_t size);

// Whether `bytes` start with OpenFst's file magic.
bool StartsAsTransducerFile(absl::string_view bytes);

namespace internal {

using TargetFunction = int (*)(const uint8_t* data, size_t size);

// The replay program's table of targets; RegisterTarget returns true.
bool RegisterTarget(const char* name, TargetFunction function);
// Null for an unknown name.
TargetFunction FindTarget(absl::string_view name);

// The replay program's table of transducer decoders, by target name.
bool RegisterTransducerOfInput(const char* name, TransducerOfInput function);
// Null for a target that reads no transducer.
TransducerOfInput FindTransducerOfInput(absl::string_view name);

// Prints the failed check with what was streamed into it, then aborts.
class CheckFailure {
 public:
  CheckFailure(const char* file, int line, const char* condition);
  [[noreturn]] ~CheckFailure();
  std::ostream& stream() { return message_; }

 private:
  std::ostringstream message_;
};

}  // namespace internal
}  // namespace tolva_fuzz

// A loop rather than an if, so that "if (x) FUZZ_CHECK(y);" has no dangling
// else; the failure never returns, so the body runs at most once.
#if defined(TOLVA_FUZZ_ENGINE)
#define TOLVA_FUZZ_TARGET(name) \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#else
#define TOLVA_FUZZ_TARGET(name)                                               \
  static int TolvaFuzzTarget_##name(const uint8_t* data, size_t size);        \
  [[maybe_unused]] static const bool tolva_fuzz_registered_##name =           \
      ::tolva_fuzz::internal::RegisterTarget(#name, &TolvaFuzzTarget_##name); \
  static int TolvaFuzzTarget_##name(const uint8_t* data, size_t size)
#endif

#if defined(TOLVA_FUZZ_ENGINE)
#define TOLVA_FUZZ_TRANSDUCER(name, function)                       \
  [[maybe_unused]] static constexpr ::tolva_fuzz::TransducerOfInput \
      tolva_fuzz_transducer_of_##name = &function
#else
#define TOLVA_FUZZ_TRANSDUCER(name, function)                          \
  [[maybe_unused]] static const bool tolva_fuzz_transducer_of_##name = \
      ::tolva_fuzz::internal::RegisterTransducerOfInput(#name, &function)
#endif

#define FUZZ_CHECK(condition) \
  while (!(condition)) ::tolva_fuzz::internal::CheckFailure(__FILE__, __LINE__, #condition).stream()

#endif  // TESTING_FUZZ_FUZZ_SUPPORT_H_
