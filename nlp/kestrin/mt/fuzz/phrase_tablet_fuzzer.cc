// Serialized phrase tablets. A message whose configuration parses gives a
// tablet that writes itself again byte for byte after one more round; one
// whose configuration does not is refused as invalid, never accepted as an
// empty tablet. The segment helpers answer one annotation per surface word.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "nlp/kestrin/mt/phrase_tablet.h"
#include "nlp/kestrin/mt/phrase_tablet.pb.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(phrase_tablet_fuzzer) {
  tolva_fuzz::QuietLogs();
  kestrin_mt::PhraseTabletPB pb;
  if (!pb.ParsePartialFromArray(data, static_cast<int>(size))) return 0;

  absl::StatusOr<kestrin_mt::PhraseTablet> tablet = kestrin_mt::PhraseTablet::Deserialize(pb);
  if (!tablet.ok()) {
    FUZZ_CHECK(tablet.status().code() == absl::StatusCode::kInvalidArgument) << tablet.status();
    return 0;
  }
  size_t options = 0;
  for (const auto& [src, trgs] : tablet->phrases()) options += trgs.size();
  FUZZ_CHECK(tablet->ToString().size() == options);

  kestrin_mt::PhraseTabletPB once;
  tablet->Serialize(&once);
  absl::StatusOr<kestrin_mt::PhraseTablet> again = kestrin_mt::PhraseTablet::Deserialize(once);
  FUZZ_CHECK(again.ok()) << again.status();
  kestrin_mt::PhraseTabletPB twice;
  again->Serialize(&twice);
  FUZZ_CHECK(once.SerializePartialAsString() == twice.SerializePartialAsString());

  const nlp::Segment& segment = tablet->preproc();
  absl::StatusOr<std::vector<std::string>> words = kestrin_mt::GetSurfaceTokens(segment, true);
  absl::StatusOr<std::vector<const nlp::TokenAnnotation*>> annotations =
      kestrin_mt::GetTokenAnnotations(segment, nlp::TokenAnnotation::RIFT_GROUPS, true, true);
  FUZZ_CHECK(words.ok() == annotations.ok());
  if (words.ok()) FUZZ_CHECK(words->size() == annotations->size());
  (void)kestrin_mt::GetRawTokens(segment);
  return 0;
}
