/*
 * Opens the sections of a dictionary image and answers word look-ups from them. A look-up encodes
 * its text with the codec, follows the code through the key trie to a key id, and uses that id to
 * find the key's token list, whose values come from the value trie and whose POS ids may come from
 * the frequent POS table. Both look-ups share ReportTokens, which turns callback answers into
 * control flow. Init must succeed first; until then look-ups report nothing and MaxPosId returns
 * -1.
 */
#include "i18n/cjk/ja/i18n_kenro/tokenizer/dictionary.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "absl/log/log.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/base/util.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/token_decode_iterator.h"

namespace i18n_kenro {
namespace tokenizer {

using dictionary::TokenDecodeIterator;

// The file object keeps a pointer to file_codec_, so file_codec_ has to stay declared before
// file_: it is then built earlier and destroyed later.
Dictionary::Dictionary() : file_(std::make_unique<dictionary::DictionaryFile>(&file_codec_)) {}

Dictionary::~Dictionary() = default;

bool Dictionary::Init(const dictionary::SystemDictionaryCodecInterface* codec, const char* image,
                      int length) {
  // Cleared first and set again only once every section has opened, so a failed call disables
  // look-ups even when some members already refer to the new image.
  initialized_ = false;
  codec_ = codec;
  if (codec == nullptr) {
    LOG(ERROR) << "codec must not be nullptr";
    return false;
  }
  if (!file_->OpenFromImage(image, length)) {
    LOG(ERROR) << "Failed to open a dictionary file from image";
    return false;
  }
  const auto section = [this](const std::string& name, int* size) {
    return reinterpret_cast<const uint8_t*>(file_->GetSection(name, size));
  };
  int size = 0;
  const uint8_t* keys = section(codec->GetSectionNameForKey(), &size);
  if (keys == nullptr || !key_trie_.Open(keys, size, 0, 0, 0, 0, 0)) {
    LOG(ERROR) << "Failed to open key trie image.";
    return false;
  }
  const uint8_t* values = section(codec->GetSectionNameForValue(), &size);
  if (values == nullptr || !value_trie_.Open(values, size, 0, 0, 0, 0, 0)) {
    LOG(ERROR) << "Failed to open value trie image.";
    return false;
  }
  const uint8_t* tokens = section(codec->GetSectionNameForTokens(), &size);
  if (tokens == nullptr || !token_array_.Open(tokens, size)) {
    LOG(ERROR) << "Failed to open token array image.";
    return false;
  }
  frequent_pos_ = section(codec->GetSectionNameForPos(), &size);
  if (frequent_pos_ == nullptr) {
    LOG(ERROR) << "Failed to get frequent pos section.";
    return false;
  }
  // The section size is in bytes and an entry takes four: 10 bytes would give 2 entries, with the
  // rest ignored.
  frequent_pos_size_ = static_cast<size_t>(size) / 4;
  initialized_ = true;
  return true;
}

bool Dictionary::ReportTokens(absl::string_view key, int key_id, bool stop_unless_continue,
                              Callback* callback) const {
  size_t length = 0;
  // A key id without an element gives a null list; the length is then passed as 0 and the loop
  // reports no tokens.
  const uint8_t* list = token_array_.Get(key_id, &length);
  for (TokenDecodeIterator it(codec_, &value_trie_, frequent_pos_, frequent_pos_size_, key, list,
                              list == nullptr ? 0 : length);
       !it.Done(); it.Next()) {
    const Callback::ResultType r = callback->OnToken(key, it.Get());
    if (r == Callback::LOOKUP_STOP) return false;
    if (r == Callback::LOOKUP_SKIP_KEY) break;
    if (stop_unless_continue && r != Callback::LOOKUP_CONTINUE) break;
  }
  return true;
}

namespace {

// Bytes of text encoded at a time by LookupPrefix: keys are far shorter than
// the texts a tokenizer looks up at every position.
constexpr size_t kPrefixChunk = 16;

// The end of the chunk of `text` from `begin`: about kPrefixChunk bytes, not
// cutting a character. A chunk with bytes that do not decode runs to the
// end of the text (`last`), as codecs differ in what they make of them.
size_t ChunkEnd(absl::string_view text, size_t begin, bool* last) {
  size_t end = begin;
  // The size is tested before a character is added, so a chunk may run past 16 bytes: with 3-byte
  // characters, 15 is still below the limit and the sixth character makes it 18.
  while (end < text.size() && end - begin < kPrefixChunk) {
    int c;
    absl::string_view rest;
    if (!Util::SplitFirstChar32(text.substr(end), &c, &rest)) {
      *last = true;
      return text.size();
    }
    end = text.size() - rest.size();
  }
  *last = end == text.size();
  return end;
}

}  // namespace

void Dictionary::LookupPrefix(absl::string_view text, Callback* callback) const {
  if (!initialized_) return;
  // The text is encoded a chunk at a time, as far as the walk goes: each
  // character's code stands alone, so the chunks join into the text's code.
  std::string encoded;
  size_t taken = 0;
  bool last = text.empty();
  storage::louds::LoudsTrie::Node node;
  for (size_t i = 0;; ++i) {
    if (i == encoded.size()) {
      if (last) return;
      const size_t end = ChunkEnd(text, taken, &last);
      codec_->EncodeKey(text.substr(taken, end - taken), &encoded);
      taken = end;
      // The codec added no code for this chunk, so encoded[i] below would be out of range.
      if (i == encoded.size()) return;
    }
    // Without an edge for this byte no longer key can match either, so the whole walk ends.
    if (!key_trie_.MoveToChildByLabel(encoded[i], &node)) return;
    if (!key_trie_.EndsKey(node)) continue;
    // The walk counts encoded bytes, but the callback gets a view of the original text, so the
    // length is converted back.
    const size_t length =
        codec_->GetDecodedKeyLength(absl::string_view(encoded.data(), i + 1));
    const absl::string_view key = text.substr(0, std::min(length, text.size()));
    const Callback::ResultType r = callback->OnKey(key);
    if (r == Callback::LOOKUP_STOP) return;
    if (r == Callback::LOOKUP_SKIP_KEY) continue;
    if (!ReportTokens(key, key_trie_.KeyIdOf(node), false, callback)) return;
  }
}

void Dictionary::LookupExact(absl::string_view key, Callback* callback) const {
  if (!initialized_) return;
  std::string encoded;
  codec_->EncodeKey(key, &encoded);
  const int key_id = key_trie_.ExactSearch(encoded);
  if (key_id < 0) return;
  // There is just one key here, so skipping it and stopping come to the same thing.
  if (callback->OnKey(key) != Callback::LOOKUP_CONTINUE) return;
  ReportTokens(key, key_id, true, callback);
}

int Dictionary::MaxPosId() const {
  if (!initialized_) return -1;
  int max_id = -1;
  for (int key_id = 0; key_id < key_trie_.NumKeys(); ++key_id) {
    size_t length = 0;
    const uint8_t* list = token_array_.Get(key_id, &length);
    // The null value trie and empty key suffice because only the POS ids are read.
    for (TokenDecodeIterator it(codec_, nullptr, frequent_pos_, frequent_pos_size_, "", list,
                                list == nullptr ? 0 : length);
         !it.Done(); it.Next()) {
      max_id = std::max({max_id, static_cast<int>(it.Get().lid), static_cast<int>(it.Get().rid)});
    }
  }
  return max_id;
}

}  // namespace tokenizer
}  // namespace i18n_kenro
