// tolva-app: the application shell, with a container that speaks JSON lines
// on standard input and output in place of a web view (see
// platform/webcontainer/json_lines_web_view.h). Logs go to standard error.
#include <iostream>
#include <memory>
#include <optional>

#include "app/app_delegate.h"
#include "platform/ui/application.h"
#include "platform/webcontainer/json_lines_web_view.h"
#include "platform/webcontainer/web_view.h"

int main(int argc, char** argv) {
  platform::webcontainer::SetWebViewFactory([] {
    return std::make_unique<platform::webcontainer::JsonLinesWebView>(std::cin, std::cout);
  });
  platform::ui::ApplicationMain(argc, argv, std::nullopt, app::kAppDelegateClassName);
  return 0;
}
