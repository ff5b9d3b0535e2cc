// Test fixture of the prediction filter and list: fixed text typed as
// target-token input (one character per vertex, a space becomes a word
// separator), prediction dictionaries behind a real generation model, best
// Viterbi paths set by the test, and a blacklist of chosen words.
//
//   PredictionFixture f;
//   f.UseWords({{"hello", "hello"}, {"help", "help"}});
//   f.Type("hel");
//   f.AddPath(/*score=*/-1, {{0, 3, "hel"}});
//   f.UseBlacklist({.block = {"help"}});
//   f.filter().Prepare();
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_PREDICTION_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_PREDICTION_TESTING_H_

#include <stdint.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_list_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/prediction/prediction_candidate_list.h"
#include "i18n/input/engine/hmm/internal/decoder/prediction/sensitive_word_filter.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_testing.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/storage/word_attributes/bloom_filter_blacklist.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/generation/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/lib/existence_filter.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/word_dictionary_images.h"
#include "util/hash/fingerprint2011.h"

namespace i18n_input::engine::hmm {

// The words of each blacklist filter; the gate holds all of them.
struct PredictionBlacklistWords {
  std::vector<std::string> context;
  std::vector<std::string> block;
  std::vector<std::string> stop;
};

// Gives the blacklist filters of these words.
inline void FillPredictionBlacklist(const PredictionBlacklistWords& words,
                                    BloomFilterBlacklist* blacklist) {
  const auto filter_of = [](const std::vector<std::string>& in) {
    auto filter = std::make_unique<ExistenceFilter>();
    filter->InitializeWithOptimalParameters(static_cast<int>(in.size()), 1e-9);
    for (const std::string& w : in) filter->Insert(Fingerprint2011(w.data(), w.size()));
    return filter;
  };
  std::vector<std::string> all = words.context;
  all.insert(all.end(), words.block.begin(), words.block.end());
  all.insert(all.end(), words.stop.begin(), words.stop.end());
  blacklist->InitializeWithFilters(filter_of(all), filter_of(words.context),
                                   filter_of(words.block), filter_of(words.stop));
}

// A decoded word over input vertices.
struct PredictionStateSpec {
  int16_t start = 0;
  int16_t end = 0;
  std::string word;
  bool auto_completion = false;
  uint16_t flags = kStateFullWord;
};

class PredictionFixture {
 public:
  static constexpr char kEngine[] = "predict";
  static constexpr char kUser[] = "default_user";

  PredictionFixture() { input_.set_max_in_edge_num(4); }

  // The prediction dictionaries: one static dictionary of these words.
  void UseWords(const std::vector<tolva_testing::StaticWord>& words) {
    ASSERT_TRUE(data_.EnrollData(
        "pred", DataInfo(proto::STATIC_DICTIONARY_DATA,
                         tolva_testing::ChunkOf(tolva_testing::StaticWordDictionaryImage(words)))));
    proto::DictionaryDataSetting setting;
    proto::DictionaryDataSetting::Item* item = setting.add_item();
    item->set_data_id("pred");
    item->set_dictionary_type(proto::DictionaryDataSetting::SYSTEM_DICTIONARY);
    item->set_data_source_type(proto::SYSTEM_DICTIONARY);
    ASSERT_TRUE(settings_.EnrollSetting(kEngine, kUser, proto::PREDICTION_DICTIONARY_DATA_SETTING,
                                        setting.SerializeAsString()));
    model_.RefreshData();
    ASSERT_EQ(model_.GetDictionaryNumber(), 1);
  }

  // Appends each character as one target-token edge; a space marks the
  // vertex before it as a word separator instead.
  void Type(const std::string& text, InputType type = TARGET_TOKEN_INPUT) {
    for (char c : text) {
      const int16_t last = LastVertex();
      if (c == ' ') {
        separators_.set_separator_at(last, WORD_SEPARATOR);
        continue;
      }
      AddInputEdge(last, static_cast<int16_t>(last + 1), std::string(1, c), type);
    }
  }
  // Forgets the typed text, its separators and the start scores.
  void ClearInput() {
    input_.ResetFrom(0);
    separators_.reset_separator_from(0);
    start_.ResetFrom(0);
  }
  void AddInputEdge(int16_t start, int16_t end, const std::string& text,
                    InputType type = TARGET_TOKEN_INPUT) {
    input_.AddEdge(InputEdge(0, 0, type, text, start, end));
  }
  int16_t LastVertex() const {
    return input_.vertex_size() == 0 ? 0 : static_cast<int16_t>(input_.vertex_size() - 1);
  }

  // A best path over the states, ending at the last state's end vertex.
  void AddPath(float score, const std::vector<PredictionStateSpec>& specs) {
    ViterbiDecoder::Path path;
    path.score = score;
    for (const PredictionStateSpec& spec : specs) {
      const uint64_t id = states_.size() + 1;
      (spec.auto_completion ? completions_ : words_).set_word(id, spec.word);
      DecodingState& state = states_.emplace_back();
      state.entry_id = id;
      state.decoder = spec.auto_completion ? &completions_ : &words_;
      state.flags = spec.flags;
      state.start_vertex = spec.start;
      state.end_vertex = spec.end;
      path.states.push_back(&state);
    }
    viterbi_.AddPath(specs.back().end, std::move(path));
  }

  void UseBlacklist(const PredictionBlacklistWords& words) {
    FillPredictionBlacklist(words, &blacklist_);
    filter_.set_blacklist(&blacklist_);
  }

  SensitiveWordFilter& filter() { return filter_; }
  PredictionCandidateList& list() { return list_; }
  const PredictionCandidateList& list() const { return list_; }
  SeparatorManager& separators() { return separators_; }
  lib::lattice::LatticeBestPathFromStartRecorder& start_recorder() { return start_; }
  DataManager& data() { return data_; }
  SettingManager& settings() { return settings_; }

 private:
  // Reports every state it produced as an auto-completion.
  class CompletionWords : public WordTableStateInfoProvider {
   public:
    CompletionWords() : WordTableStateInfoProvider(std::map<uint64_t, std::string>()) {}
    proto::CandidateStatus_Type GetCandidateType(const DecodingState*) const override {
      return proto::CandidateStatus::AUTO_COMPLETION;
    }
  };

  DataManager data_;
  SettingManager settings_;
  GenerationModel model_{&data_, &settings_, kEngine, kUser,
                         proto::PREDICTION_DICTIONARY_DATA_SETTING};
  InputLattice input_;
  SeparatorManager separators_;
  lib::lattice::LatticeBestPathFromStartRecorder start_;
  WordTableStateInfoProvider words_{std::map<uint64_t, std::string>()};
  CompletionWords completions_;
  std::deque<DecodingState> states_;
  FixedPathsViterbiDecoder viterbi_;
  BloomFilterBlacklist blacklist_;
  SensitiveWordFilter filter_{&input_, &viterbi_, &model_, &separators_};
  PredictionCandidateList list_{&input_, &viterbi_, &model_, &separators_, &start_, &filter_};
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_PREDICTION_TESTING_H_
