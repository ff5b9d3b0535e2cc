// Usage events of model downloads: each step of a download logged at once as
// a model-download event (event name 100) holding the model's logging
// options, the download status, an error code and the HTTP status of a
// failed request.
//
//   TLVModelDownloadLogger logger(model, context);
//   logger.logDownloadEventWithStatus(ModelDownloadLogEvent::FAILED,
//                                     platform::usage_log::DOWNLOAD_FAILED, 404);
#ifndef TOLVA_SDK_DOWNLOADS_TLV_MODEL_DOWNLOAD_LOGGER_H_
#define TOLVA_SDK_DOWNLOADS_TLV_MODEL_DOWNLOAD_LOGGER_H_

#include <memory>
#include <optional>

#include "platform/usage_log/sdk_log_event.pb.h"
#include "sdk/events/tlv_analytics_logging.h"

class TLVContext;
class TLVRemoteModel;

class TLVModelDownloadLogger {
 public:
  using DownloadStatus = platform::usage_log::ModelDownloadLogEvent::DownloadStatus;

  // initWithRemoteModel:context: — the context's usage logger of model
  // downloads (logger type 0, SDK version "13.0.0").
  TLVModelDownloadLogger(std::shared_ptr<TLVRemoteModel> remoteModel,
                         const std::shared_ptr<TLVContext>& context);
  // initWithRemoteModel:analyticsLogger: — a null logger logs nothing.
  TLVModelDownloadLogger(std::shared_ptr<TLVRemoteModel> remoteModel,
                         std::shared_ptr<TLVAnalyticsLogging> analyticsLogger);

  const std::shared_ptr<TLVRemoteModel>& remoteModel() const { return remote_model_; }
  const std::shared_ptr<TLVAnalyticsLogging>& analyticsLogger() const { return analytics_logger_; }

  void logDownloadEventWithStatus(DownloadStatus status, platform::usage_log::ErrorCode errorCode) {
    logDownloadEventWithStatus(status, errorCode, std::nullopt);
  }
  // `httpCode` is recorded as the download failure status (0 when none).
  void logDownloadEventWithStatus(DownloadStatus status, platform::usage_log::ErrorCode errorCode,
                                  std::optional<int> httpCode);

 private:
  const std::shared_ptr<TLVRemoteModel> remote_model_;
  const std::shared_ptr<TLVAnalyticsLogging> analytics_logger_;
};

#endif  // TOLVA_SDK_DOWNLOADS_TLV_MODEL_DOWNLOAD_LOGGER_H_
