// Transliteration with a cascade of weighted transducers over Unicode code
// points: text is cut into runs of characters that the first transducer
// reads and runs it does not; known runs go through the cascade, unknown
// runs are copied.
//
//   FstDecoder decoder;
//   RETURN_IF_ERROR(decoder.Load({"/models/hi/two.fst", "/models/hi/one.fst"},
//                                /*inverted=*/true));
//   ASSIGN_OR_RETURN(std::string best, decoder.Transduce("नमस्ते 12"));
//   auto top = decoder.TransduceTopK("नमस्ते", 3);   // [(text, cost)], best first, or why not
//
// What the cascade cannot transliterate comes back as it was. Each call
// searches on one allowance of steps and bytes that is the same whatever the
// text and the model (fst_search.h), shared by all its runs, pieces and
// segments and holding its answer too; each character of the text takes one
// step, once, however often the call reads it, and each state and arc its
// searches build one. On it a one-state map answers a run of about 4,128,000
// characters (4,064,000 for the top 5), and the tests' Devanagari map about
// 1,360,000 characters of words (1,192,000), each in 3 to 4.5 seconds and
// under 60 MB (AMD EPYC, optimised). A run longer than max_token_length
// characters goes through in pieces, each piece's search state given back
// when it is done, cut only where every way of the cascade, having read the
// run so far and going on over the characters after, is back at its start:
// the answer is the whole run's. Where no such place lies within a piece's
// length, the piece takes twice the room, and so on, within the allowance. A
// call fails only when its allowance is spent, or a search reads back a path
// no search built, which a hostile model can make happen; the decoder stays
// usable. It is loaded once and then only read, from any number of threads.
// OpenFst stays inside fst_decoder.cc, which is built as C++17.
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_FST_DECODER_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_FST_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace translit {
namespace api {

class FstSearchBudget;

class FstDecoder {
 public:
  FstDecoder();
  ~FstDecoder();
  FstDecoder(const FstDecoder&) = delete;
  FstDecoder& operator=(const FstDecoder&) = delete;

  // One FST from a file of the operating system (not the file library), or
  // several in order; with `inverted` each is inverted and the cascade runs
  // from the last file to the first. A file OpenFst cannot read, or whose
  // counts and lengths reach past its bytes, fails the whole load, and so
  // does an empty list.
  absl::Status Load(absl::string_view path, bool inverted);
  absl::Status Load(std::istream& stream, bool inverted);
  absl::Status Load(const std::vector<std::string>& paths, bool inverted);
  // The same from files already read: each a name (for messages) and its
  // bytes, in cascade order.
  absl::Status LoadContents(const std::vector<std::pair<std::string, std::string>>& files,
                            bool inverted);

  // The best transliteration.
  absl::StatusOr<std::string> Transduce(absl::string_view text) const;
  // Up to k distinct transliterations with their costs (lower is better), in
  // the order of the n-shortest-path walk; the text itself at cost 0 when no
  // path has text. When the budget runs out while the paths are read, the
  // best ones found (at least one) are the answer; a search for them that
  // runs out of room before it finds one gives its room to the search for
  // the best path. A text longer than
  // max_token_length characters is searched in short segments of whole runs
  // (a run longer than max_token_length in its pieces), and the answer is
  // the cheapest joins of the segments' answers, cheapest first, their texts
  // built once at the end: the segments' searches for more than their best
  // path share a fixed amount of the call's work (every character, state
  // and arc it looks at, each time, whether or not that takes a step), and
  // once it is done each further segment gives its best path alone.
  absl::StatusOr<std::vector<std::pair<std::string, float>>> TransduceTopK(absl::string_view text,
                                                                           int k) const;

  // The best path of one known run through the cascade, stage by stage, on
  // an allowance of its own; the token itself when a stage has no path.
  // With `length` (in characters) above max_token_length, the run goes
  // through in pieces, to the same answer.
  absl::StatusOr<std::string> TransduceToken(absl::string_view token) const;
  absl::StatusOr<std::string> TransduceToken(absl::string_view token, int32_t length) const;
  // Appends `piece`, after one space when the digit rule is on, the output
  // ends in an ASCII digit and the piece starts with neither punctuation nor
  // a space.
  void StrAppendWithWhitespace(std::string* output, absl::string_view piece) const;

  void set_space_after_digits(bool on) { space_after_digits_ = on; }
  bool space_after_digits() const { return space_after_digits_; }
  // The characters the first FST of the cascade reads, one UTF-8 text each.
  const absl::flat_hash_set<std::string>& alphabet() const { return alphabet_; }

 private:
  struct Cascade;  // the transducers and their printer

  // Takes the loaded cascade and reads the alphabet off its first FST.
  void Install(std::unique_ptr<Cascade> cascade, bool inverted);
  struct Run;   // a run of the text and whether the cascade reads it
  class Joins;  // a long text's segments' answers and their cheapest joins
  // TransduceToken of a run of `count` characters, already read, on the
  // call's allowance, which holds its answer; `in_pieces`: as a long run.
  absl::StatusOr<std::string> TokenBest(absl::string_view token, int64_t count, bool in_pieces,
                                        FstSearchBudget* budget) const;
  // TransduceTopK of a segment of the text's runs, each no longer than
  // max_token_length characters, on the call's allowance, which keeps
  // holding its answers (the search state is given back); when it finds
  // fewer than k, a search after epsilons are gone may take `retry_steps`.
  absl::StatusOr<std::vector<std::pair<std::string, float>>> SegmentTopK(
      const std::vector<Run>& runs, int k, int64_t retry_steps, FstSearchBudget* budget) const;
  // The answers of a run longer than max_token_length characters, joined to
  // `joins`, a segment for each of its pieces.
  absl::Status LongRunTopK(const Run& run, int k, Joins* joins, FstSearchBudget* budget) const;
  // A cascade of `count` files, the i-th read from the stream `open(i)`
  // gives (null, or a failed stream, when it cannot be opened) and named
  // `name(i)` in messages.
  absl::Status LoadEach(size_t count,
                        const std::function<std::unique_ptr<std::istream>(size_t)>& open,
                        const std::function<const std::string&(size_t)>& name, bool inverted);

  std::unique_ptr<Cascade> cascade_;
  absl::flat_hash_set<std::string> alphabet_;
  bool space_after_digits_ = false;
  int32_t max_token_length_ = 1000;
};

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_FST_DECODER_H_
