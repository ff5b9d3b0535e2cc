/*
 * Serializes tokens into the four sections of a dictionary and packs them in a container. Add only
 * collects; Sections does the work in passes that share one sorted map from encoded key to tokens.
 * The first pass picks how each token stores its value and gathers the values for the trie, the
 * next ranks the POS pairs, and the last encodes each key's tokens with the value ids and POS
 * indices found before. Each token list sits at its key's trie id, which ties the token array to
 * the key trie.
 */
#include "testing/cjk_data/kenro_dictionary_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "i18n/cjk/ja/i18n_kenro/base/util.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/dictionary_file.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/dictionary_file_codec.h"

namespace tolva_testing {
namespace {

using i18n_kenro::dictionary::Token;
using i18n_kenro::dictionary::TokenInfo;

void AppendInt32(int32_t v, std::string* out) {
  char bytes[4];
  std::memcpy(bytes, &v, 4);
  out->append(bytes, 4);
}

// Bits least significant first, padded to whole 32-bit words.
std::string PackBits(const std::vector<bool>& bits) {
  // Rounds up to whole words: 33 bits take 8 bytes, and no bits take none.
  std::string out((bits.size() + 31) / 32 * 4, '\0');
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i]) out[i / 8] = static_cast<char>(out[i / 8] | (1 << (i % 8)));
  }
  return out;
}

// The index of `key` among sorted unique `keys`.
size_t IndexOf(const std::vector<std::string>& keys, const std::string& key) {
  return std::lower_bound(keys.begin(), keys.end(), key) - keys.begin();
}

}  // namespace

// Walks the trie breadth first; a node is the range of keys that share its first depth bytes. Each
// node writes a 1 per child and a closing 0, after the leading 10 that stands above the root. Ids
// count the nodes where a key ends, in the order of that walk, so they can differ from key order:
// the keys a, ab, b give the bits 10 110 10 0 0 and the ids 0, 2, 1.
std::string KenroLoudsTrieImage(const std::vector<std::string>& keys, std::vector<int>* ids) {
  CHECK(std::is_sorted(keys.begin(), keys.end()) &&
        std::adjacent_find(keys.begin(), keys.end()) == keys.end())
      << "trie keys must be sorted and unique";
  struct Range {
    size_t lo, hi, depth;
  };
  std::vector<Range> nodes = {{0, keys.size(), 0}};
  std::vector<bool> louds = {true, false};
  std::vector<bool> terminal;
  std::string labels(1, '\0');
  if (ids != nullptr) ids->assign(keys.size(), -1);
  int next_id = 0;
  for (size_t q = 0; q < nodes.size(); ++q) {
    // A copy, since the push_back below may move the vector's elements.
    const Range r = nodes[q];
    size_t lo = r.lo;
    // A key that ends here sorts before its extensions, so only the first of the range can be it.
    const bool ends = lo < r.hi && keys[lo].size() == r.depth;
    terminal.push_back(ends);
    if (ends) {
      if (ids != nullptr) (*ids)[lo] = next_id;
      ++next_id;
      ++lo;
    }
    while (lo < r.hi) {
      const char c = keys[lo][r.depth];
      size_t hi = lo;
      while (hi < r.hi && keys[hi][r.depth] == c) ++hi;
      louds.push_back(true);
      nodes.push_back({lo, hi, r.depth + 1});
      labels.push_back(c);
      lo = hi;
    }
    louds.push_back(false);
  }
  const std::string louds_bytes = PackBits(louds);
  const std::string terminal_bytes = PackBits(terminal);
  std::string image;
  AppendInt32(static_cast<int32_t>(louds_bytes.size()), &image);
  AppendInt32(static_cast<int32_t>(terminal_bytes.size()), &image);
  AppendInt32(8, &image);
  AppendInt32(static_cast<int32_t>(labels.size()), &image);
  return image + louds_bytes + terminal_bytes + labels;
}

// Marks each element with a 0 bit followed by a 1 for every step beyond base: with base 0 and step
// 1, the lengths 2, 0 and 1 give 011 0 01.
std::string KenroBitVectorArrayImage(const std::vector<std::string>& elements, int base,
                                     int step) {
  std::vector<bool> bits;
  std::string data;
  for (const std::string& e : elements) {
    const int extra = static_cast<int>(e.size()) - base;
    CHECK(extra >= 0 && (step == 0 ? extra == 0 : extra % step == 0))
        << "element of " << e.size() << " bytes with base " << base << " and step " << step;
    bits.push_back(false);
    for (int k = 0; step != 0 && k < extra / step; ++k) bits.push_back(true);
    data += e;
  }
  const std::string bytes = PackBits(bits);
  std::string image;
  AppendInt32(static_cast<int32_t>(bytes.size()), &image);
  AppendInt32(base, &image);
  AppendInt32(step, &image);
  AppendInt32(0, &image);
  return image + bytes + data;
}

std::string KenroSectionsImage(const std::vector<std::pair<std::string, std::string>>& sections,
                               unsigned seed) {
  std::vector<i18n_kenro::dictionary::DictionaryFileSection> list;
  for (const auto& [name, bytes] : sections) {
    list.push_back({bytes.data(), static_cast<int32_t>(bytes.size()), name});
  }
  // Seeded right before the write, so random numbers drawn earlier cannot change the padding.
  i18n_kenro::Util::SetRandomSeed(seed);
  std::ostringstream out;
  i18n_kenro::tokenizer::DictionaryFileCodec().WriteSections(list, &out);
  return out.str();
}

Token MakeKenroToken(const std::string& key, const std::string& value, int cost, int lid,
                     int rid) {
  Token token;
  token.key = key;
  token.value = value;
  token.cost = cost;
  token.lid = static_cast<uint16_t>(lid);
  token.rid = static_cast<uint16_t>(rid);
  return token;
}

// The codec is not owned and must outlive the writer.
KenroDictionaryWriter::KenroDictionaryWriter(
    const i18n_kenro::dictionary::SystemDictionaryCodecInterface* codec, bool values_by_id)
    : codec_(codec), values_by_id_(values_by_id) {}

void KenroDictionaryWriter::Add(const Token& token, int accent) {
  tokens_.emplace_back(token, accent);
}

std::vector<std::pair<std::string, std::string>> KenroDictionaryWriter::Sections() const {
  // Tokens by encoded key, each key's in the order added.
  std::map<std::string, std::vector<const std::pair<Token, int>*>> by_key;
  for (const auto& entry : tokens_) {
    std::string encoded;
    codec_->EncodeKey(entry.first.key, &encoded);
    by_key[encoded].push_back(&entry);
  }
  std::vector<std::string> keys;
  for (const auto& [key, list] : by_key) keys.push_back(key);
  std::vector<int> key_ids;
  const std::string key_trie = KenroLoudsTrieImage(keys, &key_ids);

  // How each token stores its value, and the values the trie must hold.
  std::map<const std::pair<Token, int>*, TokenInfo::ValueType> value_types;
  std::vector<std::string> values;
  for (const auto& [key, list] : by_key) {
    std::string katakana;
    i18n_kenro::Util::HiraganaToKatakana(list.front()->first.key, &katakana);
    for (size_t i = 0; i < list.size(); ++i) {
      const Token& t = list[i]->first;
      // Unless values go by id, the first match below wins. For the key きょう with the values 今日,
      // 今日, きょう and キョウ in that order, the types are by id, as previous, is key and is katakana,
      // and of these 今日 alone enters the value trie.
      TokenInfo::ValueType type = TokenInfo::VALUE_BY_ID;
      if (!values_by_id_) {
        if (i > 0 && t.value == list[i - 1]->first.value) {
          type = TokenInfo::VALUE_AS_PREVIOUS;
        } else if (t.value == t.key) {
          type = TokenInfo::VALUE_IS_KEY;
        } else if (t.value == katakana) {
          type = TokenInfo::VALUE_IS_KEY_KATAKANA;
        }
      }
      value_types[list[i]] = type;
      if (type == TokenInfo::VALUE_BY_ID) {
        std::string encoded;
        codec_->EncodeValue(t.value, &encoded);
        values.push_back(encoded);
      }
    }
  }
  // Several keys can share a value, and the trie writer accepts no repeats.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::vector<int> value_ids;
  const std::string value_trie = KenroLoudsTrieImage(values, &value_ids);

  // Pairs used more than once go into the frequent-POS table, most used
  // first.
  std::map<uint32_t, int> pos_counts;
  // A lid and rid of 10 give 655370. Every token counts, even one that is later stored as
  // POS_AS_PREVIOUS.
  for (const auto& entry : tokens_) ++pos_counts[(entry.first.lid << 16) | entry.first.rid];
  std::vector<std::pair<int, uint32_t>> ranked;
  for (const auto& [pos, count] : pos_counts) {
    if (count > 1) ranked.emplace_back(-count, pos);
  }
  std::sort(ranked.begin(), ranked.end());
  if (ranked.size() > 256) ranked.resize(256);
  std::string pos_table;
  std::map<uint32_t, int> pos_index;
  for (const auto& [count, pos] : ranked) {
    // Since C++17 the right side is evaluated before the insertion, so the first pair gets 0 and
    // each index matches its place in pos_table.
    pos_index[pos] = static_cast<int>(pos_index.size());
    AppendInt32(static_cast<int32_t>(pos), &pos_table);
  }

  std::vector<std::string> lists(keys.size());
  size_t k = 0;
  for (const auto& [key, list] : by_key) {
    std::vector<TokenInfo> infos;
    std::vector<Token> copies;
    // Each TokenInfo is built from the address of an element, so the vector must not reallocate
    // while it grows.
    copies.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      copies.push_back(list[i]->first);
      TokenInfo info(&copies.back());
      info.Clear();
      const Token& t = copies.back();
      const uint32_t pos = (t.lid << 16) | t.rid;
      if (i > 0 && t.lid == list[i - 1]->first.lid && t.rid == list[i - 1]->first.rid) {
        info.pos_type = TokenInfo::POS_AS_PREVIOUS;
      } else if (pos_index.count(pos) != 0) {
        info.pos_type = TokenInfo::POS_FREQUENT;
        info.pos_index = pos_index[pos];
      }
      info.value_type = value_types[list[i]];
      if (info.value_type == TokenInfo::VALUE_BY_ID) {
        std::string encoded;
        codec_->EncodeValue(t.value, &encoded);
        // Goes through the sorted position, because trie ids follow the breadth-first walk.
        info.value_id = value_ids[IndexOf(values, encoded)];
      }
      if (list[i]->second >= 0) {
        info.has_accent = true;
        info.accent_type = list[i]->second;
      }
      infos.push_back(info);
    }
    // by_key runs in the same order as keys, so k is the key's sorted position and key_ids turns
    // it into the trie id.
    codec_->EncodeTokens(infos, &lists[key_ids[k++]]);
  }
  return {{codec_->GetSectionNameForKey(), key_trie},
          {codec_->GetSectionNameForValue(), value_trie},
          {codec_->GetSectionNameForTokens(), KenroBitVectorArrayImage(lists, 0, 1)},
          {codec_->GetSectionNameForPos(), pos_table}};
}

std::string KenroDictionaryWriter::Build(unsigned seed) const {
  return KenroSectionsImage(Sections(), seed);
}

}  // namespace tolva_testing
