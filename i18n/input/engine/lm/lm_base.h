// LMBase: the interface of an n-gram language model. A model maps words to
// ids, scores the last of n ids given the ones before it, and keeps its
// context in an opaque 64-bit history that it can map back to ids
// (FindHistory) and build from ids (GetHistoryFromNGram). Everything above
// those primitives (look-ups by history, sequences, batches of phrases,
// conversions, debug strings) is built here once.
//
//   uint64_t history = lm.SentenceStartHistory();
//   float total = 0;
//   for (uint32_t id : ids) total += lm.Lookup(history, id, &history, nullptr);
//
// Scores are natural-log values (larger is likelier). Operations a model
// must supply before it is asked for them end the process in this base:
// calling them is a programming error, never a result of input.
#ifndef I18N_INPUT_ENGINE_LM_LM_BASE_H_
#define I18N_INPUT_ENGINE_LM_LM_BASE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class LMBase {
 public:
  // The tag of a model without tagged sub-models.
  static constexpr uint32_t kNoTag = 0xFFFFFFFFu;

  LMBase() = default;
  LMBase(const LMBase&) = delete;
  LMBase& operator=(const LMBase&) = delete;
  virtual ~LMBase() = default;

  // The model's primitives.
  virtual std::string LMType() const = 0;
  virtual uint32_t String2WordID(const std::string& word) const = 0;
  virtual std::string WordID2String(uint32_t id) const = 0;
  virtual uint32_t VocSize() const = 0;
  virtual uint32_t MaxTermID() const = 0;
  virtual uint32_t SentenceStartID() const = 0;
  virtual uint32_t SentenceEndID() const = 0;
  virtual uint32_t UnkID() const = 0;
  virtual uint32_t NoneID() const = 0;
  virtual uint32_t UnkNotInTestvocID() const = 0;
  virtual uint64_t NullHistory() const = 0;
  virtual uint64_t SentenceStartHistory() const = 0;
  // Score of words[n - 1] after words[0 .. n - 2]; the outputs may be null.
  virtual float LookupNGram(const uint32_t* words, int n, uint64_t* history,
                            int* order) const = 0;
  // The words `history` stands for into `words` (room for StoredMaxOrder() + 1
  // ids); false for a history the model does not know.
  virtual bool FindHistory(const uint64_t& history, uint32_t* words, int* n) const = 0;
  virtual uint64_t GetHistoryFromNGram(const uint32_t* words, int n) const = 0;
  virtual int StoredMaxOrder() const = 0;
  virtual int UsedMaxOrder() const = 0;
  virtual void SetMaxOrder(int order) = 0;

  // Tagged models only.
  virtual void SetDefaultTag(uint32_t tag);
  virtual uint32_t GetDefaultTag() const;
  virtual void GetTagsUsed(std::vector<uint32_t>* tags) const;
  virtual void SetWeights(const std::vector<float>& weights);
  virtual void SetStupidFactors(const std::vector<float>& factors);

  // The history after one more word, cut to UsedMaxOrder() - 1 words.
  virtual uint64_t GetHistory(const uint64_t& history, uint32_t word) const;
  virtual void LookupNGramNextWords(const uint32_t* words, int n, int k, int* count,
                                    const uint32_t** ids, const float** scores,
                                    int* orders) const;

  // Asynchronous look-ups: dummy look-ups announce what the real ones will
  // ask, so that a model can batch them.
  virtual void DummyLookupNGram(const uint32_t* words, int n, uint64_t* history) const;
  virtual void DummyLookupNGramNextWords(const uint32_t* words, int n, int k) const;
  virtual void StartRawLookupNGram(const uint32_t* words, int n, uint64_t* result,
                                   int* order) const;
  virtual void FlushLookups();
  virtual void WaitForLookups();
  virtual void DeleteNGramLookups();
  virtual void DeleteVocabLookups();

  virtual void SetParameter(const std::string& name, const std::string& value);
  virtual bool GetParameter(const std::string& name, std::string* value) const;
  virtual void GetStats(std::map<std::string, double>* stats) const;
  virtual void GetErrorMessages(std::vector<std::string>* messages) const;

  virtual bool has_tagged_models() const { return false; }
  virtual bool is_online_combined() const { return false; }
  virtual bool has_tagged_vocabulary() const { return false; }
  virtual bool has_dummy_lookup() const { return false; }
  // Whether LookupNGramNextWordsContinuedBackoff works.
  virtual bool has_lookup_nextwords() const { return false; }
  virtual bool has_raw_lookup() const { return false; }

  virtual void DeleteLookups();
  // Nothing when the output is null.
  virtual void Strings2WordIDs(const std::vector<std::string>& words,
                               std::vector<uint32_t>* ids) const;
  virtual void WordIDs2Strings(const std::vector<uint32_t>& ids,
                               std::vector<std::string>* words) const;
  virtual std::string HistoryToDebugString(const uint64_t& history) const;

  // History-based forms of the n-gram look-ups. A history the model does not
  // know ends the process.
  virtual float Lookup(const uint64_t& history, uint32_t word, uint64_t* next_history,
                       int* order) const;
  virtual void DummyLookup(const uint64_t& history, uint32_t word,
                           uint64_t* next_history) const;
  virtual void StartRawLookup(const uint64_t& history, uint32_t word, uint64_t* result,
                              int* order) const;
  virtual void LookupNextWords(const uint64_t& history, int k, int* count,
                               const uint32_t** ids, const float** scores, int* orders) const;
  virtual void LookupNextWordsContinuedBackoff(const uint64_t& history, int k, int* count,
                                               std::vector<uint32_t>* ids,
                                               std::vector<float>* scores,
                                               std::vector<int>* orders) const;
  // Up to k best next words after the n words, backing off to shorter
  // contexts.
  virtual void LookupNGramNextWordsContinuedBackoff(const uint32_t* words, int n, int k,
                                                    int* count, std::vector<uint32_t>* ids,
                                                    std::vector<float>* scores,
                                                    std::vector<int>* orders) const;
  virtual void DummyLookupNextWords(const uint64_t& history, int k) const;

  // False at once when the model has no dummy look-up.
  virtual bool DummyLookupSequence(const uint32_t* words, int n, bool from_sentence_start,
                                   bool add_sentence_end) const;
  // Sum of the Lookup scores of the words, from the sentence start (or no
  // context), plus the sentence end when asked.
  virtual float LookupSequence(const uint32_t* words, int n, bool from_sentence_start,
                               bool add_sentence_end) const;

  // One score of the words per tag, each under that tag as default.
  virtual void SynchronousLookupSequence(const std::vector<uint32_t>& tags,
                                         const std::vector<std::string>& words,
                                         bool from_sentence_start, bool add_sentence_end,
                                         std::vector<float>* scores);
  virtual float SynchronousLookupSequence(const std::vector<std::string>& words,
                                          bool from_sentence_start, bool add_sentence_end);
  // Each phrase is words separated by spaces (runs of them count as one),
  // scored as one n-gram. A phrase without a word is a programming error.
  virtual void SynchronousLookup(const std::vector<std::string>& phrases,
                                 std::vector<float>* scores, std::vector<int>* orders);
  virtual float SynchronousLookupOne(const std::string& phrase, int* order);

  virtual void ResetStaticCache(int size);

  // "[3 9]"; "[]" for no ids.
  static std::string NGramToDebugString(const uint32_t* words, int n);
  // "7:[3 9]", or the untagged form for kNoTag.
  static std::string NGramToDebugString(uint32_t tag, const uint32_t* words, int n);
};

#endif  // I18N_INPUT_ENGINE_LM_LM_BASE_H_
