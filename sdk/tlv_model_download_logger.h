// Usage events of model downloads: each step of a download reported as a
// model-download event (event name 100) with the model's logging options,
// the download status, an error code and the HTTP status of a failed
// request.
//
//   TLVModelDownloadLogger logger(model, context);
//   logger.logDownloadEventWithStatus(TLVModelDownloadStatusFailed,
//                                     TLVModelDownloadErrorCodeDownloadFailed, 404);
#ifndef TOLVA_SDK_TLV_MODEL_DOWNLOAD_LOGGER_H_
#define TOLVA_SDK_TLV_MODEL_DOWNLOAD_LOGGER_H_

#include <memory>
#include <optional>

class TLVContext;
class TLVRemoteModel;

// Download statuses of the usage-log schema.
enum TLVModelDownloadStatus : int {
  TLVModelDownloadStatusExplicitlyRequested = 1,
  TLVModelDownloadStatusImplicitlyRequested = 2,
  TLVModelDownloadStatusModelInfoRetrievalSucceeded = 3,
  TLVModelDownloadStatusModelInfoRetrievalFailed = 4,
  TLVModelDownloadStatusScheduled = 5,
  TLVModelDownloadStatusDownloading = 6,
  TLVModelDownloadStatusSucceeded = 7,
  TLVModelDownloadStatusFailed = 8,
  TLVModelDownloadStatusLive = 9,
  TLVModelDownloadStatusDownloaded = 11,
};

// Error codes of the usage-log schema used by download events.
enum TLVModelDownloadErrorCode : int {
  TLVModelDownloadErrorCodeNoError = 0,
  TLVModelDownloadErrorCodeTimeOutFetchingModelMetadata = 5,
  TLVModelDownloadErrorCodeNoNetworkConnection = 102,
  TLVModelDownloadErrorCodeDownloadFailed = 104,
  TLVModelDownloadErrorCodeModelInfoDownloadUnsuccessfulHTTPStatus = 105,
  TLVModelDownloadErrorCodeRemoteModelInvalid = 110,
  TLVModelDownloadErrorCodeModelHashMismatch = 116,
  TLVModelDownloadErrorCodeUnknownError = 9999,
};

class TLVModelDownloadLogger {
 public:
  // Logs through the usage logger of the context for model downloads.
  TLVModelDownloadLogger(std::shared_ptr<TLVRemoteModel> remoteModel,
                         std::shared_ptr<TLVContext> context);
  virtual ~TLVModelDownloadLogger() = default;

  const std::shared_ptr<TLVRemoteModel>& remoteModel() const { return remote_model_; }

  void logDownloadEventWithStatus(TLVModelDownloadStatus status, TLVModelDownloadErrorCode errorCode) {
    logDownloadEventWithStatus(status, errorCode, std::nullopt);
  }
  // `httpCode` is recorded as the download failure status (0 when none).
  virtual void logDownloadEventWithStatus(TLVModelDownloadStatus status,
                                          TLVModelDownloadErrorCode errorCode,
                                          std::optional<int> httpCode);

 protected:
  // For loggers that record events elsewhere (tests).
  explicit TLVModelDownloadLogger(std::shared_ptr<TLVRemoteModel> remoteModel);

 private:
  const std::shared_ptr<TLVRemoteModel> remote_model_;
};

#endif  // TOLVA_SDK_TLV_MODEL_DOWNLOAD_LOGGER_H_
