// User activities: something the user was doing that the application can
// continue, named by a type, with an optional web page and user info.
#ifndef TOLVA_PLATFORM_UI_USER_ACTIVITY_H_
#define TOLVA_PLATFORM_UI_USER_ACTIVITY_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/object.h"
#include "platform/foundation/url.h"

namespace platform::ui {

class UserActivity : public foundation::Object {
 public:
  explicit UserActivity(std::string activity_type) : type_(std::move(activity_type)) {}

  const std::string& activity_type() const { return type_; }
  const std::optional<foundation::Url>& web_page_url() const { return web_page_url_; }
  void set_web_page_url(std::optional<foundation::Url> url) { web_page_url_ = std::move(url); }
  const foundation::Dictionary& user_info() const { return user_info_; }
  void set_user_info(foundation::Dictionary info) { user_info_ = std::move(info); }

 private:
  std::string type_;
  std::optional<foundation::Url> web_page_url_;
  foundation::Dictionary user_info_;
};

// Given the objects that restore the continued activity's state.
using RestorationHandler = std::function<void(const std::vector<foundation::ObjectPtr>&)>;

}  // namespace platform::ui

#endif  // TOLVA_PLATFORM_UI_USER_ACTIVITY_H_
