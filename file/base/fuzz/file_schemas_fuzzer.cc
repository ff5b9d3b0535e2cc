// File option, stat, property and traffic-class messages from outside
// bytes, round-tripped through their canonical wire form
// (testing/fuzz/proto_schemas.h); a stat message also goes through the
// legacy stat record, whose second conversion must repeat the first.
#include <cstddef>
#include <cstdint>

#include "file/base/options/file_stat.h"
#include "file/base/fuzz/file_schemas.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/proto_schemas.h"

TOLVA_FUZZ_TARGET(file_schemas_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::CheckSchemaRoundTrip(file_schemas_fuzz::Prototypes(), data, size);

  tech::file::StatProto proto;
  if (size == 0 || !proto.ParseFromArray(data + 1, static_cast<int>(size - 1))) return 0;
  FileStat stat;
  tech::file::StatProto once, twice;
  file::ConvertStatProtoToFileStat(proto, &stat);
  file::ConvertFileStatToStatProto(stat, &once);
  file::ConvertStatProtoToFileStat(once, &stat);
  file::ConvertFileStatToStatProto(stat, &twice);
  FUZZ_CHECK(once.SerializeAsString() == twice.SerializeAsString());
  return 0;
}
