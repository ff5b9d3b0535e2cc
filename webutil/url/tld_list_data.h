// The committed list of top-level domains (tools/gen/gen_tld_list).
#ifndef TOLVA_WEBUTIL_URL_TLD_LIST_DATA_H_
#define TOLVA_WEBUTIL_URL_TLD_LIST_DATA_H_

namespace webutil_url {
namespace internal {

// Lower case, ASCII-compatible, sorted.
extern const char* const kTopLevelDomains[];
extern const int kNumTopLevelDomains;

}  // namespace internal
}  // namespace webutil_url

#endif  // TOLVA_WEBUTIL_URL_TLD_LIST_DATA_H_
