// Names from outside read as sharded file specs and shard file names: what
// parses must come back the same after it is generated and parsed again.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "absl/strings/string_view.h"
#include "absl/strings/strip.h"
#include "file/base/formats/sharded.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(sharded_names_fuzzer) {
  tolva_fuzz::QuietLogs();
  // Built from pointer and length, so zero bytes in the input stay part of the text.
  const std::string text(reinterpret_cast<const char*>(data), size);

  // A rejected text is a valid outcome and ends this part; only an accepted one must survive
  // generation and a second parse with all four fields equal.
  auto spec = file::ParseShardedFileSpecPure(text);
  if (spec.ok()) {
    const std::string again = file::GenerateShardedFileSpec(*spec);
    auto reparsed = file::ParseShardedFileSpecPure(again);
    FUZZ_CHECK(reparsed.ok()) << again;
    FUZZ_CHECK(reparsed->base_name == spec->base_name) << again;
    FUZZ_CHECK(reparsed->num_shards == spec->num_shards) << again;
    FUZZ_CHECK(reparsed->suffix == spec->suffix) << again;
    FUZZ_CHECK(reparsed->extension == spec->extension) << again;
  }

  auto name = file::ParseShardedFilenameAllowSuffix(text);
  if (name.ok()) {
    FUZZ_CHECK(name->shard < name->num_shards);
    // Generation takes int. Since shard is below num_shards, bounding num_shards alone keeps both
    // casts below lossless.
    if (name->num_shards <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
      absl::string_view extension = name->extension;
      // The generator is given the extension without its leading dot, yet the check after
      // reparsing compares with the extension as first parsed, dot included.
      absl::ConsumePrefix(&extension, ".");
      const std::string again = file::GenerateShardedFilename(
          name->base_name, static_cast<int>(name->shard), static_cast<int>(name->num_shards),
          name->suffix, extension);
      auto reparsed = file::ParseShardedFilenameAllowSuffix(again);
      FUZZ_CHECK(reparsed.ok()) << again;
      FUZZ_CHECK(reparsed->base_name == name->base_name) << again;
      FUZZ_CHECK(reparsed->shard == name->shard) << again;
      FUZZ_CHECK(reparsed->num_shards == name->num_shards) << again;
      FUZZ_CHECK(reparsed->suffix == name->suffix) << again;
      FUZZ_CHECK(reparsed->extension == name->extension) << again;
    }
  }

  // Both start at -1, so the check for 0 or more also proves that the call set them, even for text
  // that names no shard.
  int shard = -1;
  int num_shards = -1;
  const std::string base = file::ShardedBasenameWithNumShards(text, &shard, &num_shards);
  FUZZ_CHECK(shard >= 0 && num_shards >= 0);
  FUZZ_CHECK(base.size() <= text.size());
  return 0;
}
