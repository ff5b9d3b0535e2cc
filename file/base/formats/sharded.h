// Names of a data set written as N files ("shards"): a spec such as
// "data@10" (ten shards) or "data@*" (count found on disk), optionally
// followed by a suffix beginning with "_" and an extension beginning with
// "."; each shard is named like "data-00003-of-00010".
//
//   ASSIGN_OR_RETURN(file::ParsedShardedFileSpec spec,
//                    file::ParseShardedFileSpec("data@3", file::Defaults()));
//   file::GenerateShardedFilename(spec, 1);  // "data-00001-of-00003"
#ifndef TOLVA_FILE_BASE_FORMATS_SHARDED_H_
#define TOLVA_FILE_BASE_FORMATS_SHARDED_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "file/base/options/options.h"

namespace file {

struct ParsedShardedFileSpec {
  // Text before the "@".
  std::string base_name;
  // Absent for "*" when no count was found.
  std::optional<int32_t> num_shards;
  // "_" and what follows up to the extension; may be empty.
  std::string suffix;
  // With its leading "."; may be empty.
  std::string extension;
};

struct ParsedShardedFilename {
  std::string base_name;
  uint64_t shard = 0;
  uint64_t num_shards = 0;
  std::string suffix;
  // With its leading ".".
  std::string extension;
};

// No file-system access: "*" leaves the count absent.
absl::StatusOr<ParsedShardedFileSpec> ParseShardedFileSpecPure(absl::string_view spec);
// A "*" count is looked up on disk; finding none is not an error.
absl::StatusOr<ParsedShardedFileSpec> ParseShardedFileSpecAllowSuffix(absl::string_view spec,
                                                                      const Options& options);
// As above, but a suffix is an error.
absl::StatusOr<ParsedShardedFileSpec> ParseShardedFileSpec(absl::string_view spec,
                                                           const Options& options);
// False on any error and when the count stays absent; the extension comes
// back without its ".". Out values are written only on success.
bool ParseShardedFileSpec(absl::string_view spec, std::string* base, int* num_shards,
                          std::string* extension, const Options& options);
bool ParseShardedFileSpec(absl::string_view spec, std::string* base, int* num_shards,
                          const Options& options);

// `extension` without its "."; a count of 0 is written as "*".
std::string GenerateShardedFileSpec(absl::string_view base, int num_shards,
                                    absl::string_view suffix, absl::string_view extension);
std::string GenerateShardedFileSpec(absl::string_view base, int num_shards,
                                    absl::string_view extension);
std::string GenerateShardedFileSpec(absl::string_view base, int num_shards);
std::string GenerateShardedFileSpec(const ParsedShardedFileSpec& spec);

// A glob matching every shard file; an unknown count is looked up on disk.
std::string GenerateShardedFilePattern(const ParsedShardedFileSpec& spec, const Options& options);
std::string GenerateShardedFilePattern(absl::string_view base, int num_shards,
                                       absl::string_view suffix, absl::string_view extension,
                                       const Options& options);
std::string GenerateShardedFilePattern(absl::string_view base, int num_shards,
                                       absl::string_view extension, const Options& options);
std::string GenerateShardedFilePattern(absl::string_view base, int num_shards,
                                       const Options& options);
// The pattern of a valid spec with a known count; any other text unchanged.
std::string NormalizeToShardedFilePattern(absl::string_view text, const Options& options);

std::string GenerateShardedFilename(const ParsedShardedFileSpec& spec, int shard);
std::string GenerateShardedFilename(absl::string_view base, int shard, int num_shards,
                                    absl::string_view suffix, absl::string_view extension);
std::string GenerateShardedFilename(absl::string_view base, int shard, int num_shards,
                                    absl::string_view extension);
std::string GenerateShardedFilename(absl::string_view base, int shard, int num_shards);

// On success the list is cleared and filled with every shard name.
bool GenerateShardedFilenames(absl::string_view spec, std::vector<std::string>* names,
                              const Options& options);
// Shard 0 first; empty without a positive count.
std::vector<std::string> GenerateShardedFilenames(const ParsedShardedFileSpec& spec);
std::vector<std::string> GenerateShardedFilenames(absl::string_view base, int num_shards,
                                                  absl::string_view extension);
std::vector<std::string> GenerateShardedFilenames(absl::string_view base, int num_shards);

absl::StatusOr<ParsedShardedFilename> ParseShardedFilenameAllowSuffix(absl::string_view name);
// As above, but a suffix is an error.
absl::StatusOr<ParsedShardedFilename> ParseShardedFilename(absl::string_view name);
// Each out value may be null; the shard and count narrowed to int, the
// extension without its ".".
bool ParseShardedFilename(absl::string_view name, std::string* base, int* shard, int* num_shards,
                          std::string* extension);

// The count written in the name of the set's first shard on disk.
absl::StatusOr<int> DetectNumberOfShards(absl::string_view base, absl::string_view suffix,
                                         absl::string_view extension, const Options& options);
// The out value is written only on success.
bool DetectNumberOfShards(absl::string_view base, absl::string_view suffix,
                          absl::string_view extension, int* num_shards, const Options& options);
bool DetectNumberOfShards(absl::string_view base, absl::string_view extension, int* num_shards,
                          const Options& options);
bool DetectNumberOfShards(absl::string_view base, int* num_shards, const Options& options);

// The base of the shard file name that ends `path` (never its directory);
// the whole last component when it is not a shard name, with 0 written to
// the out values (each may be null).
std::string ShardedBasenameWithNumShards(absl::string_view path, int* shard, int* num_shards);
std::string ShardedBasename(absl::string_view path);

}  // namespace file

#endif  // TOLVA_FILE_BASE_FORMATS_SHARDED_H_
