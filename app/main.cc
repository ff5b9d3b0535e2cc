// tolva-app: the application shell, with a container that speaks JSON lines
// on standard input and output in place of a web view (see
// platform/webcontainer/json_lines_web_view.h). Logs go to standard error.
#include <ext/stdio_filebuf.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <optional>
#include <ostream>

#include "absl/synchronization/mutex.h"

#include "app/app_delegate.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/application.h"
#include "platform/webcontainer/json_lines_web_view.h"
#include "platform/webcontainer/web_view.h"
#include "sdk/translators/tlv_translate_model_loader.h"

int main(int argc, char** argv) {
  // The packaged Abseil keeps its debug checks: without this every lock of
  // every thread would update one process-wide lock-order graph under a
  // global lock, a cost tests may pay but a translate should not.
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  // Answers go to a copy of standard output, and standard output itself to
  // standard error: whatever a library prints (the engine's diagnostics of
  // a damaged package among them) never lands between the answer lines.
  static __gnu_cxx::stdio_filebuf<char> answers_buffer(dup(STDOUT_FILENO), std::ios::out);
  static std::ostream answers(&answers_buffer);
  std::cout.flush();
  dup2(STDERR_FILENO, STDOUT_FILENO);
  platform::webcontainer::SetWebViewFactory([] {
    return std::make_unique<platform::webcontainer::JsonLinesWebView>(std::cin, answers, [] {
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
