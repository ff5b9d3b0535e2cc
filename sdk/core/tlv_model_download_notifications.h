// Notifications posted on the default notification centre when a model
// download has finished, and the keys of their user info. The translate
// model manager posts them for translate models, the model downloader for
// the files it fetches (with a plain TLVRemoteModel and itself as sender).
#ifndef TOLVA_SDK_CORE_TLV_MODEL_DOWNLOAD_NOTIFICATIONS_H_
#define TOLVA_SDK_CORE_TLV_MODEL_DOWNLOAD_NOTIFICATIONS_H_

inline constexpr char TLVModelDownloadDidSucceedNotification[] =
    "com.ostrand.tolva.notif.model-download-did-succeed";
inline constexpr char TLVModelDownloadDidFailNotification[] =
    "com.ostrand.tolva.notif.model-download-did-fail";

// The remote model (a TLVRemoteModel, for translate downloads a
// TLVTranslateRemoteModel).
inline constexpr char TLVModelDownloadUserInfoKeyRemoteModel[] =
    "TLVModelDownloadUserInfoKeyRemoteModel";
// The error of a failed download.
inline constexpr char TLVModelDownloadUserInfoKeyError[] = "TLVModelDownloadUserInfoKeyError";

#endif  // TOLVA_SDK_CORE_TLV_MODEL_DOWNLOAD_NOTIFICATIONS_H_
