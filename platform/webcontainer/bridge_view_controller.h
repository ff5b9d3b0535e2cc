// The container's bridge view controller: when its view loads it creates the
// bridge (which makes and loads the registered plugins) and then the web
// view of the factory set with SetWebViewFactory(), loading the web
// application into it.
//
//   window->set_root_view_controller(std::make_shared<BridgeViewController>());
//   window->MakeKeyAndVisible();  // plugins loaded, web application started
#ifndef TOLVA_PLATFORM_WEBCONTAINER_BRIDGE_VIEW_CONTROLLER_H_
#define TOLVA_PLATFORM_WEBCONTAINER_BRIDGE_VIEW_CONTROLLER_H_

#include <memory>

#include "platform/ui/window.h"
#include "platform/webcontainer/bridge.h"
#include "platform/webcontainer/web_view.h"

namespace platform::webcontainer {

class BridgeViewController : public ui::ViewController {
 public:
  // Null until the view has loaded.
  const std::shared_ptr<Bridge>& bridge() const { return bridge_; }
  WebView* web_view() const { return web_view_.get(); }

 protected:
  void LoadView() override;

 private:
  std::shared_ptr<Bridge> bridge_;
  std::unique_ptr<WebView> web_view_;
};

}  // namespace platform::webcontainer

#endif  // TOLVA_PLATFORM_WEBCONTAINER_BRIDGE_VIEW_CONTROLLER_H_
