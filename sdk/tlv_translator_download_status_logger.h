// Where translate model information and loading record the translator's
// download statuses as usage events.
#ifndef TOLVA_SDK_TLV_TRANSLATOR_DOWNLOAD_STATUS_LOGGER_H_
#define TOLVA_SDK_TLV_TRANSLATOR_DOWNLOAD_STATUS_LOGGER_H_

// Translator download statuses recorded by model information.
enum TLVTranslatorDownloadStatus : int {
  TLVTranslatorDownloadStatusMetadataFileUnavailable = 1,
  TLVTranslatorDownloadStatusMetadataEntryNotFound = 2,
  TLVTranslatorDownloadStatusMetadataJsonInvalid = 3,
  TLVTranslatorDownloadStatusMetadataHashNotFound = 4,
};

class TLVTranslatorDownloadStatusLogger {
 public:
  virtual ~TLVTranslatorDownloadStatusLogger() = default;
  virtual void logThrottledDownloadEventWithStatus(int status) = 0;
};

#endif  // TOLVA_SDK_TLV_TRANSLATOR_DOWNLOAD_STATUS_LOGGER_H_
