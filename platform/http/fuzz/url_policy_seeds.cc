// Seed inputs of url_policy_fuzzer.
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(UrlPolicySeeds) {
  auto seed = [](const std::string& name, const std::string& from, const std::string& to) {
    tolva_fuzz::Seed("platform/http", "url_policy_fuzzer", name, tolva_fuzz::EncodeField(from) + to);
  };
  seed("cdn", "https://models.example.org/a.zip", "https://cdn.example.org/a.zip?sig=1");
  seed("downgrade", "https://models.example.org/a.zip", "http://127.0.0.1:8080/a.zip");
  seed("loopback", "http://127.0.0.1:8080/a", "http://[::1]:9/b#f");
  seed("user_info", "http://localhost/", "https://user:pw@host.example:8443");
  seed("bare_host", "", " models.example.org/mirror/ ");
  seed("other_scheme", "https://a.example/", "file:///etc/passwd");
  seed("several_at", "https://a.example/", "http://u:p@evil.example@127.0.0.1:8/x@y?z@w#@v");
  seed("encoded_at", "http://127.0.0.1/", "http://evil%40example@127.0.0.1/");
  seed("backslash", "http://127.0.0.1/", "http://evil.example\\@127.0.0.1/");
  seed("numeric_host", "http://127.0.0.1/", "http://0x7f.1/");
}
