// The view that hosts the web application inside the bridge view
// controller. The container shows no real web view here: a host program
// chooses what stands in for it (for example json_lines_web_view.h) by
// setting a factory before the view controller loads.
#ifndef TOLVA_PLATFORM_WEBCONTAINER_WEB_VIEW_H_
#define TOLVA_PLATFORM_WEBCONTAINER_WEB_VIEW_H_

#include <functional>
#include <memory>

namespace platform::webcontainer {

class Bridge;

class WebView {
 public:
  virtual ~WebView() = default;
  // Starts the web application, which calls plugins through `bridge`.
  virtual void Load(const std::shared_ptr<Bridge>& bridge) = 0;
};

using WebViewFactory = std::function<std::unique_ptr<WebView>()>;

// The factory bridge view controllers use from now on; an empty factory (the
// start state) means no web view: plugins are loaded and nothing calls them.
void SetWebViewFactory(WebViewFactory factory);

// The factory in force.
WebViewFactory GetWebViewFactory();

}  // namespace platform::webcontainer

#endif  // TOLVA_PLATFORM_WEBCONTAINER_WEB_VIEW_H_
