/*
 * Steps through one key's token list, rebuilding each token in a single reused Token. The
 * constructor decodes the first token and Next the following ones, both through NextInternal,
 * which moves the state from MORE to LAST to FINISHED. Because the Token is reused, fields that a
 * new token does not store still hold the previous token's values, and the "as previous" forms
 * rely on that.
 */
#include "i18n/cjk/ja/i18n_kenro/dictionary/token_decode_iterator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "i18n/cjk/ja/i18n_kenro/base/util.h"

namespace i18n_kenro {
namespace dictionary {

// A null `ptr` counts as an empty list, so the iterator starts out done. `key_` is only a view:
// the key's bytes must outlive the iterator.
TokenDecodeIterator::TokenDecodeIterator(const SystemDictionaryCodecInterface* codec,
                                         const storage::louds::LoudsTrie* value_trie,
                                         const uint8_t* frequent_pos, size_t frequent_pos_size,
                                         absl::string_view key, const uint8_t* ptr, size_t length)
    : codec_(codec),
      value_trie_(value_trie),
      frequent_pos_(frequent_pos),
      frequent_pos_size_(frequent_pos_size),
      key_(key),
      ptr_(ptr),
      remaining_(ptr == nullptr ? 0 : length),
      info_(&token_) {
  token_.key.assign(key.data(), key.size());
  NextInternal();
}

void TokenDecodeIterator::Next() {
  // The last token is already decoded and has been on show; this step only ends the walk.
  if (state_ == LAST) {
    state_ = FINISHED;
    return;
  }
  if (state_ == MORE) NextInternal();
}

void TokenDecodeIterator::NextInternal() {
  // Saved before Clear, since a VALUE_AS_PREVIOUS token takes over this id.
  const int32_t previous_value_id = info_.value_id;
  info_.Clear();
  token_.extra_flag = 0;
  info_.token = &token_;

  // The codec reads up to kMaxTokenBytes without knowing where the list
  // ends: give it a zero-padded copy and check what it took.
  if (remaining_ == 0) {
    state_ = FINISHED;
    return;
  }
  uint8_t bytes[2 * SystemDictionaryCodecInterface::kMaxTokenBytes] = {};
  std::memcpy(bytes, ptr_, std::min(remaining_, sizeof(bytes)));
  int read = 0;
  const bool more = codec_->DecodeToken(bytes, &info_, &read);
  // A count above `remaining_` means the token ran into the zero padding, so it is dropped.
  if (read <= 0 || static_cast<size_t>(read) > remaining_) {
    state_ = FINISHED;
    return;
  }
  ptr_ += read;
  remaining_ -= read;
  if (!more) state_ = LAST;

  switch (info_.value_type) {
    case TokenInfo::VALUE_BY_ID: {
      if (value_trie_ == nullptr) {
        token_.value.clear();
        break;
      }
      if (info_.value_id < 0 || info_.value_id >= value_trie_->NumKeys()) {
        state_ = FINISHED;
        return;
      }
      token_.value.clear();
      char buffer[storage::louds::LoudsTrie::kKeyBufferSize];
      codec_->DecodeValue(value_trie_->RestoreKeyString(info_.value_id, buffer), &token_.value);
      break;
    }
    case TokenInfo::VALUE_AS_PREVIOUS:
      // The text needs no work, as `token_.value` was not cleared; restoring the id lets a run of
      // such tokens pass it on.
      info_.value_id = previous_value_id;
      break;
    case TokenInfo::VALUE_IS_KEY:
      token_.value.assign(key_.data(), key_.size());
      break;
    case TokenInfo::VALUE_IS_KEY_KATAKANA:
      // Converted on first use and kept for the key's later tokens.
      if (!key_.empty() && key_katakana_.empty()) Util::HiraganaToKatakana(key_, &key_katakana_);
      token_.value = key_katakana_;
      break;
    default:
      LOG(ERROR) << "unknown value_type: " << static_cast<int>(info_.value_type);
      break;
  }
  if (info_.has_accent) absl::StrAppend(&token_.value, "_", info_.accent_type);
  if (info_.pos_type == TokenInfo::POS_FREQUENT) {
    if (info_.pos_index < 0 || static_cast<size_t>(info_.pos_index) >= frequent_pos_size_) {
      state_ = FINISHED;
      return;
    }
    uint32_t w;
    // memcpy because the table need not be aligned. The word 0x00050007 gives lid 5 and rid 7.
    std::memcpy(&w, frequent_pos_ + 4 * static_cast<size_t>(info_.pos_index), 4);
    token_.lid = static_cast<uint16_t>(w >> 16);
    token_.rid = static_cast<uint16_t>(w & 0xFFFF);
  }
}

}  // namespace dictionary
}  // namespace i18n_kenro
