// Seed inputs of compound_splitter_fuzzer.
#include <string>

#include "i18n/languages/language.pb.h"
#include "nlp/morphology/compound_splitting/compound_splitting.pb.h"
#include "testing/translator_data/compound_vocabulary_writer.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(CompoundSplitterSeeds) {
  auto seed = [](const std::string& name, const std::string& words, const std::string& model) {
    // The layout must match how the fuzzer reads its input: one encoded field of words, then the
    // serialised model as all the remaining bytes.
    tolva_fuzz::Seed("nlp/morphology/compound_splitting", "compound_splitter_fuzzer",
                     name, tolva_fuzz::EncodeField(words) + model);
  };
  seed("german", "Die Haustür Arbeitsplatz HAUSTÜR", tolva_testing::GermanCompoundVocabulariesBytes());

  // Every morpheme list, an exception and a second language.
  nlp::CompoundVocabularies vocabularies;
  nlp::CompoundVocabulary* german = vocabularies.add_vocabularies();
  *german = tolva_testing::MakeCompoundVocabulary(
      i18n::languages::GERMAN, {{"haus", 100}, {"tür", 50}, {"hund", 30}, {"hütte", 20}}, 3, 20);
  // The same word appears in the seed text below, so the exception list has something to match.
  german->add_exception_hashes(tolva_testing::CompoundExceptionHash("hundehaus"));
  german->mutable_weights()->set_joint_morpheme_cost(1.5f);
  german->mutable_weights()->set_end_morpheme_cost(0.5f);
  nlp::CompoundMorphemes* m = german->mutable_morphemes();
  m->add_joint_morphemes("s");
  m->add_joint_morphemes("e");
  m->add_end_morphemes("en");
  m->add_substitutions("e/en");
  m->add_stemmer_suffixes("e");
  m->add_generation_suffixes("en");
  m->add_separable_prefixes("un/un-");
  m->add_separable_suffixes("chen/klein");
  *vocabularies.add_vocabularies() =
      tolva_testing::MakeCompoundVocabulary(i18n::languages::DUTCH, {{"huis", 10}}, 2, 10);
  // The words are put together from the stored entries and the affixes above, such as un + haus +
  // tür + en. Four words without a tab stay within the fuzzer's limit of eight, so SplitAndReplace
  // is reached too, and two vocabularies are as many as it visits.
  seed("morphemes", "unhaustüren Hundehütte hundehaus Haustürchen",
       tolva_fuzz::DeterministicBytes(vocabularies));
}
