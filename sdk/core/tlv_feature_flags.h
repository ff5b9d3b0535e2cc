// Feature switches of the SDK, fixed when it is built. Nothing reads them
// yet; they are kept so that builds report the same switches.
#ifndef TOLVA_SDK_CORE_TLV_FEATURE_FLAGS_H_
#define TOLVA_SDK_CORE_TLV_FEATURE_FLAGS_H_

struct TLVFeatureFlags {
  static constexpr bool isFeature1Enabled = false;
  static constexpr bool isFeature2Enabled = false;
  static constexpr bool isFeatureL2CLangIDEnabled = true;
  static constexpr bool isFeatureODMLEnabled = true;
};

#endif  // TOLVA_SDK_CORE_TLV_FEATURE_FLAGS_H_
