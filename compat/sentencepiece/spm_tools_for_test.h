// Runs the command-line tools of Debian's sentencepiece package (spm_train,
// spm_encode, spm_decode, spm_normalize) as separate processes, so tests can
// make small models and check our layer's pieces, ids and text against
// theirs. The tools' library never enters the test process.
//
//   absl::StatusOr<std::string> model =
//       TrainSpmModelForTest(dir, "m", corpus, {"--model_type=bpe"});
//   absl::StatusOr<std::string> pieces =
//       RunSpmToolForTest({"spm_encode", "--model=" + *model}, "hello\n");
#ifndef COMPAT_SENTENCEPIECE_SPM_TOOLS_FOR_TEST_H_
#define COMPAT_SENTENCEPIECE_SPM_TOOLS_FOR_TEST_H_

#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

// Runs argv[0] (looked up on PATH; no shell) with `input` on its standard
// input and returns its standard output. A tool that is missing, is killed
// or exits non-zero gives an error naming it, with its standard error.
absl::StatusOr<std::string> RunSpmToolForTest(
    const std::vector<std::string>& argv, absl::string_view input);

// Trains a model on the lines of `corpus` with spm_train (one thread, quiet)
// in `dir`, under the name `prefix`, and returns the model file's path.
absl::StatusOr<std::string> TrainSpmModelForTest(
    const std::string& dir, const std::string& prefix, absl::string_view corpus,
    const std::vector<std::string>& flags);

// A model trained on SpmTestCorpus() with `flags`, once per process for each
// set of flags; "" when training failed (the failure is in *error).
std::string CachedSpmModelForTest(const std::vector<std::string>& flags,
                                  std::string* error);

// A few hundred lines of made-up text in several scripts (Latin with
// accents, Greek, CJK, Hangul, full-width forms, digits), the same on every
// call, to train test models on.
std::string SpmTestCorpus();

// A fresh directory for one test's files.
std::string SpmTestDir();

#endif  // COMPAT_SENTENCEPIECE_SPM_TOOLS_FOR_TEST_H_
