// Random words of 26 consecutive letters for benchmark data, drawn from a
// seeded generator so that every run builds the same words.
//
//   std::mt19937 rng(7);
//   std::string w = tolva_testing::RandomWord(&rng, 2, 6);  // 2 to 6 of a-z
//   std::vector<std::string> keys = tolva_testing::DistinctRandomWords(&rng, 1000, 2, 10);
#ifndef TESTING_RANDOM_WORDS_H_
#define TESTING_RANDOM_WORDS_H_

#include <cstddef>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tolva_testing {

// min_length to max_length letters from `first` to `first` + 25.
inline std::string RandomWord(std::mt19937* rng, size_t min_length, size_t max_length,
                              char first = 'a') {
  std::string word(min_length + (*rng)() % (max_length - min_length + 1), first);
  for (char& c : word) c = static_cast<char>(first + (*rng)() % 26);
  return word;
}

// `count` different words of RandomWord, in the order first drawn.
inline std::vector<std::string> DistinctRandomWords(std::mt19937* rng, size_t count,
                                                    size_t min_length, size_t max_length) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> words;
  while (words.size() < count) {
    std::string word = RandomWord(rng, min_length, max_length);
    if (seen.insert(word).second) words.push_back(std::move(word));
  }
  return words;
}

}  // namespace tolva_testing

#endif  // TESTING_RANDOM_WORDS_H_
