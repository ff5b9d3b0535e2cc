/*
 * Holds the remote model that remoteModel() hands back; both constructors store just that, and the
 * context given to the first is not kept. The status call has an empty body here, so recording
 * depends on an override.
 */
#include "sdk/tlv_model_download_logger.h"

#include <utility>

#include "sdk/tlv_context.h"
#include "sdk/tlv_remote_model.h"

TLVModelDownloadLogger::TLVModelDownloadLogger(std::shared_ptr<TLVRemoteModel> remoteModel,
                                               std::shared_ptr<TLVContext> /*context*/)
    : remote_model_(std::move(remoteModel)) {}

TLVModelDownloadLogger::TLVModelDownloadLogger(std::shared_ptr<TLVRemoteModel> remoteModel)
    : remote_model_(std::move(remoteModel)) {}

void TLVModelDownloadLogger::logDownloadEventWithStatus(TLVModelDownloadStatus /*status*/,
                                                        TLVModelDownloadErrorCode /*errorCode*/,
                                                        std::optional<int> /*httpCode*/) {}
