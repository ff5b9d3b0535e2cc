// The de_en demo package: a language-pair package whose every file is
// generated here, small enough to ship with the sources and translating a
// handful of sentences exactly ("Das Haus ist klein." -> "The house is
// small.", "Hallo" -> "Hello", "Guten Morgen" -> "Good morning", and back).
//
//   ASSIGN_OR_RETURN(tolva_testing::ZipEntries entries, tolva_testing::DemoPackageEntries());
//   RETURN_IF_ERROR(tolva_testing::WriteDemoPackage("/tmp/out"));  // /tmp/out/de_en.zip
//
// Each direction's neural model lies in "dict.de_en_25/translate_<src><trg>/":
// a transformer whose step t attends to source position t and gives the
// target piece of the source piece there, so every known word translates one
// to one, in order, and the source's end marker gives the end marker. Each
// word of the lexicon is one SentencePiece piece on its side; an English
// word goes back to the first German word that gives it. Beside them lie
// the merged dictionary's files
// "merged_dict_de_en_25_{both,from_de,from_en,update}.bin": one Latin-1
// Encoding, the lexicon's words of both languages, the phrases "guten
// morgen" and "good morning", one translate segment per direction, and an
// update file with nothing to patch. The same build writes the same bytes
// on every run.
//
// Beside it, en_es.zip: a phrase-based English-to-Spanish package, one way
// only ("es" pairs with English). Its lexicon is made at build time from the
// Debian English-Spanish transfer data (tools/gen/gen_en_es_lexicon, GPL-2
// data, never committed); its Spanish trigram language model is made from
// the Spanish side of the demo pairs (tools/gen/data/en_es_demo.tsv). In
// "dict.en_es_25/": "merged_dict_en_es_25_both.bin" (Latin-1 Encoding, the
// English and Spanish words, the Spanish phrases that list a word's several
// translations by rank), "..._from_en.bin" (the language model, the
// English-to-Spanish translate segment and the phrase decoder's options),
// and "..._from_es.bin" and "..._update.bin" with nothing in them.
//
// And en_fr.zip: a French-to-English package, one way only (en->fr is not
// there), run by the embedded pipeline model. "dict.en_fr_25/translate_fren/"
// holds the model spec, word-piece models and vocabularies of both sides and
// five pipeline files: the source ids are embedded one-hot, the one encoder
// layer passes them on, and decoder step t attends to source position t and
// gives the English piece of the French piece there, so the lexicon's words
// translate one to one, in order, and the source's end gives the end.
//
// And en_ru.zip and en_ja.zip (named, as the SDK asks for them, with the
// codes in byte order): Russian and Japanese each paired with English as
// de_en is (a merged dictionary, two bytes per character, and a neural
// model per direction over a few words), in "dict.en_ru_25/" and
// "dict.en_ja_25/". en_ja adds the Japanese romanizer's model file,
// "dict.en_ja_25/translit_ja/model.data" (testing/cjk_data/kenro_demo_model.h);
// Russian romanizes without files.
//
// And en_ko.zip and en_zh.zip, laid out as en_ja, with the input-method
// engine data of their romanizers in "dict.en_ko_25/translit_ko/" and
// "dict.en_zh_25/translit_zh/": "data_scheme.jpg", "setting_scheme.jpg" and
// the files they name (testing/packages/demo_package/translit_demo_engines.h).
#ifndef TESTING_DEMO_PACKAGE_DEMO_PACKAGE_H_
#define TESTING_DEMO_PACKAGE_DEMO_PACKAGE_H_

#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "testing/packages/zip_writer.h"

namespace tolva_testing {

inline constexpr char kDemoPackageFile[] = "de_en.zip";
// The pair's dictionary directory and, inside it, the neural models'.
inline constexpr char kDemoDictionaryDir[] = "dict.de_en_25";
inline constexpr char kDemoModelDir[] = "dict.de_en_25/translate_deen";
inline constexpr char kDemoReverseModelDir[] = "dict.de_en_25/translate_ende";
inline constexpr char kDemoEnEsPackageFile[] = "en_es.zip";
inline constexpr char kDemoEnEsDictionaryDir[] = "dict.en_es_25";
inline constexpr char kDemoEnFrPackageFile[] = "en_fr.zip";
inline constexpr char kDemoEnFrDictionaryDir[] = "dict.en_fr_25";
inline constexpr char kDemoFrEnModelDir[] = "dict.en_fr_25/translate_fren";
inline constexpr char kDemoEnRuPackageFile[] = "en_ru.zip";
inline constexpr char kDemoRuEnDictionaryDir[] = "dict.en_ru_25";
inline constexpr char kDemoEnJaPackageFile[] = "en_ja.zip";
inline constexpr char kDemoJaEnDictionaryDir[] = "dict.en_ja_25";
inline constexpr char kDemoJaTranslitDir[] = "dict.en_ja_25/translit_ja";
inline constexpr char kDemoEnKoPackageFile[] = "en_ko.zip";
inline constexpr char kDemoKoEnDictionaryDir[] = "dict.en_ko_25";
inline constexpr char kDemoKoTranslitDir[] = "dict.en_ko_25/translit_ko";
inline constexpr char kDemoEnZhPackageFile[] = "en_zh.zip";
inline constexpr char kDemoZhEnDictionaryDir[] = "dict.en_zh_25";
inline constexpr char kDemoZhTranslitDir[] = "dict.en_zh_25/translit_zh";

// (German word, English word) in piece order; punctuation translates to
// itself and is not listed.
const std::vector<std::pair<std::string, std::string>>& DemoLexicon();

// The package's entries in the order they are zipped: directories, then
// files, by name.
absl::StatusOr<ZipEntries> DemoPackageEntries();

// One row of the generated English-to-Spanish lexicon; rank 1 is a word's
// first translation.
struct EnEsLexiconRow {
  std::string english;
  std::string spanish;
  int rank = 0;
};
// The lexicon the build generated; an error when it is missing or a line
// is not "english<TAB>spanish<TAB>rank".
absl::StatusOr<std::vector<EnEsLexiconRow>> EnEsLexicon();
// The (English, Spanish) sentences of the demo pairs.
absl::StatusOr<std::vector<std::pair<std::string, std::string>>> EnEsDemoPairs();

// The en_es package's entries, in zip order.
absl::StatusOr<ZipEntries> EnEsPackageEntries();
// Damages the bytes of the en_es package's "..._from_en.bin": the language
// model's entry for `ngram` (its Spanish words in lower case, "<s>" and
// "</s>" the sentence ends) holds `code` in place of its own, and the
// checksums are re-sealed, so the package installs and the model loads. An
// error when the model holds no such entry.
absl::Status DamageEnEsLanguageModelEntry(const std::vector<std::string>& ngram, uint64_t code,
                                          std::string* from_en);

// (French word, English word) of the en_fr package; the marks ". , ? !"
// translate to themselves.
const std::vector<std::pair<std::string, std::string>>& FrEnLexicon();

// The en_fr package's entries, in zip order.
absl::StatusOr<ZipEntries> EnFrPackageEntries();

// (Russian word, English word) of the en_ru package, in piece order.
const std::vector<std::pair<std::string, std::string>>& RuEnLexicon();
absl::StatusOr<ZipEntries> RuEnPackageEntries();
// (Japanese word, English word) of the en_ja package, in piece order.
const std::vector<std::pair<std::string, std::string>>& JaEnLexicon();
absl::StatusOr<ZipEntries> JaEnPackageEntries();
// (Korean word, English word) and (Chinese word, English word) of the en_ko
// and en_zh packages, in piece order.
const std::vector<std::pair<std::string, std::string>>& KoEnLexicon();
absl::StatusOr<ZipEntries> KoEnPackageEntries();
const std::vector<std::pair<std::string, std::string>>& ZhEnLexicon();
absl::StatusOr<ZipEntries> ZhEnPackageEntries();

// The de_en package with `count` German words of `bytes` bytes (their
// word-start mark included) added to the German vocabulary of both
// directions, each translating as "klein" does, and rows for them in both
// models: a package whose vocabulary is large and whose models take it.
absl::StatusOr<ZipEntries> LargeVocabularyDemoPackageEntries(int count, size_t bytes);
// Word `index` (below `count`) of those, without its word-start mark.
std::string LargeVocabularyWord(int index, size_t bytes);

// A demo package damaged where only ordinary text of its language reaches:
// a short sentence of words it does not know translates with it (unless its
// load is refused), yet `text` from `source` to `target` fails, or, where
// `good` is set, answers other than `good`, its sound translation.
struct DamagedPackage {
  std::string name;
  std::string language;  // as a download names it
  std::string pair;      // the package file's name without ".zip"
  ZipEntries entries;
  std::string source;
  std::string target;
  std::string text;
  std::string good;
};
// max_sequence_length 32 -> 1000 in de->en and in en->de (the graphs hold 64
// positions); pieces appended past the embedding to de->en's spm_de.model
// and to ja->en's spm_ja.model; eos_id 28 with target ratio 16 in either
// direction (no hypothesis ends before the graphs' positions run out);
// en->de's translation_model.pb left out; de->en's spm_en.model without its
// last piece (a known German word translates to an id it cannot spell);
// de->en's processor_spec.pb with its configs' source language misspelt (no
// sentence splitting, so a long sentence reaches the graphs whole). Settings
// with which no sentence ends where it should: eos_id 7, a word piece, in
// de->en and fr->en; eos_margin 0 (de->en) and -1 (en->de); a target length
// ratio of 0 in de->en, en->de and fr->en; max_sequence_length 2 in de->en,
// en->de and ja->en, too short for a word and its end; a NaN or infinite
// beam-search float. Damage that loads, yet translates nothing: a de->en
// target length fixed at 2 steps (no sentence of more words ends) and a
// de->en spm_en.model whose word pieces are control pieces (every answer
// spells nothing). And
// vocabulary entries longer than any sentence: a first line of 1 MiB in
// fr.vocab, the last piece of de->en's spm_de.model made 4 MiB long.
// Vocabularies larger than any a model takes, of entries within the bound:
// 12,000 and 5,000 pieces of 1,000 bytes added to spm_de.model, 50,000
// lines of 1,000 bytes added to fr.vocab. Target pieces that are no text
// (de->en's spm_en.model): a word piece with one byte made invalid UTF-8,
// and one whose first byte is NUL. A source vocabulary cut short: fr.vocab
// cut to its first 3 and its first 10 lines (the package loads, and every
// word reads as unknown). Vocabularies within the bound on bytes but of
// more pieces than the model has rows for: 2,000 and 4,100 pieces of 1,000
// bytes added to de->en's spm_de.model and 4,100 to its spm_en.model,
// 290,000 pieces of 4 letters added to spm_en.model and 600,000 lines of 5
// letters to fr->en's en.vocab; 2,000 word pieces that its word-piece model
// never gives added to fr.vocab, and fr.vocab grown to exactly 4 MiB with
// such pieces of 1 KB (the package loads, and the text that spells the first
// piece added reads it letter by letter).
absl::StatusOr<std::vector<DamagedPackage>> OrdinaryTextDamages();

// Writes de_en.zip, en_es.zip, en_fr.zip, en_ru.zip, en_ja.zip, en_ko.zip
// and en_zh.zip into `out_dir` (the directory is made if missing).
absl::Status WriteDemoPackage(const std::string& out_dir);

}  // namespace tolva_testing

#endif  // TESTING_DEMO_PACKAGE_DEMO_PACKAGE_H_
