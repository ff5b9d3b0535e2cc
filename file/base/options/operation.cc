/*
 * Implements the record that accompanies one file call. Filling copies the context's deadline and
 * the present options into it, after which the call starts it, sets a status and finishes it.
 * Starting resets the status, so one set earlier is lost. Calls in the wrong order end the process
 * through a CHECK instead of returning an error.
 */
#include "file/base/options/operation.h"

#include <utility>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "util/status/error_space.h"
#include "util/status/status.h"

ABSL_FLAG(std::string, fileops_default_priority, "",
          "When not empty, the priority (besteffort, expedited, assured) that file "
          "operation records start with.");

namespace credential_token {

bool IsEqual(const EndUserCredentialToken& a, const EndUserCredentialToken& b) {
  // Comparing the sizes first keeps the index loop within both lists.
  if (a.string_2() != b.string_2() || a.bytes_1_size() != b.bytes_1_size()) return false;
  for (int i = 0; i < a.bytes_1_size(); ++i) {
    if (a.bytes_1(i) != b.bytes_1(i)) return false;
  }
  return true;
}

}  // namespace credential_token

namespace file {
namespace {

std::unique_ptr<credential_token::EndUserCredentialToken> CopyOf(
    const credential_token::EndUserCredentialToken* token) {
  // Null gives null, so copying from a record without a token also drops the one the target held.
  if (token == nullptr) return nullptr;
  return std::make_unique<credential_token::EndUserCredentialToken>(*token);
}

// Logs when `other` (of the options named `other_name`) holds a token that
// differs from the chosen one. The tokens themselves are never written out.
void WarnIfDifferent(const credential_token::EndUserCredentialToken& chosen,
                     absl::string_view chosen_name, bool has_other,
                     const credential_token::EndUserCredentialToken& other,
                     absl::string_view other_name) {
  // `has_other` is needed because the getter of an absent field returns an empty default message,
  // which would otherwise count as a different token.
  if (has_other && !credential_token::IsEqual(chosen, other)) {
    LOG(ERROR) << chosen_name << " and " << other_name
               << " options carry different destination credential tokens; using the "
               << chosen_name << " options' token";
  }
}

}  // namespace

Operation::Operation() {
  const std::string name = absl::GetFlag(FLAGS_fileops_default_priority);
  if (!name.empty()) {
    // Writes the member directly, so has_priority() stays false and the flag's default is not
    // taken for a priority someone set.
    CHECK(util::String2Priority(name, &priority_)) << "Unknown priority " << name;
  }
}

Operation::~Operation() { CHECK(state_ != ACTIVE) << ": deleting active operation"; }

void Operation::CopyFrom(const Operation& other) {
  if (&other == this) return;
  // Copied member by member, so a new field needs a line here. `state_` is left out: the target
  // keeps its own place in the start and finish order.
  status_ = other.status_;
  deadline_ = other.deadline_;
  priority_ = other.priority_;
  has_priority_ = other.has_priority_;
  operation_flag_ = other.operation_flag_;
  cid_.CopyFrom(other.cid_);
  traffic_class_ = other.traffic_class_;
  user_token_ = CopyOf(other.user_token_.get());
  destination_user_token_ = CopyOf(other.destination_user_token_.get());
  data_crc_ = other.data_crc_;
  has_data_crc_ = other.has_data_crc_;
}

void Operation::InternalStart(absl::string_view /*method*/, absl::string_view /*file_name*/) {
  // A FINISHED record passes and can be started again; its deadline, tokens and checksum stay from
  // before.
  CHECK(state_ != ACTIVE) << ": restarting active operation";
  state_ = ACTIVE;
  status_ = absl::OkStatus();
}

void Operation::InternalFinish() {
  CHECK(state_ == ACTIVE) << ": finishing operation that was not started";
  state_ = FINISHED;
}

void Operation::set_status(absl::Status status) {
  status_ = util::SetErrorSpaceAndCode(status, util::CanonicalErrorSpace(),
                                       static_cast<int>(status.code()));
}

void Operation::set_user_token(const credential_token::EndUserCredentialToken& token) {
  user_token_ = CopyOf(&token);
}

void Operation::set_destination_user_token(const credential_token::EndUserCredentialToken& token) {
  destination_user_token_ = CopyOf(&token);
}

uint32_t Operation::data_crc() const {
  // Zero is a possible checksum, so a separate flag tells whether one was set.
  CHECK(has_data_crc_);
  return data_crc_;
}

void OperationFromContextAndOptions(Operation* op, const Options& options) {
  CHECK(op != nullptr);
  const absl::Time deadline = base::CurrentContext().deadline();
  // Filling does not reset the record: with no context deadline, one already set on `op` stays,
  // and the same goes for options that are absent.
  if (deadline != absl::InfiniteFuture()) op->set_deadline(deadline);
  if (options.has_user_token()) op->set_user_token(options.user_token());
  if (options.has_traffic_class()) {
    op->set_traffic_class(net_base::OptionalTrafficClass(options.traffic_class()));
  }
  if (options.has_priority()) op->set_priority(options.priority());
  // An absent `write` reads as its default message, so the outer field needs no test.
  if (options.write().has_data_crc()) op->set_data_crc(options.write().data_crc());
  // The flag is only raised here; a true value from before stays when both options are false.
  if (options.open_file().operation_flag() || options.stat().operation_flag()) {
    op->set_operation_flag(true);
  }

  const bool copy = options.copy().has_destination_user_token();
  const bool snapshot = options.snapshot().has_destination_user_token();
  const bool rename = options.rename_options().has_destination_user_token();
  // For an absent field these refer to a default message, so they can be bound before presence is
  // known.
  const auto& copy_token = options.copy().destination_user_token();
  const auto& snapshot_token = options.snapshot().destination_user_token();
  const auto& rename_token = options.rename_options().destination_user_token();
  // Preference runs copy, snapshot, rename. With all three present and different, the copy token
  // is held and two errors are logged; snapshot and rename are not compared with each other.
  if (copy) {
    op->set_destination_user_token(copy_token);
    WarnIfDifferent(copy_token, "copy", snapshot, snapshot_token, "snapshot");
    WarnIfDifferent(copy_token, "copy", rename, rename_token, "rename");
  } else if (snapshot) {
    op->set_destination_user_token(snapshot_token);
    WarnIfDifferent(snapshot_token, "snapshot", rename, rename_token, "rename");
  } else if (rename) {
    op->set_destination_user_token(rename_token);
  }
  PopulateCidFromCurrentTraceContext(op->mutable_cid());
}

Operation* NewOperationFromContextAndOptions(const Options& options) {
  // The constructor applies the flag's priority first, so a priority in `options` replaces it.
  auto* op = new Operation;
  OperationFromContextAndOptions(op, options);
  return op;
}

void CidToContext(const stats_census::CID& /*cid*/, TraceContext* /*trace*/,
                  base::ContextBuilder* /*builder*/) {}

// Each fill from options calls this last, so a body added here would affect all records filled
// that way.
void PopulateCidFromCurrentTraceContext(stats_census::CID* /*cid*/) {}

}  // namespace file
