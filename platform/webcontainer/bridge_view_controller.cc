/*
 * Builds the bridge first and the web view second, so plugins are loaded before web_view_->Load()
 * can send calls. The factory is process-wide state behind a mutex; it is copied out and run
 * without the lock.
 */
#include "platform/webcontainer/bridge_view_controller.h"

#include <utility>

#include "absl/base/const_init.h"
#include "absl/synchronization/mutex.h"

namespace platform::webcontainer {
namespace {

absl::Mutex factory_mu(absl::kConstInit);

WebViewFactory& Factory() {
  static auto* factory = new WebViewFactory;
  return *factory;
}

}  // namespace

void SetWebViewFactory(WebViewFactory factory) {
  absl::MutexLock lock(&factory_mu);
  Factory() = std::move(factory);
}

WebViewFactory GetWebViewFactory() {
  absl::MutexLock lock(&factory_mu);
  return Factory();
}

void BridgeViewController::LoadView() {
  bridge_ = Bridge::Create();
  WebViewFactory factory = GetWebViewFactory();
  // With no factory the bridge still exists and web_view_ stays null.
  if (!factory) return;
  web_view_ = factory();
  if (web_view_ != nullptr) web_view_->Load(bridge_);
}

}  // namespace platform::webcontainer
