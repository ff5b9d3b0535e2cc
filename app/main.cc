// tolva-app: the application shell, with a container that speaks JSON lines
// on standard input and output in place of a web view (see
// platform/webcontainer/json_lines_web_view.h). Logs go to standard error.
#include <iostream>
#include <memory>
#include <optional>

#include "absl/synchronization/mutex.h"

#include "app/app_delegate.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/application.h"
#include "platform/webcontainer/json_lines_web_view.h"
#include "platform/webcontainer/web_view.h"
#include "sdk/tlv_translate_model_loader.h"

int main(int argc, char** argv) {
  // The packaged Abseil keeps its debug checks: without this every lock of
  // every thread would update one process-wide lock-order graph under a
  // global lock, a cost tests may pay but a translate should not.
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  platform::webcontainer::SetWebViewFactory([] {
    return std::make_unique<platform::webcontainer::JsonLinesWebView>(std::cin, std::cout, [] {
      // Every call is answered; what the SDK queued besides (the start-up
      // migration, an install under way) finishes before the process ends.
      // A download nobody waits for any more is stopped, leaving no file.
      TLVTranslateModelLoader::waitUntilQueuedWorkFinishes();
      TLVTranslateModelLoader::cancelDownloadsInFlight();
      TLVTranslateModelLoader::waitUntilQueuedWorkFinishes();
      if (auto app = platform::ui::Application::Shared()) {
        app->Terminate();
      } else {
        platform::dispatch::StopMainLoop();
      }
    });
  });
  platform::ui::ApplicationMain(argc, argv, std::nullopt, app::kAppDelegateClassName);
  return 0;
}
