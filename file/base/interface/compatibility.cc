/*
 * Lets callers that pass an Operation and expect a bool or a byte count use the calls that take
 * Options and return absl::Status. The first part translates the older records (operation, open
 * options, encryption options, stat options) into options, stat protos, masks and contexts. In the
 * compatibility namespace, most calls with an Operation go through Run, which installs the
 * operation's context, builds the options, makes the call and records a failure on the operation.
 * Reads, writes and opens follow the same steps by hand because they return something other than a
 * bool. The remaining overloads take no Operation and drop the status or return it.
 */
#include "file/base/interface/compatibility.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "absl/functional/function_ref.h"
#include "absl/log/log.h"
#include "absl/numeric/int128.h"
#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "file/base/interface/bulk.h"
#include "file/base/interface/file.h"
#include "file/base/interface/file_factory.h"
#include "file/base/interface/path_operations.h"
#include "file/base/interface/recursive_delete.h"
#include "strings/bytes/cord_util.h"
#include "util/status/status.h"

namespace file {

// With a record, the status is stored even when OK, which replaces an earlier error. Without one,
// a failure can only be logged, and success leaves no trace.
void SetOpStatus(const absl::Status& status, Operation* op) {
  if (op != nullptr) {
    op->set_status(status);
  } else if (!status.ok()) {
    LOG(ERROR) << util::StatusToString(status);
  }
}

// The context is built from the operation before it is installed, so `context_` has to be
// initialized ahead of `with_context_`, which dereferences it. A null operation is allowed and
// gives a context derived from the current one.
WithOperation::WithOperation(Operation* operation)
    : operation_(operation),
      context_(NewContextFromOperation(operation)),
      with_context_(*context_) {}

// Success leaves the operation's status as it was; unlike a direct SetOpStatus call, it does not
// store OK over an earlier error.
bool WithOperation::HandleStatus(const absl::Status& status) {
  if (status.ok()) return true;
  SetOpStatus(status, operation_);
  return false;
}

// The conversion runs when the converter leaves scope, so the FileStat is not filled until after
// the call that wrote the proto. It does not look at the outcome of that call: a failed one also
// overwrites the target.
StatProtoConverter::~StatProtoConverter() {
  if (target_ != nullptr) ConvertStatProtoToFileStat(proto_, target_);
}

// Copies just what the operation has set, so absent values keep the defaults of Options. A null
// operation gives plain defaults.
Options OptionsFromOperation(const Operation* op) {
  Options options;
  if (op == nullptr) return options;
  if (op->user_token() != nullptr) *options.mutable_user_token() = *op->user_token();
  // An operation has one destination token but does not say which kind of call it will serve, so
  // the token goes to both the rename and the snapshot options.
  if (const auto* token = op->destination_user_token(); token != nullptr) {
    *options.mutable_rename_options()->mutable_destination_user_token() = *token;
    *options.mutable_snapshot()->mutable_destination_user_token() = *token;
  }
  if (op->has_priority()) options.set_priority(op->priority());
  if (op->traffic_class().has_value()) {
    options.set_traffic_class(op->traffic_class().value());
    options.mutable_resources()->mutable_network()->set_traffic_class(op->traffic_class().value());
  }
  if (op->has_data_crc()) options.mutable_write()->set_data_crc(op->data_crc());
  if (op->operation_flag()) {
    options.mutable_open_file()->set_operation_flag(true);
    options.mutable_stat()->set_operation_flag(true);
  }
  return options;
}

// The operation's options form the base and the open options are laid over them. A field still at
// its unset or default value is skipped, so it does not show up as explicitly set in the result.
Options OptionsFromFileOpenOptions(const FileOpenOptions& o) {
  Options options = o.operation != nullptr ? OptionsFromOperation(o.operation) : Options();
  tech::file::OpenOptions* open = options.mutable_open_file();
  if (o.exclusive) open->set_fail_if_exists(true);
  if (o.bool_4) open->set_bool_4(true);
  if (o.access_pattern != tech::file::ACCESS_NONE) open->set_access_pattern(o.access_pattern);
  if (o.cache_policy != tech::file::CACHED) open->set_cache_policy(o.cache_policy);
  if (o.bool_7) open->set_bool_7(true);
  if (o.identifier != kInvalidFileStatIdentifier) {
    open->mutable_stat()->set_version(o.identifier.ToString());
  }
  if (!o.encoding.empty()) open->mutable_stat()->set_encoding(o.encoding);
  if (o.bool_3) open->set_bool_3(true);
  if (o.attributes.bits != kAttrUnset.bits) SetStatProtoAttributes(o.attributes, open->mutable_stat());
  if (o.permissions != FileOpenOptions::kPermissionsUnset) {
    open->mutable_stat()->set_mode(o.permissions);
  }
  if (!o.group.empty()) open->mutable_stat()->set_group(o.group);
  if (o.encryption_options != nullptr) EncryptionOptionsToOptions(*o.encryption_options, &options);
  if (o.encryption_key != nullptr) *open->mutable_encryption_key() = *o.encryption_key;
  if (o.properties != nullptr) ConvertFilePropertiesToStatProto(*o.properties, open->mutable_stat());
  if (o.already_encrypted) open->mutable_stat()->set_already_encrypted(true);
  if (o.extended_options != nullptr) {
    for (const auto& any : *o.extended_options) *open->add_extended_options() = any;
  }
  return options;
}

// Source and target fields do not share numbers: for example `string_4` goes to `string_8` and
// `int64_6` to `int64_10`. Calling this marks the encryption properties as present even if no
// field of `e` is set.
void EncryptionOptionsToOptions(const EncryptionOptions& e, Options* options) {
  tech::file::OpenOptions* open = options->mutable_open_file();
  tech::file::EncryptionProperties* p = open->mutable_stat()->mutable_encryption_properties();
  if (e.has_encryption_access()) {
    // The cast keeps the numeric value, so the two enums have to agree on their numbers.
    open->set_encryption_access(static_cast<tech::file::EncryptionAccess>(e.encryption_access()));
  }
  if (e.has_bool_10()) open->set_bool_9(e.bool_10());
  if (e.has_int32_1()) p->set_int32_1(e.int32_1());
  if (e.has_string_2()) p->set_string_2(e.string_2());
  // Replaces the whole repeated field instead of appending; an empty source list leaves the target
  // alone.
  if (e.string_3_size() > 0) *p->mutable_string_7() = e.string_3();
  if (e.has_string_4()) p->set_string_8(e.string_4());
  if (e.has_int64_6()) p->set_int64_10(e.int64_6());
  if (e.has_wrapped_key_type()) p->set_wrapped_key_type(e.wrapped_key_type());
  if (e.has_int32_9()) p->set_int32_14(e.int32_9());
}

// Builds the proto and the mask together: each option that is present sets its field and the
// matching bit. A field added here without its bit would be filled in but not named in the mask.
void SetStatOptionsToStatProtoAndStatMask(const SetStatOptions& s, tech::file::StatProto* proto,
                                          tech::file::StatMask* mask) {
  // Values left in the caller's proto from earlier use would otherwise travel along with the new
  // ones.
  proto->Clear();
  uint64_t bits = tech::file::STAT_NONE;
  if (s.has_owner()) {
    proto->set_owner(s.owner());
    bits |= tech::file::STAT_OWNER;
  }
  if (s.has_group()) {
    proto->set_group(s.group());
    bits |= tech::file::STAT_GROUP;
  }
  if (s.has_mode()) {
    proto->set_mode(s.mode());
    bits |= tech::file::STAT_MODE;
  }
  if (s.has_attributes()) {
    SetStatProtoAttributes(Attr_t(s.attributes()), proto);
    // The attributes are one value on the options side but three bits in the mask, so they are
    // named together, whichever of them the value turns on.
    bits |= tech::file::STAT_IMMUTABLE | tech::file::STAT_PROTECTED | tech::file::STAT_STICKY;
  }
  // Nanoseconds win when both times are present. Seconds are converted to the same field, so
  // mtime_secs = 5 becomes mtime_nsecs = 5000000000.
  if (s.has_mtime_nsecs()) {
    proto->set_mtime_nsecs(s.mtime_nsecs());
    bits |= tech::file::STAT_MTIME_NSECS;
  } else if (s.has_mtime_secs()) {
    proto->set_mtime_nsecs(absl::ToUnixNanos(absl::FromUnixSeconds(s.mtime_secs())));
    bits |= tech::file::STAT_MTIME_NSECS;
  }
  if (s.has_encoding()) {
    proto->set_encoding(s.encoding());
    bits |= tech::file::STAT_ENCODING;
  }
  if (s.has_partition()) {
    proto->set_partition(s.partition());
    bits |= tech::file::STAT_PARTITION;
  }
  if (s.has_locality()) {
    proto->set_locality(s.locality());
    bits |= tech::file::STAT_LOCALITY;
  }
  if (s.has_ttl_secs()) {
    proto->set_ttl_secs(s.ttl_secs());
    bits |= tech::file::STAT_TTL_SECS;
  }
  if (s.has_gc_delay_secs()) {
    proto->set_gc_delay_secs(s.gc_delay_secs());
    bits |= tech::file::STAT_GC_DELAY_SECS;
  }
  if (s.has_encryption_properties()) {
    *proto->mutable_encryption_properties() = s.encryption_properties();
    bits |= tech::file::STAT_ENCRYPTION_PROPERTIES;
  }
  if (s.has_content_properties()) {
    *proto->mutable_content_properties() = s.content_properties();
    bits |= tech::file::STAT_CONTENT_PROPERTIES;
  }
  if (s.has_already_encrypted()) {
    proto->set_already_encrypted(s.already_encrypted());
    bits |= tech::file::STAT_ALREADY_ENCRYPTED;
  }
  if (s.has_quota_accounting()) {
    *proto->mutable_quota_accounting() = s.quota_accounting();
    bits |= tech::file::STAT_QUOTA_ACCOUNTING;
  }
  // Object and bucket properties share one mask bit, and the object wins when both are present.
  if (s.has_blob_v2_object()) {
    *proto->mutable_blob_v2_object() = s.blob_v2_object();
    bits |= tech::file::STAT_FS_PROPERTIES;
  } else if (s.has_blob_v2_bucket()) {
    *proto->mutable_blob_v2_bucket() = s.blob_v2_bucket();
    bits |= tech::file::STAT_FS_PROPERTIES;
  }
  if (s.has_expiration_time()) {
    proto->set_expiration_time(s.expiration_time());
    bits |= tech::file::STAT_EXPIRATION_TIME;
  }
  *mask = static_cast<tech::file::StatMask>(bits);
}

void CIDToContext(const stats_census::CID& cid, TraceContext* trace,
                  base::ContextBuilder* builder) {
  CidToContext(cid, trace, builder);
}

namespace {

// Starts from the current context, so whatever the operation does not override carries over. The
// caller provides the storage for the trace.
base::ContextBuilder BuilderFromOperation(const Operation* op, TraceContext* trace) {
  const base::Context& current = base::CurrentContext();
  base::ContextBuilder builder(current);
  // An operation can shorten the time left but not extend it: with 10 s in the operation and 3 s
  // left in the current context, the result keeps the 3 s.
  if (op != nullptr) builder.set_deadline(std::min(op->deadline(), current.deadline()));
  *trace = current.trace_context();
  // The CID step may change the trace, so it has to come after the copy from the current context
  // and before the trace is put into the builder.
  if (op != nullptr) CIDToContext(op->cid(), trace, &builder);
  builder.set_trace_context(*trace);
  return builder;
}

}  // namespace

base::Context ContextFromOperation(const Operation* op) {
  TraceContext trace;
  return BuilderFromOperation(op, &trace).BuildValue();
}

base::Context* NewContextFromOperation(const Operation* op) {
  TraceContext trace;
  return BuilderFromOperation(op, &trace).Build();
}

base::Context* NewContextFromOperation(const Operation& op) { return NewContextFromOperation(&op); }

// User-facing and control requests share the low-latency bucket. The switch has no default, so a
// class without a case reaches the log line and maps to UNSPECIFIED.
tech::file::DiskTimeBucket_Priority RequestPriorityToDiskTimePriority(base::RequestPriority p) {
  switch (p.request_class()) {
    case base::RequestPriority::BEST_EFFORT:
      return tech::file::DiskTimeBucket::BEST_EFFORT;
    case base::RequestPriority::TRANSFER:
      return tech::file::DiskTimeBucket::THROUGHPUT;
    case base::RequestPriority::USER_FACING:
    case base::RequestPriority::CONTROL:
      return tech::file::DiskTimeBucket::LOW_LATENCY;
  }
  LOG(ERROR) << "Unknown RequestPriority " << p;
  return tech::file::DiskTimeBucket::UNSPECIFIED;
}

// Runs `single` for each index on a private copy of `op`, so that one item's error is not seen by
// the next. Results are appended to `results`, which is not cleared first. A count of zero returns
// true.
bool RunEachWithPrivateOperation(size_t count, std::vector<bool>* results, Operation* op,
                                 const std::function<bool(size_t, Operation*)>& single) {
  Operation mine;
  if (op != nullptr) mine.CopyFrom(*op);
  bool all = true;
  for (size_t i = 0; i < count; ++i) {
    mine.ClearError();
    const bool ok = single(i, &mine);
    // Keeps the first error: if items 1 and 2 of three fail, `op` ends with the error of item 1
    // while the results are true, false, false. An error already in `op` on entry stays. An item
    // that returns false without an error still makes the total false.
    if (op != nullptr && op->status().ok() && !mine.status().ok()) op->CopyFrom(mine);
    if (results != nullptr) results->push_back(ok);
    all = all && ok;
  }
  return all;
}

absl::Status SetAttributesInternal(FileFactory* factory, absl::string_view name,
                                   Attr_t attributes, const Options& options) {
  // The unset value means there is nothing to change, so the factory is not called and the result
  // is OK.
  if (attributes.bits == kAttrUnset.bits) {
    LOG(INFO) << "Ignored attempts to set \"" << name << "\" to default " << " attributes";
    return absl::OkStatus();
  }
  // Normalizing must leave the value unchanged. If it does not, the value holds something that
  // cannot be represented, and the call fails instead of setting a part of it.
  if (NormalizeAttributes(attributes).bits != attributes.bits) {
    return absl::InvalidArgumentError(absl::StrCat("Cannot set \"", name,
                                                   "\" with unsupported attributes: ",
                                                   attributes.bits));
  }
  tech::file::StatProto stat;
  SetStatProtoAttributes(attributes, &stat);
  return factory->SetStat(
      name,
      static_cast<tech::file::StatMask>(tech::file::STAT_IMMUTABLE | tech::file::STAT_PROTECTED |
                                        tech::file::STAT_STICKY),
      stat, options);
}

namespace compatibility {
namespace {

// The shape of every call with a record: its context, the options it stands
// for (changed by `change`), the current-style call, the failure recorded
// unless its code is `quiet` (then a plain false).
bool Run(Operation* op, absl::FunctionRef<void(Options*)> change,
         absl::FunctionRef<absl::Status(const Options&)> call,
         absl::StatusCode quiet = absl::StatusCode::kOk) {
  // The scope has to exist before `call` runs, because it is what puts the operation's deadline
  // and trace in force. It also accepts a null `op`; failures are then logged.
  WithOperation scope(op);
  Options options = OptionsFromOperation(op);
  change(&options);
  const absl::Status status = call(options);
  // For a missing file ExistsWithOp returns false and leaves the operation's status alone, so
  // callers can tell "no" from "could not find out". The default kOk stands for no quiet code,
  // hence the first test.
  if (quiet != absl::StatusCode::kOk && status.code() == quiet) return false;
  return scope.HandleStatus(status);
}

void NoChange(Options*) {}

}  // namespace

bool ExistsWithOp(absl::string_view name, Operation* op) {
  return Run(op, NoChange, [&](const Options& o) { return Exists(name, o); },
             absl::StatusCode::kNotFound);
}

bool ReadableWithOp(absl::string_view name, Operation* op) {
  return Run(op, NoChange, [&](const Options& o) { return Readable(name, o); },
             absl::StatusCode::kNotFound);
}

bool IsDirectoryWithOp(absl::string_view name, Operation* op) {
  // The quiet code differs from that of ExistsWithOp: FailedPrecondition is a plain false, while
  // NotFound is recorded as an error.
  return Run(op, NoChange, [&](const Options& o) { return IsDirectory(name, o); },
             absl::StatusCode::kFailedPrecondition);
}

bool StatWithOp(absl::string_view name, FileStat* out, Operation* op) {
  return Run(op, NoChange, [&](const Options& o) { return file::Stat(name, out, o); });
}

bool DeleteWithOp(absl::string_view name, Operation* op) {
  return Run(op, NoChange, [&](const Options& o) { return Delete(name, o); });
}

bool RenameWithOp(absl::string_view from, absl::string_view to, bool overwrite, Operation* op) {
  return Run(
      op, [&](Options* o) { o->mutable_rename_options()->set_overwrite(overwrite); },
      [&](const Options& o) { return Rename(from, to, o); });
}

bool CreateDirWithOp(absl::string_view name, uint16_t mode, Operation* op) {
  return Run(
      op, [&](Options* o) { o->mutable_create_dir()->mutable_stat()->set_mode(mode); },
      [&](const Options& o) { return CreateDir(name, o); });
}

bool CreateDirFullySpecifiedWithOp(absl::string_view name, Attr_t attributes, uint16_t mode,
                                   const char* group, Operation* op) {
  return Run(
      op,
      [&](Options* o) {
        tech::file::StatProto* stat = o->mutable_create_dir()->mutable_stat();
        stat->set_mode(mode);
        // A null group is passed as an empty string, since the setter cannot be given a null
        // pointer.
        stat->set_group(group == nullptr ? "" : group);
        SetStatProtoAttributes(attributes, stat);
      },
      [&](const Options& o) { return CreateDir(name, o); });
}

bool RecursivelyCreateDirWithOptions(absl::string_view name,
                                     const RecursiveCreateOptions& options) {
  return Run(
      options.operation,
      [&](Options* o) {
        tech::file::StatProto* stat = o->mutable_create_dir()->mutable_stat();
        SetStatProtoAttributes(options.attributes, stat);
        stat->set_mode(options.mode);
        stat->set_group(options.group);
      },
      [&](const Options& o) { return RecursivelyCreateDir(name, o); });
}

bool SetModeWithOp(absl::string_view name, uint16_t mode, Operation* op) {
  tech::file::StatProto stat;
  stat.set_mode(mode);
  // The mask names the mode alone, so the other fields of the stat are not part of the request.
  return Run(op, NoChange,
             [&](const Options& o) { return SetStat(name, tech::file::STAT_MODE, stat, o); });
}

bool BulkStatWithOp(const std::vector<std::string>& names, std::vector<bool>* ok,
                    std::vector<FileStat>* stats, Operation* op) {
  std::vector<absl::Status> statuses;
  return Run(op, NoChange, [&](const Options& o) {
    const absl::Status status = bulk::Stat(names, &statuses, stats, o);
    // Replaces the old contents of `ok` with one flag per name. For three names of which the
    // second is missing, it becomes true, false, true, and the call returns false with the error
    // on `op`. `ok` must not be null.
    ok->clear();
    for (const absl::Status& s : statuses) ok->push_back(s.ok());
    return status;
  });
}

bool DeleteDirWithOp(FileFactory* factory, absl::string_view name, Operation* op) {
  return Run(op, NoChange, [&](const Options& o) {
    // A failed directory check ends the call before the delete. No code is quiet here, so a name
    // that is not a directory is recorded as an error.
    absl::Status status = IsDirectory(name, o);
    if (status.ok()) status = factory->Delete(name, o);
    return status;
  });
}

void DeleteRecursivelyWithOp(FileFactory* factory, absl::string_view name,
                             int* undeleted_directories, int* undeleted_files, Operation* op) {
  // The result of Run is dropped. Callers learn of a failure from `op`, or from the log when it is
  // null, and from the two counters.
  Run(op, NoChange, [&](const Options& o) {
    return RecursivelyDeleteWithFactory(factory, name, undeleted_directories, undeleted_files, o);
  });
}

bool ExistsWithOp(FileFactory* factory, absl::string_view name, Operation* op) {
  tech::file::StatProto stat;
  // A zero mask asks for no fields; the status alone answers the question, and the stat is thrown
  // away.
  return Run(
      op, [](Options* o) { o->mutable_stat()->set_mask(0); },
      [&](const Options& o) { return factory->Stat(name, &stat, o); }, absl::StatusCode::kNotFound);
}

bool StatWithOp(FileFactory* factory, absl::string_view name, FileStat* out, Operation* op) {
  // Lives outside the Run call, so `out` is filled on return, whether or not the stat succeeded.
  StatProtoConverter converter(out);
  return Run(op, NoChange,
             [&](const Options& o) { return factory->Stat(name, converter.proto(), o); });
}

bool SetAttributesWithOp(FileFactory* factory, absl::string_view name, Attr_t attributes,
                         Operation* op) {
  return Run(op, NoChange, [&](const Options& o) {
    return SetAttributesInternal(factory, name, attributes, o);
  });
}

bool SetStatWithOp(FileFactory* factory, absl::string_view name, const SetStatOptions& options,
                   Operation* op) {
  tech::file::StatProto stat;
  tech::file::StatMask mask;
  SetStatOptionsToStatProtoAndStatMask(options, &stat, &mask);
  return Run(op, NoChange, [&](const Options& o) { return factory->SetStat(name, mask, stat, o); });
}

bool SnapshotWithOp(FileFactory* factory, absl::string_view from, absl::string_view to,
                    uint16_t a, uint16_t b, Operation* op) {
  return Run(
      op,
      [&](Options* o) {
        o->mutable_snapshot()->set_int32_3(a);
        o->mutable_snapshot()->set_int32_4(b);
      },
      [&](const Options& o) { return factory->Snapshot(from, to, o); });
}

bool SnapshotWithOptions(FileFactory* factory, absl::string_view from, absl::string_view to,
                         const tech::file::SnapshotOptions& snapshot, Operation* op) {
  // The assignment replaces the whole snapshot message, including a destination token that came
  // from the operation.
  return Run(
      op, [&](Options* o) { *o->mutable_snapshot() = snapshot; },
      [&](const Options& o) { return factory->Snapshot(from, to, o); });
}

namespace {

Options MatchOptions(Options options, MatchType type, uint64_t mask) {
  // The mask is set after the merge, so it overrides one that the match mode may bring.
  options.MergeFrom(MatchMode(type));
  options.mutable_stat()->set_mask(mask);
  return options;
}

// The names of the entries whose stat succeeded.
absl::Status MatchNames(FileFactory* factory, absl::string_view pattern,
                        std::vector<std::string>* names, const Options& options) {
  return factory->Match(
      pattern,
      FileFactory::StatProtoCallback(
          [names](absl::string_view name, const absl::StatusOr<tech::file::StatProto>& stat,
                  bool*) {
            // An entry whose stat failed is skipped without stopping the match, and its error is
            // not reported.
            if (stat.ok()) names->emplace_back(name);
          }),
      options);
}

}  // namespace

bool MatchWithOp(FileFactory* factory, absl::string_view pattern,
                 std::vector<std::string>* names, MatchType type, Operation* op) {
  return Run(op, NoChange, [&](const Options& o) {
    return MatchNames(factory, pattern, names, MatchOptions(o, type, 0));
  });
}

bool MatchStatWithOp(FileFactory* factory, absl::string_view pattern,
                     std::vector<std::string>* names, std::vector<FileStat>* stats,
                     MatchType type, tech::file::StatMask mask, Operation* op) {
  return Run(op, NoChange, [&](const Options& o) {
    // Matches are appended to what the caller already has, so the old sizes are needed to undo
    // this call's part.
    const size_t names_before = names->size();
    const size_t stats_before = stats->size();
    absl::Status entry_error;
    absl::Status status = factory->Match(
        pattern,
        FileFactory::StatProtoCallback(
            [&](absl::string_view name, const absl::StatusOr<tech::file::StatProto>& stat,
                bool* stop) {
              if (!stat.ok()) {
                // The first entry that fails stops the match. Its status is kept aside because the
                // callback cannot return it.
                entry_error = stat.status();
                *stop = true;
                return;
              }
              names->emplace_back(name);
              ConvertStatProtoToFileStat(*stat, &stats->emplace_back());
            }),
        MatchOptions(o, type, static_cast<uint64_t>(mask)));
    // One bad entry voids the whole result: with two names beforehand and a failure on the third
    // match, `names` shrinks back to two, and `stats` likewise to its old size. An error from
    // Match itself takes precedence over the entry's.
    if (!entry_error.ok()) {
      names->resize(names_before);
      stats->resize(stats_before);
      if (status.ok()) status = util::Annotate(entry_error, "Individual Stat() failed.");
    }
    return status;
  });
}

bool CloseWithOp(File* file, Operation* op) {
  return Run(op, NoChange, [&](const Options& o) { return file->Close(o); });
}

bool FlushWithOp(File* file, Operation* op) {
  return Run(op, NoChange, [&](const Options& o) { return file->Flush(o); });
}

bool SyncWithOp(File* file, Operation* op) {
  // A sync is a flush with a stronger flush type, not a separate file call.
  return Run(
      op, [](Options* o) { o->mutable_flush()->set_flush_type(tech::file::FlushOptions::FROM_MACHINE); },
      [&](const Options& o) { return file->Flush(o); });
}

bool StatWithOp(File* file, FileStat* out, Operation* op) {
  return Run(op, NoChange, [&](const Options& o) { return file->Stat(out, o); });
}

namespace {

// Without an offset the data goes through Write, with one through PWrite. `n` must not be
// negative, because it becomes an unsigned length; the two callers check that first.
int64_t WriteBytes(File* file, std::optional<int64_t> offset, const void* buffer, int64_t n,
                   Operation* op) {
  WithOperation scope(op);
  const Options options = OptionsFromOperation(op);
  const absl::Cord data(absl::string_view(static_cast<const char*>(buffer), n));
  int64_t written = 0;
  const absl::Status status = offset.has_value()
                                  ? file->PWrite(*offset, data, &written, options)
                                  : file->Write(data, &written, options);
  scope.HandleStatus(status);
  // Returns the bytes written even on failure: if 4 of 10 go out before an error, the result is 4
  // and the error is on the operation.
  return written;
}

int64_t ReadBytes(File* file, std::optional<int64_t> offset, void* buffer, uint64_t n,
                  Operation* op) {
  // The file calls take a signed count, so a larger size would turn negative in the cast below.
  if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    SetOpStatus(absl::InvalidArgumentError("size must fit into signed int64_t"), op);
    return -1;
  }
  WithOperation scope(op);
  Options options = OptionsFromOperation(op);
  // Lets a read near the end of the file deliver what is there instead of failing for being short.
  options.mutable_read()->set_allow_partial_read(true);
  absl::Cord cord;
  const int64_t count = static_cast<int64_t>(n);
  const absl::Status status = offset.has_value() ? file->PRead(*offset, &cord, count, options)
                                                 : file->Read(&cord, count, options);
  // Bytes that arrived count more than the status. Asking for 100 with 40 left returns 40; the
  // next read gets nothing and returns 0, as OutOfRange means end of file. Other failures without
  // data return -1 and are recorded.
  if (!cord.empty()) {
    // A reader that returns more than it was asked for must not overrun.
    return static_cast<int64_t>(TOLVAx_CopyCordPrefix(cord, n, static_cast<char*>(buffer)));
  }
  if (status.ok() || absl::IsOutOfRange(status)) return 0;
  scope.HandleStatus(status);
  return -1;
}

}  // namespace

int64_t WriteWithOp(File* file, const void* buffer, int64_t n, Operation* op) {
  if (n < 0) {
    SetOpStatus(absl::InvalidArgumentError("size must be non-negative"), op);
    return -1;
  }
  return WriteBytes(file, std::nullopt, buffer, n, op);
}

int64_t PWriteWithOp(File* file, int64_t offset, const void* buffer, int64_t n, Operation* op) {
  if (n < 0) {
    SetOpStatus(absl::InvalidArgumentError("size must be non-negative"), op);
    return -1;
  }
  return WriteBytes(file, offset, buffer, n, op);
}

int64_t ReadWithOp(File* file, void* buffer, uint64_t n, Operation* op) {
  return ReadBytes(file, std::nullopt, buffer, n, op);
}

int64_t PReadWithOp(File* file, int64_t offset, void* buffer, uint64_t n, Operation* op) {
  return ReadBytes(file, offset, buffer, n, op);
}

// Opens under the operation's context if there is one, and otherwise under the caller's own.
// Returns null on failure.
File* OpenWithOptions(absl::string_view name, const char* mode, const FileOpenOptions& o) {
  const std::string canonical = File::CanonicalizeFileName(name);
  const Options options = OptionsFromFileOpenOptions(o);
  std::optional<base::WithContext> scope;
  if (o.operation != nullptr) scope.emplace(ContextFromOperation(o.operation));
  File* f = nullptr;
  const absl::Status status = Open(canonical, mode, &f, options);
  // Stores success as well, so an operation reused after an error is reset by a good open.
  SetOpStatus(status, o.operation);
  if (!status.ok()) return nullptr;
  // An OK status without a file is turned into an internal error, so that a null result comes with
  // a recorded reason.
  if (f == nullptr) {
    LOG(ERROR) << "status OK but File* is nullptr; file " << name;
    SetOpStatus(absl::InternalError(
                    absl::StrCat(name, ": OpenWithOptions status OK but file is nullptr")),
                o.operation);
  }
  return f;
}

absl::Status Stat(File* file, FileStat* out, const Options& options) {
  StatProtoConverter converter(out);
  return file->Stat(converter.proto(), options);
}

absl::Status Stat(FileFactory* factory, absl::string_view name, FileStat* out,
                  const Options& options) {
  tech::file::StatProto proto;
  // Unlike the File overload above, this one leaves `out` untouched on failure. A null `out` is
  // accepted.
  const absl::Status status = factory->Stat(name, &proto, options);
  if (status.ok() && out != nullptr) ConvertStatProtoToFileStat(proto, out);
  return status;
}

bool Match(FileFactory* factory, absl::string_view pattern, std::vector<std::string>* names,
           MatchType type) {
  // There is no operation to report to, so the status is reduced to true or false. Names found
  // before a failure stay in the list.
  return MatchNames(factory, pattern, names, MatchOptions(Options(), type, 0)).ok();
}

absl::Status Match(FileFactory* factory, absl::string_view pattern,
                   const std::function<void(absl::string_view, FileStat*, bool*)>& fn,
                   const Options& options) {
  // One FileStat serves all entries and is overwritten by the next, so `fn` must copy what it
  // wants to keep.
  FileStat shared;
  return factory->Match(
      pattern,
      FileFactory::StatProtoCallback(
          [&](absl::string_view name, const absl::StatusOr<tech::file::StatProto>& stat,
              bool* stop) {
            if (!stat.ok()) {
              // A null stat tells `fn` that the entry's stat failed. The match goes on unless `fn`
              // sets the stop flag.
              fn(name, nullptr, stop);
              return;
            }
            ConvertStatProtoToFileStat(*stat, &shared);
            fn(name, &shared, stop);
          }),
      options);
}

bool SetAttributes(FileFactory* factory, absl::string_view name, Attr_t attributes) {
  return SetAttributesInternal(factory, name, attributes, Defaults()).ok();
}

bool Snapshot(FileFactory* factory, absl::string_view from, absl::string_view to, uint16_t a,
              uint16_t b) {
  Options options;
  options.mutable_snapshot()->set_int32_3(a);
  options.mutable_snapshot()->set_int32_4(b);
  return factory->Snapshot(from, to, options).ok();
}

bool Statfs(FileFactory* factory, absl::string_view name, int64_t* total, int64_t* used,
            int64_t* free) {
  tech::file::FSStat fs;
  // On failure the three outputs keep their old values.
  if (!factory->FSStat(name, &fs, Defaults()).ok()) return false;
  // Converts a 128-bit byte count to KiB, rounding up: 1024 gives 1 and 1025 gives 2. A count with
  // high64 = 1 and low64 = 0 is 2^64 bytes, or 2^54 KiB, which fits; results beyond the int64_t
  // range are capped at its maximum.
  auto kib = [](const tech::file::Unsigned128& bytes) {
    const absl::uint128 value = absl::MakeUint128(bytes.high64(), bytes.low64());
    // Rounded up without overflowing the 128 bits.
    const absl::uint128 rounded = value / 1024 + (value % 1024 != 0 ? 1 : 0);
    const absl::uint128 max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return static_cast<int64_t>(rounded > max ? max : rounded);
  };
  *total = kib(fs.total_bytes());
  *used = kib(fs.used_bytes());
  *free = kib(fs.free_bytes());
  return true;
}

}  // namespace compatibility
}  // namespace file
