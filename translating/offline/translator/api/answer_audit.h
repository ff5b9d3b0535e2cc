// AnswerAudit: what a package check learns of the answers that neural
// translations on its thread give, which an answer itself does not show:
// the sentence parts whose search ended no hypothesis (answered with their
// source, as every translation answers them) and the parts that translated
// to nothing. It also carries the check's deadline: a translation that
// reaches a batch past it fails with DEADLINE_EXCEEDED, so that a package
// whose check runs out of time is refused rather than waited for.
//
//   AnswerAudit audit(kBudget);
//   ... translate on this thread ...
//   if (audit.unended_searches() > 0) Refuse();
//
// Audits nest: only the innermost one of a thread notes. Ordinary
// translations, with no audit on their thread, answer as they always do.
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_API_ANSWER_AUDIT_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_API_ANSWER_AUDIT_H_

#include <cstdint>

#include "absl/status/status.h"
#include "absl/time/time.h"

namespace translating::offline::translator {

class AnswerAudit {
 public:
  // Audits the calling thread until destroyed; `budget` is the time the
  // audited translations may take from `start`.
  explicit AnswerAudit(absl::Duration budget = absl::InfiniteDuration(),
                       absl::Time start = absl::Now());
  ~AnswerAudit();
  AnswerAudit(const AnswerAudit&) = delete;
  AnswerAudit& operator=(const AnswerAudit&) = delete;

  // The innermost audit of the calling thread, or null.
  static AnswerAudit* Current();

  void NoteUnendedSearch() { ++unended_searches_; }
  void NoteEmptyAnswer() { ++empty_answers_; }
  // Parts whose search ended no hypothesis.
  int64_t unended_searches() const { return unended_searches_; }
  // Parts of text that translated to nothing.
  int64_t empty_answers() const { return empty_answers_; }

  // DEADLINE_EXCEEDED naming the budget once it has run out; OK before.
  absl::Status CheckDeadline() const;

 private:
  AnswerAudit* const enclosing_;
  const absl::Duration budget_;
  const absl::Time deadline_;
  int64_t unended_searches_ = 0;
  int64_t empty_answers_ = 0;
};

}  // namespace translating::offline::translator

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_API_ANSWER_AUDIT_H_
