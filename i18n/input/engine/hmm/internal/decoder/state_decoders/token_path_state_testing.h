// Test fixture for state decoders that turn token paths into states: a
// token lattice filled from specs, a generation model over generated system
// dictionaries, the recorders, token path buckets and state lattice a
// decoder writes, and read-outs of the states it made.
//
//   class MyTest : public TokenPathStateTest {};
//   UseDictionaries({{{KeyOf({"ka"}), "KA", 10, 20}}});
//   AddToken({0, 2, "ka"});
//   DecodeAll(decoder.get());
//   StatesAt(2);
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_PATH_STATE_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_PATH_STATE_TESTING_H_

#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_decoder_base.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_selection_manager.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/generation/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"
#include "i18n/input/engine/hmm/lib/lattice/object_sequence_buckets.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/word_dictionary_images.h"

namespace i18n_input::engine::hmm {

// The key a token path is looked up by: the walk goes backwards, so the
// last token's string comes first.
inline std::string KeyOf(std::vector<std::string> tokens) {
  std::reverse(tokens.begin(), tokens.end());
  return absl::StrJoin(tokens, "");
}

struct TokenSpec {
  int start = 0;
  int end = 0;
  std::string text;
  float score = -1;
  float ranking = -1;
  uint64_t id = 1;
  // The id before expansion; 0: the same as `id`.
  uint64_t original_id = 0;
  bool confident = true;
  bool corrected = false;
};

class TokenPathStateTest : public ::testing::Test {
 protected:
  using EntryData = GenerationModelInterface::EntryData;

  static constexpr char kTokenPathStateEngine[] = "hi-en";
  static constexpr char kTokenPathStateUser[] = "someone";

  TokenPathStateTest() : selections_(tokens_) {
    tokens_.set_max_in_edge_num(16);
    states_.set_max_in_edge_num(16);
  }

  // One system dictionary per list, "sys0", "sys1", ...
  void UseDictionaries(const std::vector<std::vector<tolva_testing::StaticWord>>& dictionaries) {
    proto::DictionaryDataSetting setting;
    for (size_t i = 0; i < dictionaries.size(); ++i) {
      const std::string id = absl::StrCat("sys", i);
      ASSERT_TRUE(data_.EnrollData(
          id, DataInfo(proto::STATIC_DICTIONARY_DATA,
                       tolva_testing::ChunkOf(
                           tolva_testing::StaticWordDictionaryImage(dictionaries[i])))));
      proto::DictionaryDataSetting::Item* item = setting.add_item();
      item->set_dictionary_type(proto::DictionaryDataSetting::SYSTEM_DICTIONARY);
      item->set_data_id(id);
      item->set_data_source_type(proto::SYSTEM_DICTIONARY);
    }
    ASSERT_TRUE(settings_.EnrollSetting(kTokenPathStateEngine, kTokenPathStateUser,
                                        proto::DECODING_DICTIONARY_DATA_SETTING,
                                        setting.SerializeAsString()));
    model_.RefreshData();
  }

  void AddToken(const TokenSpec& t) {
    const TokenValue value(t.text, t.id);
    const TokenValue original(t.text, t.original_id == 0 ? t.id : t.original_id);
    ASSERT_TRUE(tokens_.AddEdge(TokenEdge(value, original, t.confident, t.corrected, 0, t.score,
                                          t.ranking, 0, t.start, t.end)));
  }

  // What the framework forgets before decoding from vertex 0 again.
  void ClearDecoded() {
    states_.ResetFrom(0);
    paths_.Clear();
    from_start_.ResetFrom(0);
    to_end_.ResetFrom(0);
  }

  void DecodeAll(StateDecoderBase* decoder, int from = 1) {
    for (int v = from; v < static_cast<int>(tokens_.vertex_size()); ++v) {
      decoder->DecodeVertexPreViterbi(v);
    }
  }

  std::vector<const DecodingState*> StatesAt(int v) const {
    std::vector<const DecodingState*> out;
    if (v < 0 || static_cast<size_t>(v) >= states_.vertex_size()) return out;
    for (size_t i = 0; i < states_.in_edge_size(v); ++i) out.push_back(&states_.in_edge_at(v, i));
    return out;
  }

  // The state's token edges as stored in the buckets, first token first.
  std::vector<const TokenEdge*> TokenPath(const DecodingState& state) const {
    std::vector<const TokenEdge*> path;
    for (auto it =
             lib::lattice::PathIteratorFor(state.end_vertex, state.path_reference, paths_, tokens_);
         !it.Done(); it.Next()) {
      path.insert(path.begin(), &it.edge());
    }
    return path;
  }

  // The word score the generation model gives a word; -100 when it has none.
  float WordScoreOf(const std::string& word) {
    scoped_destroyable_ptr<GenerationModelInterface::WordIterator> it(
        model_.GetWordIterator(DictionaryInterface::kExactMatch));
    EntryData entry;
    EXPECT_TRUE(it->PushWord(word) && it->GetEntryData(&entry)) << word;
    return entry.word_score;
  }

  // "start-end WORD tok+tok" for every kept state.
  std::vector<std::string> Described() const {
    std::vector<std::string> out;
    for (int v = 0; v < static_cast<int>(states_.vertex_size()); ++v) {
      for (const DecodingState* s : StatesAt(v)) {
        std::string word;
        EXPECT_TRUE(s->GetWord(&word));
        std::vector<std::string> texts;
        for (const TokenEdge* e : TokenPath(*s)) texts.push_back(e->value.string());
        out.push_back(absl::StrCat(s->start_vertex, "-", s->end_vertex, " ", word, " ",
                                   absl::StrJoin(texts, "+")));
      }
    }
    return out;
  }

  DataManager data_;
  SettingManager settings_;
  GenerationModel model_{&data_, &settings_, kTokenPathStateEngine, kTokenPathStateUser,
                         proto::DECODING_DICTIONARY_DATA_SETTING};
  TokenLattice tokens_;
  SeparatorManager separators_;
  TokenSelectionManager selections_;
  lib::lattice::LatticeBestPathFromStartRecorder from_start_;
  lib::lattice::LatticeBestPathToEndRecorder to_end_{16};
  lib::lattice::ObjectSequenceBuckets<int16_t> paths_;
  StateLattice states_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_PATH_STATE_TESTING_H_
