// NestedModelLoad: counts the loads of models that hold other models (the
// composed and double-level language models) under way on this thread. A
// file may name such a model inside itself, and a crafted one nesting them
// without end would exhaust the stack.
//
//   NestedModelLoad nesting;
//   if (!nesting.within_limit()) return Error("Models nest too deeply.");
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_NESTED_MODEL_LOAD_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_NESTED_MODEL_LOAD_H_

namespace i18n_input::engine::hmm {

class NestedModelLoad {
 public:
  // Loads nested deeper than this, whatever their kinds, are refused.
  static constexpr int kMaxDepth = 8;

  NestedModelLoad() { ++Depth(); }
  ~NestedModelLoad() { --Depth(); }
  NestedModelLoad(const NestedModelLoad&) = delete;
  NestedModelLoad& operator=(const NestedModelLoad&) = delete;

  // Whether this load, counted with the loads it lies in, is within kMaxDepth.
  bool within_limit() const { return Depth() <= kMaxDepth; }

 private:
  static int& Depth() {
    static thread_local int depth = 0;
    return depth;
  }
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_NESTED_MODEL_LOAD_H_
