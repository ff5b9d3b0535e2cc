/*
 * Turns text into SentencePiece ids closed by an end id, and ids back into surface strings. The
 * ways to create a processor feed one another: a directory leads to a mapped file, the file's
 * bytes to a parsed model, and the model to the private constructor, which relies on the checks
 * made just before it. The constructor walks the vocabulary once to record what its pieces can
 * read. Encoding and decoding then only read that shared, constant model.
 */
#include "translating/offline/prepostprocessor/spm_processor.h"

#include <algorithm>
#include <utility>

#include "absl/strings/strip.h"
#include "file/package_dir.h"
#include "sentencepiece.pb.h"
#include "sentencepiece_model.pb.h"
#include "sentencepiece_processor.h"
#include "translating/offline/mobstore/file_handle.h"
#include "unicode/utf8.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace translating {
namespace offline {
namespace prepostprocessor {

using vantor::device::mt::embedded::FileHandle;

absl::StatusOr<std::unique_ptr<SpmProcessor>> SpmProcessor::Create(
    const SentencePieceModelParams& params, absl::string_view dir) {
  ASSIGN_OR_RETURN(const file::PackageDir package, file::PackageDir::Open(dir));
  ASSIGN_OR_RETURN(std::shared_ptr<const FileHandle> handle,
                   mobstore::FileHandle::Create(package, params.model_file()));
  return Create(params, std::move(handle));
}

absl::StatusOr<std::unique_ptr<SpmProcessor>> SpmProcessor::Create(
    const SentencePieceModelParams& params, std::shared_ptr<const FileHandle> handle) {
  if (handle == nullptr) {
    return util::InvalidArgumentErrorBuilder()
           << "No file handle for the SentencePiece model " << params.model_file();
  }
  auto model = std::make_shared<sentencepiece::SentencePieceProcessor>();
  // The view borrows the handle's bytes without a copy, and `handle` holds them until parsing
  // ends. The model keeps what it parsed in its own proto, so the mapping may go afterwards.
  RETURN_IF_ERROR(file::AnnotatePackageFile(
      model->LoadFromSerializedProto(
          absl::string_view(static_cast<const char*>(handle->data()), handle->length())),
      params.model_file()));
  return Create(params, std::shared_ptr<const sentencepiece::SentencePieceProcessor>(model));
}

absl::StatusOr<std::unique_ptr<SpmProcessor>> SpmProcessor::Create(
    const SentencePieceModelParams& params,
    std::shared_ptr<const sentencepiece::SentencePieceProcessor> model) {
  // The constructor reads through the model in its initializer list, so a null or unloaded one has
  // to be turned away here.
  if (model == nullptr || !model->status().ok()) {
    return util::InvalidArgumentErrorBuilder()
           << "No loaded SentencePiece model for " << params.model_file();
  }
  return std::unique_ptr<SpmProcessor>(new SpmProcessor(params, std::move(model)));
}

// `processor_` is declared before `eos_piece_id_` and so is set first; the id has to be looked up
// through it, as `model` has been moved from by then.
SpmProcessor::SpmProcessor(const SentencePieceModelParams& params,
                           std::shared_ptr<const sentencepiece::SentencePieceProcessor> model)
    : processor_(std::move(model)),
      params_(params),
      // As the model's own "eos" encoding option would add it; the model
      // itself stays as others share it.
      eos_piece_id_(processor_->PieceToId(processor_->model_proto().trainer_spec().eos_piece())) {
  constexpr absl::string_view kSpace = "\xE2\x96\x81";  // ▁
  for (int id = 0; id < processor_->GetPieceSize(); ++id) {
    // These pieces never count as a known reading of text, so they must neither raise the longest
    // length nor add a first character.
    if (processor_->IsControl(id) || processor_->IsUnknown(id) || processor_->IsUnused(id)) {
      continue;
    }
    const std::string& piece = processor_->IdToPiece(id);
    // "▁" counts as its three bytes though the space it stands for has one: "▁Haus" gives 7 where
    // " Haus" is 5 bytes.
    longest_piece_bytes_ = std::max(longest_piece_bytes_, piece.size());
    // A byte piece reads any text.
    if (processor_->IsByte(id)) any_start_ = true;
    absl::string_view text = piece;
    // A piece may open with several "▁" or hold nothing else: "▁▁Haus" is filed under "H", "▁"
    // under nothing.
    while (absl::ConsumePrefix(&text, kSpace)) {
    }
    // U8_NEXT reads the first byte without a length check, so an empty rest must not reach it.
    if (!text.empty()) {
      int32_t at = 0;
      UChar32 c;
      U8_NEXT(text.data(), at, static_cast<int32_t>(text.size()), c);
      piece_starts_.insert(c);
    }
  }
}

SpmProcessor::~SpmProcessor() = default;

absl::StatusOr<EncodeOutput> SpmProcessor::Encode(absl::string_view text) const {
  sentencepiece::SentencePieceText spt;
  RETURN_IF_ERROR(processor_->Encode(text, &spt));
  EncodeOutput output;
  output.pieces.reserve(spt.pieces_size() + 1);
  output.ids.reserve(spt.pieces_size() + 1);
  output.spans.reserve(spt.pieces_size() + 1);
  for (const auto& piece : spt.pieces()) {
    output.pieces.push_back(piece.surface());
    output.ids.push_back(static_cast<int32_t>(piece.id()));
    output.spans.emplace_back(piece.begin(), piece.end());
  }
  // The three lists grow in step, here too: after "hello" the end piece spans (5, 5), and a text
  // without pieces yields this entry alone.
  output.pieces.emplace_back();
  output.ids.push_back(eos_piece_id_);
  output.spans.emplace_back(text.size(), text.size());
  return output;
}

absl::StatusOr<std::vector<std::string>> SpmProcessor::Decode(
    const std::vector<int32_t>& ids) const {
  sentencepiece::SentencePieceText spt;
  RETURN_IF_ERROR(processor_->Decode(ids, &spt));
  std::vector<std::string> pieces;
  pieces.reserve(spt.pieces_size());
  for (const auto& piece : spt.pieces()) {
    pieces.push_back(processor_->IsUnknown(static_cast<int>(piece.id())) ? "<unk>"
                                                                          : piece.surface());
  }
  return pieces;
}

int32_t SpmProcessor::EosId() const { return processor_->eos_id(); }

bool SpmProcessor::IsUnknown(int32_t id) const {
  // The range is tested first because the model looks the id up by index; -1 or PieceCount()
  // itself gives false.
  return id >= 0 && id < processor_->GetPieceSize() && processor_->IsUnknown(id);
}

int32_t SpmProcessor::UnknownId() const { return processor_->unk_id(); }

int32_t SpmProcessor::PieceCount() const { return processor_->GetPieceSize(); }

}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating
