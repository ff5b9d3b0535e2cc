// Images of the single-trie static dictionaries that the builder makes, for
// the fuzz targets' reference dictionaries and their seed inputs, and the
// walk over a dictionary's lexicon view.
//
//   const std::string image = single_trie_fuzz::Image({.compact = true});
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_SINGLE_TRIE_STATIC_DICTIONARY_FUZZ_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_SINGLE_TRIE_STATIC_DICTIONARY_FUZZ_H_

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/encoded_single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/single_trie_static_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token_encodings/unicode_block_encoding.h"
#include "i18n/input/engine/hmm/public/lexicon_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace single_trie_fuzz {

namespace hmm = i18n_input::engine::hmm;

// The builder options that vary between images. All default to off, so `{}` gives the plain form
// and a designated initializer such as `{.compact = true}` switches on one.
struct Form {
  bool compact = false;
  bool value_only = false;
  bool fingerprints = false;
};

// Keys with several values, own values, payloads of both kinds.
inline std::unique_ptr<hmm::SingleTrieStaticDictionary> Build(const Form& form,
                                                              const std::string& encoded_a = "x",
                                                              const std::string& encoded_b = "y") {
  // The entries view these strings until the build is done.
  const std::vector<std::tuple<std::string, std::string, const char*>> pairs = {
      {"a", encoded_a, "\x01"}, {"a", encoded_b, "\x02"}, {"ab", encoded_a, ""},
      {"k", "kv", "\x05"}, {"b", "b", ""}};
  std::vector<hmm::DictionaryBuilderInterface::Entry> entries;
  // The bindings must refer to the strings in `pairs`; copies made per iteration would die while
  // the entries still view them. The value payload is the value's first byte, so entries sharing a
  // value agree on it: "a"/"x" and "ab"/"x" both carry 'x'. Key "k" comes before "b", so the input
  // is not in key order.
  for (const auto& [key, value, payload] : pairs) {
    entries.emplace_back(key, value, tolva_testing::ChunkOf(payload),
                         tolva_testing::ChunkOf(std::string(1, value[0])));
  }
  hmm::DictionaryBuilderInterface::Options options;
  // Both names have to be set, because the default options leave them empty.
  options.key_options.trie_type_name = "MarisaTrie";
  options.value_options.trie_type_name = "MarisaTrie";
  options.compact = form.compact;
  options.build_value_only = form.value_only;
  options.has_value_fingerprint = form.fingerprints;
  std::unique_ptr<hmm::DictionaryInterface> dict(
      hmm::SingleTrieStaticDictionaryBuilder().Build(options, &entries));
  FUZZ_CHECK(dict != nullptr) << "the reference dictionary builds";
  // The cast is unchecked and relies on this builder producing exactly this class; change it along
  // with the builder above.
  return std::unique_ptr<hmm::SingleTrieStaticDictionary>(
      static_cast<hmm::SingleTrieStaticDictionary*>(dict.release()));
}

inline std::string Image(const Form& form) { return tolva_testing::PersistedBytes(*Build(form)); }

// Values in the Devanagari block encoding.
inline std::string EncodedImage(const Form& form) {
  // The language is set before any Encode call, and the object that wrote `a` and `b` is the one
  // handed to the dictionary. Build's other values, "kv" and "b", never pass through Encode, so
  // the image also holds bytes the encoding did not produce.
  auto encoding = std::make_unique<hmm::UnicodeBlockEncoding>();
  FUZZ_CHECK(encoding->SetLanguage(i18n_input::engine::hmm::proto::HINDI)) << "Hindi";
  std::string a;
  std::string b;
  FUZZ_CHECK(encoding->Encode("\u0915", &a) && encoding->Encode("\u0916\u0917", &b)) << "encodes";
  hmm::EncodedSingleTrieStaticDictionary dict;
  // Both releases pass ownership to `dict`, which frees them after the image has been copied out.
  dict.LoadFromDictionaryAndEncoding(Build(form, a, b).release(), encoding.release());
  return tolva_testing::PersistedBytes(dict);
}

// Every node down to a few levels: keys, children and term scores.
inline void WalkLexicon(const hmm::DictionaryInterface& dict) {
  std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(
      dict.GetTraversableLexiconInterface(nullptr));
  // Null means the dictionary offers no lexicon view, and there is nothing to walk.
  if (lexicon == nullptr) return;
  std::vector<keyboard::decoder::LexiconNode> level = {lexicon->GetRootNode()};
  // Counts nodes across all levels, not per level, so wide or cyclic structures in a loaded image
  // still end the walk.
  int visited = 0;
  for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
    std::vector<keyboard::decoder::LexiconNode> next;
    for (const auto& node : level) {
      // The 257th node stops the whole walk, so at most 256 are read. The depth limit allows 8
      // levels with the root as level 0, that is, nodes up to 7 steps below it.
      if (++visited > 256) return;
      float log_prob;
      // Results are ignored because arbitrary images have no expected answers; what is exercised
      // is the reading itself.
      lexicon->GetKey(node);
      lexicon->TermLogProb(node, &log_prob);
      lexicon->IsEndOfTerm(node);
      std::vector<keyboard::decoder::LexiconNode> children;
      lexicon->GetChildren(node, &children);
      // Children go to a separate list, since growing `level` while looping over it would
      // invalidate the loop.
      next.insert(next.end(), children.begin(), children.end());
    }
    level = std::move(next);
  }
}

}  // namespace single_trie_fuzz

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_SINGLE_TRIE_STATIC_DICTIONARY_FUZZ_H_
