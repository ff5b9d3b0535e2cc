/*
 * Builds a usage event for one step of a model download and sends it through an analytics logger.
 * The constructor that takes a context looks up that context's stats logger and hands it to the
 * other constructor, so both routes share one way of logging. The model's options are read at the
 * moment of the call, so a change made to them earlier, such as setting isManifestModel, shows in
 * the event. With a null logger the call returns before an event is built.
 */
#include "sdk/downloads/tlv_model_download_logger.h"

#include <utility>

#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_remote_model.h"
#include "sdk/events/tlv_analytics_logger.h"

namespace ul = platform::usage_log;

namespace {

constexpr char kSdkVersion[] = "13.0.0";

// The source arrives as a plain integer, and a bare cast would put a number the enum does not
// declare into the event. Such a number becomes UNKNOWN_SOURCE.
ul::ModelInfo::ModelSource SourceOf(int source) {
  return ul::ModelInfo::ModelSource_IsValid(source) ? static_cast<ul::ModelInfo::ModelSource>(source)
                                                    : ul::ModelInfo::UNKNOWN_SOURCE;
}

}  // namespace

TLVModelDownloadLogger::TLVModelDownloadLogger(std::shared_ptr<TLVRemoteModel> remoteModel,
                                               const std::shared_ptr<TLVContext>& context)
    : TLVModelDownloadLogger(std::move(remoteModel),
                             TLVAnalyticsLogger::statsLoggerForContext(
                                 context, kSdkVersion, TLVLoggerTypeCommonDownloader)) {}

TLVModelDownloadLogger::TLVModelDownloadLogger(std::shared_ptr<TLVRemoteModel> remoteModel,
                                               std::shared_ptr<TLVAnalyticsLogging> analyticsLogger)
    : remote_model_(std::move(remoteModel)), analytics_logger_(std::move(analyticsLogger)) {}

void TLVModelDownloadLogger::logDownloadEventWithStatus(DownloadStatus status,
                                                        ul::ErrorCode errorCode,
                                                        std::optional<int> httpCode) {
  if (analytics_logger_ == nullptr) return;
  ul::SdkLogEvent event;
  ul::ModelDownloadLogEvent* download = event.mutable_model_download_log_event();
  if (remote_model_ != nullptr && remote_model_->loggingProtoOptions() != nullptr) {
    const TLVModelLoggingOptions& options = *remote_model_->loggingProtoOptions();
    ul::ModelInfo* info = download->mutable_options()->mutable_model_info();
    info->set_name(options.name);
    info->set_source(SourceOf(options.source));
    info->set_is_manifest_model(options.isManifestModel);
  }
  download->set_download_status(status);
  download->set_error_code(errorCode);
  download->set_download_failure_status(httpCode.value_or(0));
  analytics_logger_->logEvent(std::move(event), ul::MODEL_DOWNLOAD);
}
