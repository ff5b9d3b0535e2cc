/*
 * Keeps a per-thread chain of audits through a thread-local pointer to the innermost one, and
 * turns a start and a budget into a fixed deadline.
 */
#include "translating/offline/translator/api/answer_audit.h"

#include "absl/strings/str_cat.h"

namespace translating::offline::translator {
namespace {

thread_local AnswerAudit* current_audit = nullptr;

}  // namespace

AnswerAudit::AnswerAudit(absl::Duration budget, absl::Time start)
    : enclosing_(current_audit), budget_(budget), deadline_(start + budget) {
  current_audit = this;
}

// Restores the audit that was current at construction, so audits must end in reverse order on
// their own thread.
AnswerAudit::~AnswerAudit() { current_audit = enclosing_; }

AnswerAudit* AnswerAudit::Current() { return current_audit; }

absl::Status AnswerAudit::CheckDeadline() const {
  if (absl::Now() < deadline_) return absl::OkStatus();
  return absl::DeadlineExceededError(
      absl::StrCat("The package check ran past its budget of ",
                   absl::FormatDuration(budget_)));
}

}  // namespace translating::offline::translator
