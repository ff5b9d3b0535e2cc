// Seed inputs of html_fuzzer.
#include <string>

#include "testing/fuzz/seed_support.h"
#include "webutil/html/html.h"

TOLVA_FUZZ_SEEDS(HtmlSeeds) {
  auto seed = [](const std::string& name, const std::string& bytes) {
    tolva_fuzz::Seed("webutil/html", "html_fuzzer", name, bytes);
  };
  seed("escaped", webutil::html::EscapeString("a<b & \"c\" 'd'"));
  seed("named", "&notit; &NotEqualTilde; &amp &copy=1 &eacute &hellip;");
  seed("numeric", "&#0; &#128; &#x110000; &#99999999999; &#x7FFFFFFF; &#00065");
  seed("cut", "&NotEqualTild&#x&#");
}
