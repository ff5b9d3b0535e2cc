// Callback objects handed between libraries: Closure runs with no argument,
// Callback1 and Callback2 with one or two, ResultCallback1 with one and
// returns a value. A one-shot callback deletes itself at the end of Run; a
// repeatable one (IsRepeatable() true) may run any number of times and is
// deleted by whoever holds it. Deleting a callback that never ran is allowed.
//
//   void Done(Request* request, int code);
//   Callback1<int>* done = NewCallback(&Done, request);   // one-shot
//   done->Run(0);                                          // deletes itself
//
//   Closure* tick = NewPermanentCallback(&meter, &Meter::Tick);
//   tick->Run(); tick->Run();
//   delete tick;
//
// A holder that means to run a callback several times calls
// CheckIsRepeatable() first: a one-shot made with NewCallback ends the
// process there.
#ifndef TOLVA_BASE_CONTEXT_CALLBACK_H_
#define TOLVA_BASE_CONTEXT_CALLBACK_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

class Closure {
 public:
  virtual ~Closure();
  virtual bool IsRepeatable() const { return false; }
  virtual void CheckIsRepeatable() const {}
  virtual void Run() = 0;

 private:
  // Anchors the type's virtual table in callback.cc.
  virtual void UnusedKeyMethod();
};

template <typename A1>
class Callback1 {
 public:
  virtual ~Callback1() = default;
  virtual bool IsRepeatable() const { return false; }
  virtual void CheckIsRepeatable() const {}
  virtual void Run(A1 a1) = 0;
};

template <typename A1, typename A2>
class Callback2 {
 public:
  virtual ~Callback2() = default;
  virtual bool IsRepeatable() const { return false; }
  virtual void CheckIsRepeatable() const {}
  virtual void Run(A1 a1, A2 a2) = 0;
};

template <typename R, typename A1>
class ResultCallback1 {
 public:
  virtual ~ResultCallback1() = default;
  virtual bool IsRepeatable() const { return false; }
  virtual void CheckIsRepeatable() const {}
  virtual R Run(A1 a1) = 0;
};

struct CallbackUtils_ {
  // Ends the process: "A <name> made with NewCallback() is not a repeatable
  // callback!".
  [[noreturn]] static void FailIsRepeatable(const char* name);
};

namespace callback_internal {

template <typename... T>
struct TypeList {};

// The callback type whose Run takes `Args` and returns R.
template <typename R, typename Args>
struct CallbackFor;
template <>
struct CallbackFor<void, TypeList<>> {
  using type = Closure;
};
template <typename A1>
struct CallbackFor<void, TypeList<A1>> {
  using type = Callback1<A1>;
};
template <typename A1, typename A2>
struct CallbackFor<void, TypeList<A1, A2>> {
  using type = Callback2<A1, A2>;
};
template <typename R, typename A1>
struct CallbackFor<R, TypeList<A1>> {
  using type = ResultCallback1<R, A1>;
};

// The name a one-shot callback gives when asked to repeat.
template <typename Base>
struct KindName;
template <>
struct KindName<Closure> {
  static constexpr const char* kName = "Closure";
};
template <typename A1>
struct KindName<Callback1<A1>> {
  static constexpr const char* kName = "Callback1";
};
template <typename A1, typename A2>
struct KindName<Callback2<A1, A2>> {
  static constexpr const char* kName = "Callback2";
};
template <typename R, typename A1>
struct KindName<ResultCallback1<R, A1>> {
  static constexpr const char* kName = "ResultCallback1";
};

// Splits the parameter list of a function: the first N are bound when the
// callback is made, the rest are passed to Run.
template <std::size_t N, typename Bound, typename Rest>
struct SplitParams {
  using bound = Bound;
  using rest = Rest;
};
template <std::size_t N, typename... B, typename H, typename... R>
  requires(N > 0)
struct SplitParams<N, TypeList<B...>, TypeList<H, R...>>
    : SplitParams<N - 1, TypeList<B..., H>, TypeList<R...>> {};

// A function (or member function with its object first) with bound
// arguments; the run arguments follow the bound ones.
template <typename F, typename... Bound>
class Binder {
 public:
  template <typename G, typename... B>
  Binder(std::in_place_t, G&& f, B&&... bound)
      : f_(std::forward<G>(f)), bound_(std::forward<B>(bound)...) {}

  template <typename... Args>
  decltype(auto) operator()(Args&&... args) {
    return std::apply(
        [&](Bound&... bound) -> decltype(auto) {
          return std::invoke(f_, bound..., std::forward<Args>(args)...);
        },
        bound_);
  }

 private:
  F f_;
  std::tuple<Bound...> bound_;
};

// Overrides Run of `Base` by forwarding to Impl::Invoke.
template <typename Base, typename Impl>
class RunAdapter;
template <typename Impl>
class RunAdapter<Closure, Impl> : public Closure {
 public:
  void Run() override { static_cast<Impl*>(this)->Invoke(); }
};
template <typename A1, typename Impl>
class RunAdapter<Callback1<A1>, Impl> : public Callback1<A1> {
 public:
  void Run(A1 a1) override { static_cast<Impl*>(this)->Invoke(std::forward<A1>(a1)); }
};
template <typename A1, typename A2, typename Impl>
class RunAdapter<Callback2<A1, A2>, Impl> : public Callback2<A1, A2> {
 public:
  void Run(A1 a1, A2 a2) override {
    static_cast<Impl*>(this)->Invoke(std::forward<A1>(a1), std::forward<A2>(a2));
  }
};
template <typename R, typename A1, typename Impl>
class RunAdapter<ResultCallback1<R, A1>, Impl> : public ResultCallback1<R, A1> {
 public:
  R Run(A1 a1) override { return static_cast<Impl*>(this)->Invoke(std::forward<A1>(a1)); }
};

// The one-shot kind NewCallback makes.
template <typename Base, typename F>
class OneShotCallback final : public RunAdapter<Base, OneShotCallback<Base, F>> {
 public:
  explicit OneShotCallback(F f) : f_(std::move(f)) {}
  void CheckIsRepeatable() const override {
    CallbackUtils_::FailIsRepeatable(KindName<Base>::kName);
  }
  template <typename... Args>
  decltype(auto) Invoke(Args&&... args) {
    std::unique_ptr<OneShotCallback> self(this);  // deleted once Run returns
    return f_(std::forward<Args>(args)...);
  }

 private:
  F f_;
};

// The repeatable kind: runs as often as asked and never deletes itself.
template <typename Base, typename F>
class FunctorCallback final : public RunAdapter<Base, FunctorCallback<Base, F>> {
 public:
  explicit FunctorCallback(F f) : f_(std::move(f)) {}
  bool IsRepeatable() const override { return true; }
  template <typename... Args>
  decltype(auto) Invoke(Args&&... args) {
    return f_(std::forward<Args>(args)...);
  }

 private:
  F f_;
};

template <typename T>
using Stored = std::remove_cv_t<std::remove_reference_t<T>>;

template <template <typename, typename> class Kind, typename R, typename... BoundParams,
          typename... RunParams, typename F, typename... B>
auto* MakeSplitCallback(TypeList<BoundParams...>, TypeList<RunParams...>, F&& f, B&&... bound) {
  using Base = typename CallbackFor<R, TypeList<RunParams...>>::type;
  using Fn = Binder<Stored<F>, Stored<BoundParams>...>;
  Base* callback = new Kind<Base, Fn>(Fn(std::in_place, std::forward<F>(f), std::forward<B>(bound)...));
  return callback;
}

template <template <typename, typename> class Kind, typename R, typename Params,
          typename F, typename... B>
auto* MakeCallback(F&& f, B&&... bound) {
  using Split = SplitParams<sizeof...(B), TypeList<>, Params>;
  return MakeSplitCallback<Kind, R>(typename Split::bound{}, typename Split::rest{},
                                    std::forward<F>(f), std::forward<B>(bound)...);
}

}  // namespace callback_internal

// One-shot callbacks of a function or of a member function of `object`, with
// the first parameters bound to `bound` (copied into the callback). The
// result is the callback type of the remaining parameters: Closure,
// Callback1, Callback2, or ResultCallback1 for a one-parameter function that
// returns a value.
template <typename R, typename... Params, typename... B>
auto* NewCallback(R (*function)(Params...), B&&... bound) {
  return callback_internal::MakeCallback<callback_internal::OneShotCallback, R,
                                         callback_internal::TypeList<Params...>>(
      function, std::forward<B>(bound)...);
}
template <typename T, typename C, typename R, typename... Params, typename... B>
auto* NewCallback(T* object, R (C::*method)(Params...), B&&... bound) {
  return callback_internal::MakeCallback<callback_internal::OneShotCallback, R,
                                         callback_internal::TypeList<C*, Params...>>(
      method, static_cast<C*>(object), std::forward<B>(bound)...);
}
template <typename T, typename C, typename R, typename... Params, typename... B>
auto* NewCallback(const T* object, R (C::*method)(Params...) const, B&&... bound) {
  return callback_internal::MakeCallback<callback_internal::OneShotCallback, R,
                                         callback_internal::TypeList<const C*, Params...>>(
      method, static_cast<const C*>(object), std::forward<B>(bound)...);
}

// The same, repeatable.
template <typename R, typename... Params, typename... B>
auto* NewPermanentCallback(R (*function)(Params...), B&&... bound) {
  return callback_internal::MakeCallback<callback_internal::FunctorCallback, R,
                                         callback_internal::TypeList<Params...>>(
      function, std::forward<B>(bound)...);
}
template <typename T, typename C, typename R, typename... Params, typename... B>
auto* NewPermanentCallback(T* object, R (C::*method)(Params...), B&&... bound) {
  return callback_internal::MakeCallback<callback_internal::FunctorCallback, R,
                                         callback_internal::TypeList<C*, Params...>>(
      method, static_cast<C*>(object), std::forward<B>(bound)...);
}
template <typename T, typename C, typename R, typename... Params, typename... B>
auto* NewPermanentCallback(const T* object, R (C::*method)(Params...) const, B&&... bound) {
  return callback_internal::MakeCallback<callback_internal::FunctorCallback, R,
                                         callback_internal::TypeList<const C*, Params...>>(
      method, static_cast<const C*>(object), std::forward<B>(bound)...);
}

#endif  // TOLVA_BASE_CONTEXT_CALLBACK_H_
