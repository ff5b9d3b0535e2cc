// The abstract transition system and its per-sentence state. Concrete
// systems register by name in the "transition system" registry:
//
//   std::unique_ptr<ParserTransitionSystem> system(ParserTransitionSystem::Create("sort"));
//   ParserState state(&sentence, system->NewTransitionState(false));
//   if (system->IsAllowedAction(action, state)) system->PerformAction(action, &state);
//
// A system has no per-sentence data of its own: one object serves every
// state, from several threads at once.
#ifndef NLP_POMAR_COMPONENTS_DEPENDENCIES_MOBILE_PARSER_TRANSITIONS_H_
#define NLP_POMAR_COMPONENTS_DEPENDENCIES_MOBILE_PARSER_TRANSITIONS_H_

#include <string>

#include "nlp/pomar/components/common/mobile/registry.h"
#include "nlp/pomar/components/common/mobile/sentence.pb.h"
#include "nlp/pomar/components/common/mobile/task_context.h"
#include "nlp/pomar/components/dependencies/mobile/parser_state.h"

namespace nlp_pomar {
namespace mobile {

// What a concrete system keeps per sentence; owned by its ParserState.
class ParserTransitionState {
 public:
  ParserTransitionState() = default;
  ParserTransitionState(const ParserTransitionState&) = delete;
  ParserTransitionState& operator=(const ParserTransitionState&) = delete;
  virtual ~ParserTransitionState() = default;

  // A new copy, owned by the caller.
  virtual ParserTransitionState* Clone() const = 0;
  // Called by the ParserState constructor.
  virtual void Init(ParserState* state) = 0;
  // Writes the result of a final state into `sentence`.
  virtual void AddParseToDocument(const ParserState& state, bool rewrite_root_labels,
                                  Sentence* sentence) = 0;
};

class ParserTransitionSystem : public RegisterableClass<ParserTransitionSystem> {
 public:
  ParserTransitionSystem() = default;
  ParserTransitionSystem(const ParserTransitionSystem&) = delete;
  ParserTransitionSystem& operator=(const ParserTransitionSystem&) = delete;
  virtual ~ParserTransitionSystem() = default;

  virtual void Setup(TaskContext* context) {}
  virtual int GetDefaultAction(const ParserState& state) const = 0;
  // The action that leads towards the gold result the sentence carries.
  virtual int GetNextGoldAction(const ParserState& state) const = 0;
  virtual bool IsAllowedAction(int action, const ParserState& state) const = 0;
  virtual void PerformActionWithoutHistory(int action, ParserState* state) const = 0;
  virtual bool IsDeterministicState(const ParserState& state) const = 0;
  virtual bool IsFinalState(const ParserState& state) const = 0;
  virtual std::string ActionAsString(int action, const ParserState& state) const = 0;
  // A new state for one sentence, owned by the caller.
  virtual ParserTransitionState* NewTransitionState(bool load_gold_order) const = 0;

  void PerformAction(int action, ParserState* state) const {
    PerformActionWithoutHistory(action, state);
  }
};

}  // namespace mobile
}  // namespace nlp_pomar

POMAR_DECLARE_CLASS_REGISTRY(nlp_pomar::mobile::ParserTransitionSystem);

#endif  // NLP_POMAR_COMPONENTS_DEPENDENCIES_MOBILE_PARSER_TRANSITIONS_H_
