// Download information of the translate package of one language pair, read
// from the profile table "profiles_r29.json" of the SDK's resource bundle:
// the package's revision ("RV"), SHA-256 ("HASH") and size ("SZ") under
// "PKG_HIGH" and the pair name. Nothing is asked of a server, and the table
// is read anew on every retrieval.
//
//   auto retriever = std::make_shared<TLVTranslateModelInfoRetriever>(
//       "de_en", "translate:de_en:_zip", usage_logger);
//   retriever->retrieveModelInfoForRemoteModel(model, queue,
//       [](std::shared_ptr<TLVRemoteModelInfo> info, ErrorPtr error) {
//         // info->downloadURL(): <edge>/edgedl/translate/offline/v5/high/r12/de_en.zip
//       });
//
// The package URLs are made of the hosts of tlv_model_hosts.h and the path
// templates below; an unset or bad host setting fails the retrieval with an
// error naming the setting.
#ifndef TOLVA_SDK_DOWNLOADS_TLV_TRANSLATE_MODEL_INFO_RETRIEVER_H_
#define TOLVA_SDK_DOWNLOADS_TLV_TRANSLATE_MODEL_INFO_RETRIEVER_H_

#include <memory>
#include <optional>
#include <string>

#include "nlohmann/json_fwd.hpp"
#include "platform/foundation/object.h"
#include "platform/foundation/url.h"
#include "sdk/downloads/tlv_model_hosts.h"
#include "sdk/downloads/tlv_model_info_retriever_interop.h"
#include "sdk/events/tlv_analytics_logging.h"
#include "sdk/events/tlv_translator_logger.h"

class TLVTranslateModelInfoRetriever : public platform::foundation::Object,
                                       public TLVModelInfoRetrieverInterop {
 public:
  // The package version in every URL.
  static constexpr char kPackageVersion[] = "v5";
  // The one request header of package downloads.
  static constexpr char kUserAgentHeader[] = "User-Agent";
  static constexpr char kUserAgent[] = "OHJBRYDXC_LBJ7_EMKD_0";
  static constexpr char kProfileTableName[] = "profiles_r29";
  // Packages are mostly compressed model files, but some hold text that
  // shrinks far more: a package may unpack to at most this many times the
  // size of the table's largest package, whatever its own size.
  static constexpr int64_t kMaxUnpackedSizeToLargestPackage = 100;

  // Path templates on the edge and origin hosts; their three "%@" take the
  // version, the revision and the pair name.
  static std::string edgeDownloadURLFormat() {
    return "/edgedl/translate/offline/%@/high/r%@/%@.zip";
  }
  static std::string originDownloadURLFormat() { return "/translate/offline/%@/high/r%@/%@.zip"; }

  // initWithTranslateModelName:remoteModelName:logger: — the pair name (de_en),
  // the zip model's name (translate:de_en:_zip), which names the records
  // made, and the usage logger that the translator events of failed look-ups
  // go to. `resourceBundlePath` replaces the SDK's
  // "TolvaTranslate_resource.bundle" directory and `hosts` the host settings
  // (both for tests).
  TLVTranslateModelInfoRetriever(std::string translateModelName, std::string remoteModelName,
                                 std::shared_ptr<TLVAnalyticsLogging> logger,
                                 std::optional<std::string> resourceBundlePath = std::nullopt,
                                 std::optional<TLVModelHosts> hosts = std::nullopt);

  const std::string& translateModelName() const { return translate_model_name_; }
  const std::string& remoteModelName() const { return remote_model_name_; }
  const std::shared_ptr<TLVTranslatorLogger>& logger() const { return logger_; }

  // Works on a global user-initiated queue; the remote model is not
  // consulted. Failures are internal errors (13) with the table's messages,
  // or, for the host settings, failed-precondition errors (9).
  void retrieveModelInfoForRemoteModel(const std::shared_ptr<TLVRemoteModel>& remoteModel,
                                       std::shared_ptr<platform::dispatch::Queue> callbackQueue,
                                       Completion completion) override;
  // The profile table's "HASH" of the pair; the host settings are not read.
  std::optional<std::string> localModelHashForRemoteModel(
      const std::shared_ptr<TLVRemoteModel>& remoteModel) const override;

  // `baseURL` followed by `format` with its placeholders filled with "v5",
  // `revision` and the pair name; none when that is no URL.
  std::optional<platform::foundation::Url> downloadURLWithFormat(const std::string& baseURL,
                                                                 const std::string& format,
                                                                 const std::string& revision) const;

  // The profile object of `pairName` in the table, or none after recording
  // why (translator download status 1, 3 or 2, throttled event 175). With
  // `largestSize`, also the largest size ("SZ") of the table's packages
  // (none when no entry has one).
  std::optional<nlohmann::json> modelProfileFromJSON(
      const std::string& pairName, std::optional<int64_t>* largestSize = nullptr) const;

  // The record, or the error, of a retrieval done on the calling thread.
  std::shared_ptr<TLVRemoteModelInfo> modelInfo(platform::foundation::ErrorPtr* error) const;

 private:
  const std::string translate_model_name_;
  const std::string remote_model_name_;
  const std::shared_ptr<TLVTranslatorLogger> logger_;
  const std::optional<std::string> resource_bundle_path_;
  const std::optional<TLVModelHosts> hosts_;
};

#endif  // TOLVA_SDK_DOWNLOADS_TLV_TRANSLATE_MODEL_INFO_RETRIEVER_H_
