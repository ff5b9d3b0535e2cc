// The record of one file call: what the call reads (deadline, priority,
// traffic class, credential tokens, data checksum, census id) and what it
// leaves (status, state). Records are filled from the current context and a
// file::Options.
//
//   std::unique_ptr<file::Operation> op(file::NewOperationFromContextAndOptions(options));
//   op->InternalStart("Open", name);
//   op->set_status(DoOpen(...));
//   op->InternalFinish();
#ifndef TOLVA_FILE_BASE_OPTIONS_OPERATION_H_
#define TOLVA_FILE_BASE_OPTIONS_OPERATION_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/flags/declare.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"
#include "base/context/context.h"
#include "file/base/options/file_options.pb.h"
#include "net/base/traffic_class.h"
#include "security/credential_token/credential_token.pb.h"
#include "stats/census/cid.h"
#include "util/priority.h"

// When not empty, the priority name ("besteffort", "expedited", "assured")
// every new record starts with.
ABSL_DECLARE_FLAG(std::string, fileops_default_priority);

namespace credential_token {

// Field 2 byte for byte (absent counts as empty) and field 1 element by
// element, in order; presence is not compared.
bool IsEqual(const EndUserCredentialToken& a, const EndUserCredentialToken& b);

}  // namespace credential_token

namespace file {

class Operation {
 public:
  enum State { NOT_STARTED = 0, ACTIVE = 1, FINISHED = 2 };

  // A name in --fileops_default_priority that is no priority is fatal.
  Operation();
  // Destroying an ACTIVE record is fatal.
  ~Operation();
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  // Everything but the state; tokens are deep copies.
  void CopyFrom(const Operation& other);

  // ACTIVE and status OK; fatal when already ACTIVE. The names are not kept.
  void InternalStart(absl::string_view method, absl::string_view file_name);
  // FINISHED; fatal unless ACTIVE.
  void InternalFinish();
  State state() const { return state_; }

  absl::Status status() const { return status_; }
  // Stored in the canonical error space: same code and message, payloads
  // kept.
  void set_status(absl::Status status);
  void ClearError() { status_ = absl::OkStatus(); }

  absl::Time deadline() const { return deadline_; }
  void set_deadline(absl::Time deadline) { deadline_ = deadline; }

  util::Priority priority() const { return priority_; }
  bool has_priority() const { return has_priority_; }
  void set_priority(util::Priority priority) {
    priority_ = priority;
    has_priority_ = true;
  }

  const net_base::OptionalTrafficClass& traffic_class() const { return traffic_class_; }
  void set_traffic_class(const net_base::OptionalTrafficClass& tc) { traffic_class_ = tc; }

  // Null when none is held.
  const credential_token::EndUserCredentialToken* user_token() const { return user_token_.get(); }
  const credential_token::EndUserCredentialToken* destination_user_token() const {
    return destination_user_token_.get();
  }
  void set_user_token(const credential_token::EndUserCredentialToken& token);
  void set_destination_user_token(const credential_token::EndUserCredentialToken& token);

  bool has_data_crc() const { return has_data_crc_; }
  // Fatal unless has_data_crc().
  uint32_t data_crc() const;
  void set_data_crc(uint32_t crc) {
    data_crc_ = crc;
    has_data_crc_ = true;
  }

  bool operation_flag() const { return operation_flag_; }
  void set_operation_flag(bool flag) { operation_flag_ = flag; }

  const stats_census::CID& cid() const { return cid_; }
  stats_census::CID* mutable_cid() { return &cid_; }

 private:
  absl::Status status_;
  absl::Time deadline_ = absl::InfiniteFuture();
  util::Priority priority_ = util::kBestEffortPriority;
  stats_census::CID cid_;
  net_base::OptionalTrafficClass traffic_class_;
  std::unique_ptr<credential_token::EndUserCredentialToken> user_token_;
  std::unique_ptr<credential_token::EndUserCredentialToken> destination_user_token_;
  uint32_t data_crc_ = 0;
  State state_ = NOT_STARTED;
  bool operation_flag_ = false;
  bool has_priority_ = false;
  bool has_data_crc_ = false;
};

// Fills `op` from the current context's deadline (unless it is the infinite
// future) and from `options`: user token, traffic class, priority, write
// checksum, the open or stat operation flag, and the destination token of
// the copy, else the snapshot, else the rename options (a conflict between
// them logs an error naming the options and keeps the preferred one).
void OperationFromContextAndOptions(Operation* op, const Options& options);
// A new record, owned by the caller, filled as above.
Operation* NewOperationFromContextAndOptions(const Options& options);

// Census ids do not travel through trace contexts here: both do nothing.
void CidToContext(const stats_census::CID& cid, TraceContext* trace,
                  base::ContextBuilder* builder);
void PopulateCidFromCurrentTraceContext(stats_census::CID* cid);

}  // namespace file

#endif  // TOLVA_FILE_BASE_OPTIONS_OPERATION_H_
