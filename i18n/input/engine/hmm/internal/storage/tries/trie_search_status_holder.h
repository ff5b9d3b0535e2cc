// TrieSearchStatusHolder: the set of trie states one breadth-first search
// status stands in, for searches that can be in several nodes at once
// (wildcards). One state is held without a vector, since most statuses have
// exactly one.
//
//   TrieSearchStatusHolder<unsigned> holder;
//   holder.Add(5);
//   holder.Add(9);    // now a vector {5, 9}
//   holder.size();    // 2
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_SEARCH_STATUS_HOLDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_SEARCH_STATUS_HOLDER_H_

#include <cstddef>
#include <utility>
#include <vector>

namespace i18n_input::engine::hmm {

template <typename S>
class TrieSearchStatusHolder {
 public:
  TrieSearchStatusHolder() = default;
  TrieSearchStatusHolder(const TrieSearchStatusHolder& other) { CopyFrom(other); }
  TrieSearchStatusHolder& operator=(const TrieSearchStatusHolder& other) {
    if (this != &other) {
      CleanUp();
      CopyFrom(other);
    }
    return *this;
  }
  TrieSearchStatusHolder(TrieSearchStatusHolder&& other) noexcept
      : single_(other.single_), ptr_(other.ptr_) {
    other.single_ = true;
    other.ptr_ = nullptr;
  }
  TrieSearchStatusHolder& operator=(TrieSearchStatusHolder&& other) noexcept {
    if (this != &other) {
      CleanUp();
      std::swap(single_, other.single_);
      std::swap(ptr_, other.ptr_);
    }
    return *this;
  }
  ~TrieSearchStatusHolder() { CleanUp(); }

  void Add(const S& state) {
    if (single_ && ptr_ == nullptr) {
      ptr_ = new S(state);
    } else if (single_) {
      S* one = static_cast<S*>(ptr_);
      ptr_ = new std::vector<S>{std::move(*one), state};
      delete one;
      single_ = false;
    } else {
      Many()->push_back(state);
    }
  }

  size_t size() const {
    if (single_) return ptr_ == nullptr ? 0 : 1;
    return Many()->size();
  }
  bool empty() const { return size() == 0; }
  const S& operator[](size_t i) const {
    return single_ ? *static_cast<const S*>(ptr_) : (*Many())[i];
  }

  // Frees the states; the holder is empty afterwards.
  void CleanUp() {
    if (single_) {
      delete static_cast<S*>(ptr_);
    } else {
      delete Many();
    }
    single_ = true;
    ptr_ = nullptr;
  }

 private:
  std::vector<S>* Many() const { return static_cast<std::vector<S>*>(ptr_); }

  void CopyFrom(const TrieSearchStatusHolder& other) {
    single_ = other.single_;
    if (other.ptr_ == nullptr) {
      ptr_ = nullptr;
    } else if (other.single_) {
      ptr_ = new S(*static_cast<const S*>(other.ptr_));
    } else {
      ptr_ = new std::vector<S>(*other.Many());
    }
  }

  bool single_ = true;
  void* ptr_ = nullptr;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_SEARCH_STATUS_HOLDER_H_
