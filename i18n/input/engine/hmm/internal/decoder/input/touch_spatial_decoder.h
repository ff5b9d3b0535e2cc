// TouchSpatialDecoder: turns one touch on a soft keyboard into scored key
// alternatives, the touched key and the keys near it. It follows the
// engine's keyboard layout setting and touch decoder setting, keeps for
// every key the keys near it and, in Gaussian mode, a two-dimensional
// Gaussian touch model in millimetres that scores a touch by its
// log-likelihood. Rectangle mode scores every nearby key 0.
//
//   TouchSpatialDecoder decoder("en-en", "default_user_id", &setting_manager);
//   keyboard::decoder::TouchPoint point;
//   point.set_x(95); point.set_y(38); point.set_code_point('w');
//   std::vector<ScoredInput> inputs = decoder.GetNearestInputs(point);
//   // {"w", -2.1}, {"q", -5.7}, {"e", -6.0}, ... one input position
//
// Until a layout arrives every touch gives an empty list. Keys with control
// codes (below 32, and 127) are never offered. A layout without a positive
// resolution gives no millimetres: Gaussian mode keeps decoding the last
// layout that had one and logs an error; rectangle mode takes it.
// Driven by the engine's thread; no lock of its own.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOUCH_SPATIAL_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOUCH_SPATIAL_DECODER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/edges/scored_input.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_client.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "i18n/input/schemas/keyboard_decoder.pb.h"
#include "i18n/input/schemas/keyboard_touch.pb.h"

namespace i18n_input::engine::hmm {

// The touch model of one key: an axis-aligned Gaussian around its centre
// whose spread grows with the key's size.
class GaussianEstimator {
 public:
  // Centre and size in millimetres.
  GaussianEstimator(double center_x, double center_y, double width, double height);

  // The natural log of the density of a touch at (x, y), in millimetres.
  double LogLikelihood(double x, double y) const;

  double mean_x() const { return mean_x_; }
  double mean_y() const { return mean_y_; }
  double inverse_variance_x() const { return inverse_variance_x_; }
  double inverse_variance_y() const { return inverse_variance_y_; }
  double normalizer() const { return normalizer_; }
  double log_normalizer() const { return log_normalizer_; }

 private:
  double mean_x_;
  double mean_y_;
  double inverse_variance_x_;
  double inverse_variance_y_;
  double normalizer_;
  double log_normalizer_;
};

// A key's squared distance from a touch, in layout units.
struct KeyDistance {
  double squared_distance;
  int32_t key_index;
};

class TouchSpatialDecoder : public SettingDelegate {
 public:
  // The manager is not owned and outlives the decoder. Reads the current
  // settings at once.
  TouchSpatialDecoder(const std::string& engine_id, const std::string& user_id,
                      SettingManagerInterface* setting_manager);
  TouchSpatialDecoder(const TouchSpatialDecoder&) = delete;
  TouchSpatialDecoder& operator=(const TouchSpatialDecoder&) = delete;
  ~TouchSpatialDecoder() override;

  // Takes the settings changed since the last refresh.
  void RefreshData();

  // SettingDelegate: KEYBOARD_LAYOUT_SETTING and TOUCH_SPATIAL_DECODER_SETTING.
  void OnSettingChanged(proto::SettingType type, const std::string& value) override;
  // Rebuilds the nearby keys and, in Gaussian mode, the estimators.
  void AfterSettingsChanged() override;

  // The alternatives of one touch, each the UTF-8 of a key's code with its
  // score as both scores; empty when no key qualifies.
  std::vector<ScoredInput> GetNearestInputs(const keyboard::decoder::TouchPoint& point) const;

  // The squared distance from (x, y) to the key's rectangle; 0 inside it.
  static double SquaredDistanceToEdge(const keyboard::decoder::Key& key, double x, double y);

  // The layout being decoded, with skipped keys removed and default sizes
  // filled in.
  const keyboard::decoder::KeyboardLayout& layout() const {
    return decoded_layout_->keyboard_layout();
  }
  double squared_radius() const { return squared_radius_; }
  double score_margin() const { return score_margin_; }
  bool rectangle_mode() const { return rectangle_mode_; }
  // One per key in Gaussian mode; empty in rectangle mode.
  const std::vector<std::unique_ptr<GaussianEstimator>>& estimators() const { return estimators_; }
  // Per key, the indices of the keys near it, in key order.
  const std::vector<std::vector<int32_t>>& nearby_keys() const { return nearby_keys_; }

 private:
  void OnKeyboardLayoutSettingChanged(const std::string& value);
  void OnTouchSpatialDecoderSettingChanged(const std::string& value);
  void UpdateNearbyKeys();
  void UpdateGaussianEstimators();
  // Appends the key's code as UTF-8 with `score` as both scores.
  static void AppendKeyToInputUnit(const keyboard::decoder::Key& key, double score,
                                   std::vector<ScoredInput>* out);
  // The two decodable keys whose centres are nearest the touch, the farther
  // first (Gaussian mode).
  void AppendNearestKeys(const keyboard::decoder::TouchPoint& point, double x_mm, double y_mm,
                         std::vector<ScoredInput>* out) const;

  // The latest layout that parsed, and the latest with a usable resolution;
  // rectangle mode decodes the first, Gaussian mode the second.
  proto::KeyboardLayoutSetting layout_setting_;
  proto::KeyboardLayoutSetting resolved_layout_setting_;
  // Points at one of the two above.
  const proto::KeyboardLayoutSetting* decoded_layout_ = &layout_setting_;
  double mm_per_unit_x_ = 0;
  double mm_per_unit_y_ = 0;
  double squared_radius_ = 0;
  double score_margin_ = 0;
  bool rectangle_mode_ = false;
  std::vector<std::unique_ptr<GaussianEstimator>> estimators_;
  std::vector<std::vector<int32_t>> nearby_keys_;
  SettingClient setting_client_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOUCH_SPATIAL_DECODER_H_
