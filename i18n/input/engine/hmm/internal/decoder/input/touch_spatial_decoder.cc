/*
 * Turns stored settings into per-key tables, then answers touches from those tables.
 * OnSettingChanged parses and stores one setting at a time; AfterSettingsChanged then picks the
 * layout to decode and rebuilds the nearby-key lists and, in Gaussian mode, the estimators. Both
 * tables are indexed by a key's position in layout(), so they must be rebuilt whenever that layout
 * changes. GetNearestInputs changes no state: it finds the touched key by its code, scores the
 * keys near it, and in Gaussian mode falls back to the nearest centres when that gives nothing.
 */
#include "i18n/input/engine/hmm/internal/decoder/input/touch_spatial_decoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"

namespace i18n_input::engine::hmm {

namespace {

constexpr proto::SettingType kTouchSpatialDecoderSettingTypes[] = {
    proto::KEYBOARD_LAYOUT_SETTING,
    proto::TOUCH_SPATIAL_DECODER_SETTING,
};

constexpr double kMillimetresPerInch = 25.4;
// Keys whose centres lie within 1.2 radii of a key's rectangle are its
// neighbours.
constexpr double kNearbyRadiusFactorSquared = 1.44;

// Control keys (enter, tab, delete, ...) type no text.
bool IsDecodableKeyCode(int32_t code) { return code >= 32 && code != 127; }

// Millimetres per layout unit come from the density; a density that is
// absent, zero, negative or not finite gives none.
bool IsUsableResolution(float units_per_inch) {
  return units_per_inch > 0 && std::isfinite(units_per_inch) &&
         std::isfinite(kMillimetresPerInch / units_per_inch);
}

bool HasUsableResolution(const keyboard::decoder::KeyboardLayout& layout) {
  return IsUsableResolution(layout.x_dpi()) && IsUsableResolution(layout.y_dpi());
}

// Without a lower bound above the upper one, so that a key of negative size
// still gives one answer.
double ClampToSpan(double v, double low, double high) { return std::max(low, std::min(v, high)); }

}  // namespace

GaussianEstimator::GaussianEstimator(double center_x, double center_y, double width,
                                     double height) {
  // The spread of touches grows with the key, from a floor that even a tiny
  // key keeps.
  const double sx = 1.5 * width;
  const double sy = 1.5 * height;
  // A key of 6 x 8 mm gives sx = 9 and sy = 12, so the variances are 1.68 + 0.0075 * 81 = 2.2875
  // and 1.33 + 0.0108 * 144 = 2.8852.
  const double variance_x = 1.68 + 0.0075 * sx * sx;
  const double variance_y = 1.33 + 0.0108 * sy * sy;
  mean_x_ = center_x;
  mean_y_ = center_y;
  // The floors keep both variances above zero, so even a key of size 0 can be inverted.
  inverse_variance_x_ = 1.0 / variance_x;
  inverse_variance_y_ = 1.0 / variance_y;
  normalizer_ = 1.0 / (std::sqrt(variance_x * variance_y) * 6.28318530717958);
  log_normalizer_ = std::log(normalizer_);
}

double GaussianEstimator::LogLikelihood(double x, double y) const {
  const double dx = x - mean_x_;
  const double dy = y - mean_y_;
  // At the centre the score is log_normalizer_, about -2.78 for a 6 x 8 mm key. A touch 3 mm to
  // the side loses 0.5 * 9 / 2.2875, about 1.97.
  return log_normalizer_ - 0.5 * (dx * dx * inverse_variance_x_ + dy * dy * inverse_variance_y_);
}

TouchSpatialDecoder::TouchSpatialDecoder(const std::string& engine_id,
                                         const std::string& user_id,
                                         SettingManagerInterface* setting_manager)
    : setting_client_(setting_manager, engine_id, user_id, kTouchSpatialDecoderSettingTypes,
                      static_cast<int>(std::size(kTouchSpatialDecoderSettingTypes)), this) {
  // setting_client_ is declared last, so the fields that the callbacks write are already
  // initialised here.
  setting_client_.RefreshSetting();
}

TouchSpatialDecoder::~TouchSpatialDecoder() = default;

void TouchSpatialDecoder::RefreshData() { setting_client_.RefreshSetting(); }

void TouchSpatialDecoder::OnSettingChanged(proto::SettingType type, const std::string& value) {
  if (type == proto::TOUCH_SPATIAL_DECODER_SETTING) {
    OnTouchSpatialDecoderSettingChanged(value);
  } else if (type == proto::KEYBOARD_LAYOUT_SETTING) {
    OnKeyboardLayoutSettingChanged(value);
  }
}

void TouchSpatialDecoder::OnKeyboardLayoutSettingChanged(const std::string& value) {
  // An empty value keeps the current layout; parsed, it would give a layout without keys.
  if (value.empty()) return;
  proto::KeyboardLayoutSetting parsed;
  if (!parsed.ParseFromString(value)) {
    LOG(ERROR) << "Parse keyboard layout setting failed.";
    return;
  }
  keyboard::decoder::KeyboardLayout* layout = parsed.mutable_keyboard_layout();
  auto* keys = layout->mutable_keys();
  // Removal comes before the tables are built, so key indices count the remaining keys only.
  keys->erase(std::remove_if(keys->begin(), keys->end(),
                             [](const keyboard::decoder::Key& key) { return key.skip_decoding(); }),
              keys->end());
  for (keyboard::decoder::Key& key : *keys) {
    // Only an absent size takes the default; an explicit 0 stays 0.
    if (!key.has_width()) key.set_width(layout->default_key_width());
    if (!key.has_height()) key.set_height(layout->default_key_height());
  }
  // The copy must come before the move below, which empties parsed.
  if (HasUsableResolution(*layout)) resolved_layout_setting_ = parsed;
  layout_setting_ = std::move(parsed);
}

void TouchSpatialDecoder::OnTouchSpatialDecoderSettingChanged(const std::string& value) {
  proto::TouchSpatialDecoderSetting setting;
  if (!setting.ParseFromString(value)) {
    LOG(ERROR) << "Parse touch spatial decoder setting failed.";
    return;
  }
  // Both fields are replaced together, so one that the value leaves out returns to its default.
  score_margin_ = setting.nearby_key_score_margin();
  rectangle_mode_ = setting.rectangle_mode();
}

void TouchSpatialDecoder::AfterSettingsChanged() {
  decoded_layout_ = &layout_setting_;
  // The choice is made afresh from both stored layouts, so a change of mode alone can switch
  // layouts. Before any layout has arrived there is nothing to report.
  if (!rectangle_mode_ && layout_setting_.has_keyboard_layout() &&
      !HasUsableResolution(layout_setting_.keyboard_layout())) {
    // Gaussian scores need millimetres: 25.4 / 0 would make every score NaN.
    LOG(ERROR) << "Keyboard layout without a usable resolution (x_dpi "
               << layout_setting_.keyboard_layout().x_dpi() << ", y_dpi "
               << layout_setting_.keyboard_layout().y_dpi()
               << "); touch decoding keeps the previous layout.";
    decoded_layout_ = &resolved_layout_setting_;
  }
  const keyboard::decoder::KeyboardLayout& layout = decoded_layout_->keyboard_layout();
  // Rectangle mode, the only one that takes such a layout, reads no
  // millimetres.
  const bool resolved = HasUsableResolution(layout);
  // At 254 units per inch one unit is 0.1 mm.
  mm_per_unit_x_ = resolved ? kMillimetresPerInch / layout.x_dpi() : 0;
  mm_per_unit_y_ = resolved ? kMillimetresPerInch / layout.y_dpi() : 0;
  // Truncated in double precision: a size beyond the int range must not
  // be converted.
  const double radius =
      std::trunc(std::min(layout.default_key_width(), layout.default_key_height()));
  // Default keys of 60 x 80 units give a radius of 60 and a square of 3600.
  squared_radius_ = radius * radius;
  // Reads squared_radius_ and the layout chosen above, so it has to come after both.
  UpdateNearbyKeys();
  // Cleared in both modes: rectangle mode keeps no estimators, and the Gaussian update appends.
  estimators_.clear();
  if (!rectangle_mode_) UpdateGaussianEstimators();
}

double TouchSpatialDecoder::SquaredDistanceToEdge(const keyboard::decoder::Key& key, double x,
                                                  double y) {
  const double left = key.x() - key.width() / 2.0;
  const double top = key.y() - key.height() / 2.0;
  // The clamped point is the nearest one in the rectangle. For a 60 x 80 key centred on (0, 0),
  // the point (80, 90) clamps to (30, 40), giving 50 * 50 + 50 * 50 = 5000.
  const double dx = x - ClampToSpan(x, left, left + key.width());
  const double dy = y - ClampToSpan(y, top, top + key.height());
  return dx * dx + dy * dy;
}

void TouchSpatialDecoder::UpdateNearbyKeys() {
  const auto& keys = layout().keys();
  nearby_keys_.assign(keys.size(), {});
  for (int i = 0; i < keys.size(); ++i) {
    for (int j = 0; j < keys.size(); ++j) {
      // Measured from key i's rectangle to key j's centre, so the relation need not be mutual: a
      // wide key can list a narrow one that does not list it.
      const double d = SquaredDistanceToEdge(keys[i], keys[j].x(), keys[j].y());
      const bool near = rectangle_mode_ ? d == 0 : d < kNearbyRadiusFactorSquared * squared_radius_;
      if (near) nearby_keys_[i].push_back(j);
    }
  }
}

void TouchSpatialDecoder::UpdateGaussianEstimators() {
  for (const keyboard::decoder::Key& key : layout().keys()) {
    // Appended in key order, so that estimators_[j] belongs to keys[j].
    estimators_.push_back(std::make_unique<GaussianEstimator>(
        key.x() * mm_per_unit_x_, key.y() * mm_per_unit_y_, key.width() * mm_per_unit_x_,
        key.height() * mm_per_unit_y_));
  }
}

std::vector<ScoredInput> TouchSpatialDecoder::GetNearestInputs(
    const keyboard::decoder::TouchPoint& point) const {
  std::vector<ScoredInput> out;
  const auto& keys = layout().keys();
  const double x_mm = point.x() * mm_per_unit_x_;
  const double y_mm = point.y() * mm_per_unit_y_;
  int touched = -1;
  for (int i = 0; i < keys.size(); ++i) {
    // The touch's code, not its position, decides the touched key; of several keys with the same
    // code the first wins.
    if (keys[i].code_point() == point.code_point()) {
      touched = i;
      break;
    }
  }
  if (touched >= 0) {
    std::vector<std::pair<int32_t, double>> candidates;  // key index, score
    for (const int32_t j : nearby_keys_[touched]) {
      const keyboard::decoder::Key& key = keys[j];
      if (!IsDecodableKeyCode(key.code_point())) {
        VLOG(1) << "Ignore non-decodable key: " << key.code_point();
        continue;
      }
      if (rectangle_mode_) {
        candidates.emplace_back(j, 0.0);
        continue;
      }
      // The touched key stays however far away the touch is; a neighbour must have its rectangle
      // less than one radius from the touch.
      if (j != touched && SquaredDistanceToEdge(key, point.x(), point.y()) >= squared_radius_) {
        continue;
      }
      candidates.emplace_back(j, estimators_[j]->LogLikelihood(x_mm, y_mm));
    }
    if (score_margin_ != 0) {
      double best = -1e10;
      for (const auto& c : candidates) best = std::max(best, c.second);
      // A dropped candidate is replaced by the last one, so i stays put to test the newcomer, and
      // key order may be lost. With margin 2 and best -2.8, a score of -5 goes because -2.8 > -3.
      for (size_t i = 0; i < candidates.size();) {
        if (best > score_margin_ + candidates[i].second) {
          candidates[i] = candidates.back();
          candidates.pop_back();
        } else {
          ++i;
        }
      }
    }
    for (const auto& c : candidates) AppendKeyToInputUnit(keys[c.first], c.second, &out);
    if (!out.empty()) return out;
  }
  // The fallback reads estimators_, which is empty in rectangle mode.
  if (!rectangle_mode_) AppendNearestKeys(point, x_mm, y_mm, &out);
  return out;
}

void TouchSpatialDecoder::AppendNearestKeys(const keyboard::decoder::TouchPoint& point,
                                            double x_mm, double y_mm,
                                            std::vector<ScoredInput>* out) const {
  const auto& keys = layout().keys();
  // A linear scan rather than a sort: nothing here may trust the layout's
  // numbers to be ordered (NaN).
  KeyDistance nearest{0, -1};
  KeyDistance second{0, -1};
  int decodable = 0;
  for (int i = 0; i < keys.size(); ++i) {
    if (!IsDecodableKeyCode(keys[i].code_point())) continue;
    ++decodable;
    const double dx = point.x() - keys[i].x();
    const double dy = point.y() - keys[i].y();
    const KeyDistance d{dx * dx + dy * dy, i};
    // An index below 0 marks an unfilled slot, so the first two decodable keys fill both slots
    // even when their distances are NaN. On a tie the earlier key stays ahead.
    if (nearest.key_index < 0 || d.squared_distance < nearest.squared_distance) {
      second = nearest;
      nearest = d;
    } else if (second.key_index < 0 || d.squared_distance < second.squared_distance) {
      second = d;
    }
  }
  std::vector<int32_t> chosen;
  if (decodable <= 2) {
    // Both (or the one) in key order.
    for (const KeyDistance& d : {nearest, second}) {
      if (d.key_index >= 0) chosen.push_back(d.key_index);
    }
    std::sort(chosen.begin(), chosen.end());
  } else {
    // With three or more decodable keys both slots are filled, so neither index is -1.
    chosen = {second.key_index, nearest.key_index};
  }
  for (const int32_t i : chosen) {
    // Keys are chosen by distance in layout units but scored in millimetres.
    AppendKeyToInputUnit(keys[i], estimators_[i]->LogLikelihood(x_mm, y_mm), out);
  }
}

void TouchSpatialDecoder::AppendKeyToInputUnit(const keyboard::decoder::Key& key, double score,
                                               std::vector<ScoredInput>* out) {
  std::string text;
  string_utils::AppendUTF8Char(static_cast<char32_t>(key.code_point()), &text);
  const float s = static_cast<float>(score);
  out->emplace_back(std::move(text), s, s);
}

}  // namespace i18n_input::engine::hmm
