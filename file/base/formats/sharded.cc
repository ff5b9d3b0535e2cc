/*
 * Converts between sharded file specs such as "a@16", the names of single shards such as
 * "a-00003-of-00016", and glob patterns that match all shards. Parsing is done with regular
 * expressions into ParsedShardedFileSpec or ParsedShardedFilename, and most generators that take
 * separate parts build such a spec first. A count of "*" is left unset by the pure parser, and
 * other functions try to fill it in by looking for the first shard's file. Parsed extensions keep
 * their leading dot, while the overloads with output pointers return them without it.
 */
#include "file/base/formats/sharded.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/string_view.h"
#include "absl/strings/strip.h"
#include "file/base/interface/path_operations.h"
#include "re2/re2.h"
#include "util/glob.h"
#include "util/path.h"

namespace file {
namespace {

const LazyRE2 kSpecRegexp = {R"((.*?)@(\*|\d*[1-9]\d*)(_[^.]*)?([.].+)?)"};
// Splits at the last "@" instead and fits only when the text ends in the count.
const LazyRE2 kSpecLastAtRegexp = {R"((.*)@(\*|\d*[1-9]\d*))"};
// The digits may have any width here, but as in a spec the count must not be zero.
const LazyRE2 kFilenameRegexp = {R"((.*?)-(\d+)-of-(\d*[1-9]\d*)(_[^.]*)?([.].+)?)"};
const LazyRE2 kFilenameLastRegexp = {R"((.*)-(\d+)-of-(\d*[1-9]\d*))"};
// Stricter on width, with at least five digits in both numbers, and without room for a suffix:
// "x-00001-of-00002_s" does not match.
const LazyRE2 kBasenameRegexp = {R"((.*)-(\d{5,})-of-(\d{5,})(?:\..+)?)"};

// The piece points into the caller's text, which must outlive it.
re2::StringPiece Piece(absl::string_view text) { return re2::StringPiece(text.data(), text.size()); }

// Digits of a shard number. Counts of a billion and more (up to the largest
// 32-bit count) take ten, so their names still parse back.
int ShardWidth(int num_shards) {
  // Five digits serve counts up to 99999; 100000 gives 6 and 1000000 gives 7. The limit is 64 bits
  // wide because it reaches ten billion after the last step, more than an int holds.
  int width = 5;
  for (int64_t limit = 100000; width < 10 && num_shards >= limit; limit *= 10) ++width;
  return width;
}

// A spec made from parts: "_" in front of a suffix that lacks it, "." in
// front of a non-empty extension.
ParsedShardedFileSpec SpecFromParts(absl::string_view base, int num_shards,
                                    absl::string_view suffix, absl::string_view extension) {
  ParsedShardedFileSpec spec;
  spec.base_name = std::string(base);
  // A count of 0 is stored as a value, not left unset. The generators read both the same way,
  // through value_or(0).
  spec.num_shards = num_shards;
  if (!suffix.empty() && suffix[0] != '_') spec.suffix = "_";
  absl::StrAppend(&spec.suffix, suffix);
  spec.extension = ExtensionWithDot(extension);
  return spec;
}

// The glob's regular expression without its anchors.
std::string UnanchoredGlobRegexp(absl::string_view glob) {
  std::string regexp = util::GlobToRegexp(glob, util::GlobOptions());
  absl::string_view view = regexp;
  // The result is joined with other pieces into one expression, where an anchor in the middle
  // would keep it from ever matching. The caller's FullMatch ties down both ends instead.
  absl::ConsumePrefix(&view, "^");
  absl::ConsumeSuffix(&view, "$");
  return std::string(view);
}

}  // namespace

// Parses the text alone without looking at files. On success num_shards is unset exactly when the
// count was "*".
absl::StatusOr<ParsedShardedFileSpec> ParseShardedFileSpecPure(absl::string_view spec) {
  ParsedShardedFileSpec parsed;
  std::string count;
  if (!RE2::FullMatch(Piece(spec), *kSpecRegexp, &parsed.base_name, &count, &parsed.suffix,
                      &parsed.extension)) {
    return absl::InvalidArgumentError(absl::StrCat("'", spec, "' is not a valid sharded file spec."));
  }
  if (!parsed.extension.empty() &&
      RE2::FullMatch(Piece(spec), *kSpecLastAtRegexp, &parsed.base_name, &count)) {
    parsed.suffix.clear();
    parsed.extension.clear();
  }
  if (count != "*") {
    int32_t value = 0;
    // The expression admits digits of any length, so a count such as 3000000000 gets this far and
    // fails for not fitting 32 bits.
    if (!absl::SimpleAtoi(count, &value)) {
      return absl::OutOfRangeError(absl::StrCat("'", spec, "' is not a valid sharded file spec. '",
                                                count,
                                                "' is too large to represent as an integer."));
    }
    parsed.num_shards = value;
  }
  return parsed;
}

absl::StatusOr<ParsedShardedFileSpec> ParseShardedFileSpecAllowSuffix(absl::string_view spec,
                                                                      const Options& options) {
  absl::StatusOr<ParsedShardedFileSpec> parsed = ParseShardedFileSpecPure(spec);
  if (parsed.ok() && !parsed->num_shards.has_value()) {
    absl::StatusOr<int> count =
        DetectNumberOfShards(parsed->base_name, parsed->suffix, parsed->extension, options);
    // Failing to find the count is not an error: the result is still ok with num_shards unset, and
    // callers that need a number must check for it.
    if (count.ok()) parsed->num_shards = *count;
  }
  return parsed;
}

absl::StatusOr<ParsedShardedFileSpec> ParseShardedFileSpec(absl::string_view spec,
                                                           const Options& options) {
  absl::StatusOr<ParsedShardedFileSpec> parsed = ParseShardedFileSpecAllowSuffix(spec, options);
  if (parsed.ok() && !parsed->suffix.empty()) {
    return absl::InvalidArgumentError(
        absl::StrCat("'", spec, "' is not a valid sharded file spec, suffix is not allowed."));
  }
  return parsed;
}

bool ParseShardedFileSpec(absl::string_view spec, std::string* base, int* num_shards,
                          std::string* extension, const Options& options) {
  absl::StatusOr<ParsedShardedFileSpec> parsed = ParseShardedFileSpec(spec, options);
  // An undetected "*" counts as failure here because there is no number to return. The outputs are
  // written only after this check, so they keep their old values on failure.
  if (!parsed.ok() || !parsed->num_shards.has_value()) return false;
  *base = parsed->base_name;
  *num_shards = *parsed->num_shards;
  if (extension != nullptr) {
    absl::string_view ext = parsed->extension;
    absl::ConsumePrefix(&ext, ".");
    *extension = std::string(ext);
  }
  return true;
}

bool ParseShardedFileSpec(absl::string_view spec, std::string* base, int* num_shards,
                          const Options& options) {
  return ParseShardedFileSpec(spec, base, num_shards, nullptr, options);
}

std::string GenerateShardedFileSpec(absl::string_view base, int num_shards,
                                    absl::string_view suffix, absl::string_view extension) {
  std::string spec = absl::StrCat(base, "@");
  // Zero stands for an unknown count and is written as "*".
  if (num_shards == 0) {
    spec += "*";
  } else {
    absl::StrAppend(&spec, num_shards);
  }
  if (!suffix.empty() && suffix[0] != '_') spec += "_";
  absl::StrAppend(&spec, suffix);
  if (!extension.empty()) absl::StrAppend(&spec, ".", extension);
  return spec;
}

std::string GenerateShardedFileSpec(absl::string_view base, int num_shards,
                                    absl::string_view extension) {
  return GenerateShardedFileSpec(base, num_shards, "", extension);
}

std::string GenerateShardedFileSpec(absl::string_view base, int num_shards) {
  return GenerateShardedFileSpec(base, num_shards, "", "");
}

std::string GenerateShardedFileSpec(const ParsedShardedFileSpec& spec) {
  absl::string_view extension = spec.extension;
  // A parsed extension still has its dot and the call below adds one, so without this step ".txt"
  // would end up as "..txt".
  absl::ConsumePrefix(&extension, ".");
  return GenerateShardedFileSpec(spec.base_name, spec.num_shards.value_or(0), spec.suffix,
                                 extension);
}

std::string GenerateShardedFilePattern(const ParsedShardedFileSpec& spec,
                                       const Options& options) {
  int num_shards = spec.num_shards.value_or(0);
  if (num_shards == 0) {
    absl::StatusOr<int> detected =
        DetectNumberOfShards(spec.base_name, spec.suffix, spec.extension, options);
    if (!detected.ok()) {
      // With no count known from the spec or the files, both numbers become "five or more
      // characters".
      return absl::StrCat(spec.base_name, "-?????*-of-?????*", spec.suffix, spec.extension);
    }
    num_shards = *detected;
  }
  return absl::StrCat(spec.base_name, "-", ShardWidth(num_shards) == 5 ? "?????" : "?????*",
                      "-of-", absl::StrFormat("%05d", num_shards), spec.suffix, spec.extension);
}

std::string GenerateShardedFilePattern(absl::string_view base, int num_shards,
                                       absl::string_view suffix, absl::string_view extension,
                                       const Options& options) {
  return GenerateShardedFilePattern(SpecFromParts(base, num_shards, suffix, extension), options);
}

std::string GenerateShardedFilePattern(absl::string_view base, int num_shards,
                                       absl::string_view extension, const Options& options) {
  return GenerateShardedFilePattern(base, num_shards, "", extension, options);
}

std::string GenerateShardedFilePattern(absl::string_view base, int num_shards,
                                       const Options& options) {
  return GenerateShardedFilePattern(base, num_shards, "", "", options);
}

std::string NormalizeToShardedFilePattern(absl::string_view text, const Options& options) {
  absl::StatusOr<ParsedShardedFileSpec> parsed = ParseShardedFileSpec(text, options);
  // Text that is no spec, has a suffix, or has a "*" that could not be resolved comes back
  // unchanged, so plain file names and ready patterns can be passed through.
  if (!parsed.ok() || !parsed->num_shards.has_value()) return std::string(text);
  return GenerateShardedFilePattern(*parsed, options);
}

std::string GenerateShardedFilename(const ParsedShardedFileSpec& spec, int shard) {
  const int num_shards = spec.num_shards.value_or(0);
  // The shard is padded to the width its count needs: shard 3 is "00003" of 16 but "000003" of
  // 100000. The shard is not checked against the count, and a name with a shard at or above it
  // will not parse back; neither will one made from an unset count, which reads "-of-00000".
  return absl::StrCat(spec.base_name, "-", absl::StrFormat("%0*d", ShardWidth(num_shards), shard),
                      "-of-", absl::StrFormat("%05d", num_shards), spec.suffix, spec.extension);
}

std::string GenerateShardedFilename(absl::string_view base, int shard, int num_shards,
                                    absl::string_view suffix, absl::string_view extension) {
  return GenerateShardedFilename(SpecFromParts(base, num_shards, suffix, extension), shard);
}

std::string GenerateShardedFilename(absl::string_view base, int shard, int num_shards,
                                    absl::string_view extension) {
  return GenerateShardedFilename(base, shard, num_shards, "", extension);
}

std::string GenerateShardedFilename(absl::string_view base, int shard, int num_shards) {
  return GenerateShardedFilename(base, shard, num_shards, "", "");
}

bool GenerateShardedFilenames(absl::string_view spec, std::vector<std::string>* names,
                              const Options& options) {
  absl::StatusOr<ParsedShardedFileSpec> parsed = ParseShardedFileSpec(spec, options);
  // On failure the caller's vector is left as it was; on success its old contents are replaced.
  if (!parsed.ok() || !parsed->num_shards.has_value()) return false;
  *names = GenerateShardedFilenames(*parsed);
  return true;
}

std::vector<std::string> GenerateShardedFilenames(const ParsedShardedFileSpec& spec) {
  std::vector<std::string> names;
  const int num_shards = spec.num_shards.value_or(0);
  // A negative count would turn into a huge size when converted for reserve, so it is held at
  // zero. The loop then yields an empty list, as it does for an unset count.
  names.reserve(num_shards > 0 ? num_shards : 0);
  for (int shard = 0; shard < num_shards; ++shard) {
    names.push_back(GenerateShardedFilename(spec, shard));
  }
  return names;
}

std::vector<std::string> GenerateShardedFilenames(absl::string_view base, int num_shards,
                                                  absl::string_view extension) {
  return GenerateShardedFilenames(SpecFromParts(base, num_shards, "", extension));
}

std::vector<std::string> GenerateShardedFilenames(absl::string_view base, int num_shards) {
  return GenerateShardedFilenames(base, num_shards, "");
}

absl::StatusOr<ParsedShardedFilename> ParseShardedFilenameAllowSuffix(absl::string_view name) {
  ParsedShardedFilename parsed;
  // The match also fails when a number does not fit its field, so oversized digits are reported as
  // not sharded.
  if (!RE2::FullMatch(Piece(name), *kFilenameRegexp, &parsed.base_name, &parsed.shard,
                      &parsed.num_shards, &parsed.suffix, &parsed.extension)) {
    return absl::InvalidArgumentError(absl::StrCat("filename is not sharded: '", name, "'"));
  }
  // As with specs, an extension may hold a second shard part. "a-00001-of-00002.b-00003-of-00004"
  // is shard 3 of 4 of "a-00001-of-00002.b".
  if (!parsed.extension.empty() &&
      RE2::FullMatch(Piece(name), *kFilenameLastRegexp, &parsed.base_name, &parsed.shard,
                     &parsed.num_shards)) {
    parsed.suffix.clear();
    parsed.extension.clear();
  }
  // Shards are numbered from 0, so the last one of 5 is 4 and "a-00005-of-00005" is refused.
  if (parsed.shard >= parsed.num_shards) {
    return absl::InvalidArgumentError(absl::StrCat("filename is not sharded: '", name,
                                                   "', shard=", parsed.shard, " >= ",
                                                   parsed.num_shards));
  }
  return parsed;
}

absl::StatusOr<ParsedShardedFilename> ParseShardedFilename(absl::string_view name) {
  absl::StatusOr<ParsedShardedFilename> parsed = ParseShardedFilenameAllowSuffix(name);
  if (parsed.ok() && !parsed->suffix.empty()) {
    return absl::InvalidArgumentError(
        absl::StrCat("filename is not sharded: '", name, "', suffixes are not supported"));
  }
  return parsed;
}

bool ParseShardedFilename(absl::string_view name, std::string* base, int* shard, int* num_shards,
                          std::string* extension) {
  absl::StatusOr<ParsedShardedFilename> parsed = ParseShardedFilename(name);
  if (!parsed.ok()) return false;
  // Each output is optional, and none is touched unless the whole name parsed.
  if (base != nullptr) *base = parsed->base_name;
  if (shard != nullptr) *shard = static_cast<int>(parsed->shard);
  if (num_shards != nullptr) *num_shards = static_cast<int>(parsed->num_shards);
  if (extension != nullptr) {
    absl::string_view ext = parsed->extension;
    absl::ConsumePrefix(&ext, ".");
    *extension = std::string(ext);
  }
  return true;
}

absl::StatusOr<int> DetectNumberOfShards(absl::string_view base, absl::string_view suffix,
                                         absl::string_view extension, const Options& options) {
  // The same collapsed base goes into both the glob and the expression below, so the two agree on
  // its spelling.
  const std::string collapsed = CollapseSlashes(base);
  std::vector<std::string> names;
  // The suffix is covered by the trailing "*".
  absl::Status listed =
      Match(absl::StrCat(collapsed, "-00000*-of-?????*", extension), &names, options);
  if (!listed.ok()) return listed;
  // The glob lets through more than first shards, so each name is checked again in full. With an
  // empty suffix the extension must follow the count directly, which leaves out
  // "a-00000-of-00004_x.txt" when looking for "a" with ".txt".
  std::string regexp = absl::StrCat(UnanchoredGlobRegexp(collapsed), R"(-(0{5,})-of-(\d{5,}))");
  if (!suffix.empty()) regexp += UnanchoredGlobRegexp(suffix);
  regexp += UnanchoredGlobRegexp(extension);
  const RE2 first_shard(regexp);
  std::optional<std::string> found;
  for (const std::string& name : names) {
    std::string zeros;
    std::string count;
    if (!RE2::FullMatch(Piece(name), first_shard, &zeros, &count)) continue;
    // A first shard is written with as many digits as its count.
    if (zeros.size() > count.size()) continue;
    // Two first shards, say of 4 and of 8, leave the count ambiguous, and neither is preferred.
    // Since the base is treated as a glob, this also happens when it matches two file sets of
    // equal count.
    if (found.has_value()) return absl::InvalidArgumentError("Multiple matched paths");
    found = count;
  }
  if (!found.has_value()) {
    return absl::InvalidArgumentError("No matched path contained the shard count.");
  }
  int32_t num_shards = 0;
  // The expression sets no upper length for the count, so a value beyond 32 bits is caught here.
  if (!absl::SimpleAtoi(*found, &num_shards)) {
    return absl::InvalidArgumentError("Failed to parse shard count integer.");
  }
  return num_shards;
}

bool DetectNumberOfShards(absl::string_view base, absl::string_view suffix,
                          absl::string_view extension, int* num_shards, const Options& options) {
  // The reason for a failure is dropped; the caller sees false and an unchanged num_shards.
  absl::StatusOr<int> detected = DetectNumberOfShards(base, suffix, extension, options);
  if (!detected.ok()) return false;
  *num_shards = *detected;
  return true;
}

bool DetectNumberOfShards(absl::string_view base, absl::string_view extension, int* num_shards,
                          const Options& options) {
  return DetectNumberOfShards(base, "", extension, num_shards, options);
}

bool DetectNumberOfShards(absl::string_view base, int* num_shards, const Options& options) {
  return DetectNumberOfShards(base, "", "", num_shards, options);
}

std::string ShardedBasenameWithNumShards(absl::string_view path, int* shard, int* num_shards) {
  const absl::string_view last = Basename(path);
  std::string base;
  int32_t shard_value = 0;
  int32_t count_value = 0;
  // Only the last path component is looked at: "/d/x-00003-of-00010.txt" gives "x", 3 and 10, with
  // the extension left out.
  if (!RE2::FullMatch(Piece(last), *kBasenameRegexp, &base, &shard_value, &count_value)) {
    // RE2 can store the first values and still fail on a later number that is too large, so
    // everything is set again. A name that is not sharded comes back whole, extension included,
    // with zeros for both numbers.
    shard_value = 0;
    count_value = 0;
    base = std::string(last);
  }
  if (shard != nullptr) *shard = shard_value;
  if (num_shards != nullptr) *num_shards = count_value;
  return base;
}

std::string ShardedBasename(absl::string_view path) {
  return ShardedBasenameWithNumShards(path, nullptr, nullptr);
}

}  // namespace file
