// The reading of a text that a neural model's encoder gets: its tokenizer's,
// with each word written against a sign read as it is beside a space
// (SignPartings). The sub-sentence splitter sizes units on this same
// reading through the component PreprocPartedPieces, so that a unit it
// makes is read whole, however long the sentence was.
//
//   std::vector<int> parted;
//   ASSIGN_OR_RETURN(EncodeOutput encoded, EncodeWithSignsParted(spm, "Das (Haus)", &parted));
//   // "Haus" is read as in "Das Haus"; parted holds the index of its piece
//   // and of the piece of ")" after it.
//   std::vector<std::string> tokens = TokensWithSignsParted(wpm, {"(maison)"}, &parted);
//   // tokens == {"(", "maison", ")"}, parted == {1, 2}
//
// The component annotates each token with the pieces of that reading (its
// surface becomes the pieces' ids, one a space), for the splitter to count:
//
//   PreprocPartedPieces/tok:mode=annotate:spm_processor=<handle>
//   PreprocPartedPieces/tok:mode=annotate:wpm_processor=<handle>
//
// where <handle> names a live nlp_pomar::mobile::LiveSharedModel of the
// SpmProcessor or WpmProcessor that the encoder reads with; any other
// option, or a handle of nothing live, fails Initialize.
#ifndef TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_PARTED_READING_H_
#define TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_PARTED_READING_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "nlp/preproc/pipeline/preproc_component.h"
#include "translating/offline/prepostprocessor/sign_parting.h"
#include "translating/offline/prepostprocessor/spm_processor.h"
#include "translating/offline/prepostprocessor/wpm_processor.h"

namespace translating {
namespace offline {
namespace prepostprocessor {

// The reading of `encoded` that sign parting compares: its pieces but the
// end, known where the model has them.
std::vector<ReadPiece> SpmReading(const SpmProcessor& spm, const EncodeOutput& encoded);

// The pieces of `text` and the end piece, where each word written against a
// sign is read as it is beside a space: as the encoding of `text` with a
// space at each cut of SignPartings, each piece spanning the bytes of `text`
// it reads and an unknown piece ending at a cut. `parted` gets the index of
// the piece each cut starts.
absl::StatusOr<EncodeOutput> EncodeWithSignsParted(const SpmProcessor& spm, absl::string_view text,
                                                   std::vector<int>* parted);

// While one lives on a thread, EncodeWithSignsParted there reads each text
// once: the splitter's measure of a sentence it leaves whole is the
// encoder's reading of that unit. What it keeps goes with the last one.
//
//   ReadingOnce once;
//   std::vector<PreProcessorOutput> units = processor->Preprocess(...);  // measures
//   for (...) EncodeWithSignsParted(spm, unit_text, &parted);            // reads again
class ReadingOnce {
 public:
  ReadingOnce();
  ~ReadingOnce();
  ReadingOnce(const ReadingOnce&) = delete;
  ReadingOnce& operator=(const ReadingOnce&) = delete;
};

// `tokens` with each word written against a sign a token of its own, read
// as it is beside a space (SignPartings); `parted` gets the index of each
// token that a cut starts.
std::vector<std::string> TokensWithSignsParted(const WpmProcessor& wpm,
                                               absl::Span<const std::string> tokens,
                                               std::vector<int>* parted);

// The splitter's measure of the reading above.
class PreprocPartedPieces : public nlp::PreprocComponent {
 public:
  PreprocPartedPieces();
  ~PreprocPartedPieces() override;

  absl::Status Initialize(absl::string_view options) override;
  absl::Status Annotate(const nlp::ExtendedPreprocOptions& options,
                        const std::vector<nlp::AnnotatableSegment*>& segments) const override;

 private:
  std::shared_ptr<const SpmProcessor> spm_;
  std::shared_ptr<const WpmProcessor> wpm_;
};

}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_PARTED_READING_H_
