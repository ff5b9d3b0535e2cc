// Seed inputs of html_fuzzer and html_tag_fuzzer.
#include <string>

#include "testing/fuzz/seed_support.h"
#include "webutil/html/html.h"

TOLVA_FUZZ_SEEDS(HtmlSeeds) {
  auto seed = [](const std::string& name, const std::string& bytes) {
    tolva_fuzz::Seed("webutil/html", "html_fuzzer", name, bytes);
  };
  seed("escaped", webutil::html::EscapeString("a<b & \"c\" 'd'"));
  // Mixes references with and without ";". In "&copy=1" an "=" follows the name directly, a case
  // the attribute decoder treats differently from the data decoder.
  seed("named", "&notit; &NotEqualTilde; &amp &copy=1 &eacute &hellip;");
  // Covers a Windows-1252 byte, values beyond Unicode, and leading zeros without ";".
  seed("numeric", "&#0; &#128; &#x110000; &#99999999999; &#x7FFFFFFF; &#00065");
  // References broken off in the name or before the first digit.
  seed("cut", "&NotEqualTild&#x&#");
  auto tag = [](const std::string& name, const std::string& bytes) {
    tolva_fuzz::Seed("webutil/html", "html_tag_fuzzer", name, bytes);
  };
  tag("attributes", "<a href='a&amp;b&#9;c' title=t b>rest");
  tag("empty_element", "<img src='a'/><br/>");
  tag("comment", "<!-- a -- b --><!-- open");
  tag("refresh", "<meta http-equiv=refresh content=\"5;url='/next'\">");
  tag("script", "<script>var a='/x/y';<!--\n</script>");
}
