#include "translating/offline/prepostprocessor/spm_processor.h"

#include <utility>

#include "file/package_dir.h"
#include "sentencepiece.pb.h"
#include "sentencepiece_processor.h"
#include "translating/offline/mobstore/file_handle.h"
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
  std::unique_ptr<SpmProcessor> processor(new SpmProcessor(params, std::move(handle)));
  RETURN_IF_ERROR(file::AnnotatePackageFile(processor->Load(), params.model_file()));
  return processor;
}

SpmProcessor::SpmProcessor(const SentencePieceModelParams& params,
                           std::shared_ptr<const FileHandle> handle)
    : params_(params), file_handle_(std::move(handle)) {}

SpmProcessor::~SpmProcessor() = default;

absl::Status SpmProcessor::Load() {
  processor_ = std::make_unique<sentencepiece::SentencePieceProcessor>();
  RETURN_IF_ERROR(processor_->LoadFromSerializedProto(absl::string_view(
      static_cast<const char*>(file_handle_->data()), file_handle_->length())));
  return processor_->SetEncodeExtraOptions("eos");
}

absl::StatusOr<EncodeOutput> SpmProcessor::Encode(absl::string_view text) const {
  sentencepiece::SentencePieceText spt;
  RETURN_IF_ERROR(processor_->Encode(text, &spt));
  EncodeOutput output;
  output.pieces.reserve(spt.pieces_size());
  output.ids.reserve(spt.pieces_size());
  output.spans.reserve(spt.pieces_size());
  for (const auto& piece : spt.pieces()) {
    output.pieces.push_back(piece.surface());
    output.ids.push_back(static_cast<int32_t>(piece.id()));
    output.spans.emplace_back(piece.begin(), piece.end());
  }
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
  return id >= 0 && id < processor_->GetPieceSize() && processor_->IsUnknown(id);
}

int32_t SpmProcessor::PieceCount() const { return processor_->GetPieceSize(); }

}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating
