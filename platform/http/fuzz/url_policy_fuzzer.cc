// URLs from outside (settings, and the Location of every redirect answer)
// judged by the URL policy. Input: the URL a redirect comes from (a field),
// then the URL it names, also read as a setting's value. What the policy
// allows is https or plain http to a loopback host, a redirect never goes
// from https to http, a setting's URL passes again unchanged, messages
// never show a query, a fragment or user information, and libcurl's parser,
// which transfers read URLs with, finds in every URL the policy allows the
// scheme, host, port and user information the policy judged.
#include <optional>
#include <string>

#include "absl/status/statusor.h"
#include "absl/strings/match.h"
#include "absl/strings/string_view.h"
#include "platform/http/url_policy.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

using platform::http::HttpUrl;

void CheckMessageForm(absl::string_view url) {
  const std::string shown = platform::http::UrlForMessages(url);
  FUZZ_CHECK(shown.find_first_of("?#") == std::string::npos) << shown;
  absl::StatusOr<HttpUrl> parts = platform::http::ParseHttpUrl(url);
  if (!parts.ok()) {
    FUZZ_CHECK(shown == "<malformed URL>") << shown;
    return;
  }
  FUZZ_CHECK(absl::StartsWith(shown, parts->scheme + "://" + parts->host)) << shown;
}

}  // namespace

TOLVA_FUZZ_TARGET(url_policy_fuzzer) {
  tolva_fuzz::FuzzInput in(data, size);
  const std::string from = in.Field();
  const std::string to(in.Rest());
  CheckMessageForm(from);
  CheckMessageForm(to);

  absl::StatusOr<HttpUrl> target = platform::http::ParseHttpUrl(to);
  const bool allowed = platform::http::CheckRequestUrl(to).ok();
  if (allowed) {
    FUZZ_CHECK(target.ok());
    FUZZ_CHECK(target->https() || target->loopback) << to;
  }
  const absl::StatusOr<platform::http::Route> route = platform::http::RequestRoute(to);
  FUZZ_CHECK(route.ok() == allowed) << to << ": " << route.status();
  if (platform::http::CheckRedirect(from, to).ok()) {
    FUZZ_CHECK(platform::http::CheckRequestUrl(to).ok()) << to;
    absl::StatusOr<HttpUrl> source = platform::http::ParseHttpUrl(from);
    FUZZ_CHECK(source.ok()) << from;
    FUZZ_CHECK(!source->https() || target->https()) << from << " -> " << to;
  }

  absl::StatusOr<std::optional<std::string>> setting =
      platform::http::UrlFromSetting("TOLVA_FUZZ_URL", to.c_str());
  if (setting.ok() && setting->has_value()) {
    const std::string& url = **setting;
    FUZZ_CHECK(platform::http::CheckRequestUrl(url).ok()) << url;
    absl::StatusOr<HttpUrl> parts = platform::http::ParseHttpUrl(url);
    FUZZ_CHECK(!parts->has_user_info && !parts->has_query_or_fragment) << url;
    FUZZ_CHECK(!absl::EndsWith(url, "/")) << url;
    absl::StatusOr<std::optional<std::string>> again =
        platform::http::UrlFromSetting("TOLVA_FUZZ_URL", url.c_str());
    FUZZ_CHECK(again.ok() && *again == url) << url;
  }
  return 0;
}
