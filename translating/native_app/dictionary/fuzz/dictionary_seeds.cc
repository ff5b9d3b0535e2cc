// Seed inputs of dictionary_package_fuzzer, mergeddict_format_fuzzer,
// mergeddict_lookup_fuzzer, text_layout_fuzzer.
#include <cstdint>
#include <string>
#include <vector>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/translator_data/lm_segment_writer.h"
#include "testing/translator_data/merged_dict_writer.h"

namespace {

using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

// Each seed here is one switch byte and then all three file fields, because
// dictionary_package_fuzzer reads the three fields before it looks at which switches are on. An
// absent file still needs its empty field, or the next file's bytes would be read in its place.
TOLVA_FUZZ_SEEDS(DictionarySeeds) {
  auto seed = [](const std::string& name, uint8_t switches, const std::string& both,
                 const std::string& from = "", const std::string& update = "") {
    Seed("translating/native_app/dictionary", "dictionary_package_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(both) + EncodeField(from) +
             EncodeField(update));
  };
  std::string header(2416, '\0');
  // Stores the low n bytes of v, least significant first: 0x21F1 at 4 with n = 2 puts F1 at 4 and
  // 21 at 5. Nothing checks the range, so at + n must stay within the 2416 bytes.
  auto put = [&header](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) header[at + i] = static_cast<char>(v >> 8 * i);
  };
  put(0, 0xE8E959A1, 4);
  put(4, 0x21F1, 2);
  put(48, 3, 2);
  put(76, 20240101, 4);
  seed("build_date", 0x01, header);
  // 0x77 sets bits 0 to 2, which write the three files, and bits 4 to 6, which give each a
  // checksum. Bit 7 is clear, so the checksums are the right ones.
  seed("all_files_checked", 0x77, header, "from bytes", "update bytes");
  // 0x91 is bit 0 (the first file), bit 4 (its checksum) and bit 7, which makes the target hash
  // "shortx" instead of "short", so the load has to refuse the file.
  seed("wrong_checksum", 0x91, "short");
  // 0x0A writes only the second file (bit 1) and sets the offline dictionary package in the spec
  // (bit 3).
  seed("optional_missing", 0x0A, "", "from only");
}

// Serves two targets from the same built files: the format fuzzer takes them alone, the look-up
// fuzzer behind a sentence.
TOLVA_FUZZ_SEEDS(MergedDictFormatSeeds) {
  namespace mdw = tolva_testing;
  // The target reads 1 + (switches >> 1) % 3 files, so the switches must match the length of the
  // list: 0x02 gives two, 0x05 gives three and also reseals them.
  auto seed = [](const std::string& name, uint8_t switches, const std::vector<std::string>& files) {
    std::string bytes(1, static_cast<char>(switches));
    for (const std::string& f : files) bytes += EncodeField(f);
    Seed("translating/native_app/dictionary", "mergeddict_format_fuzzer", name, bytes);
  };
  const mdw::SampleMergedDict sample = mdw::MakeSampleMergedDict();
  seed("sample", 0x00, {sample.file});
  // Every other segment kind, in a second file of the same pair.
  const mdw::EncodingTables latin = mdw::Latin1EncodingTables();
  // Kept in a variable because the update segment below is built from these same bytes, with
  // another target for entry 3.
  const std::string translate = mdw::MakeTranslateSegment(
      {.type = 17, .firstnum = 2, .nextnum = 9}, 12, 9, {{3, mdw::PackTarget(4, 2)}});
  mdw::Phrase listed;
  listed.options = {{0, {5, 0, 6}}, {40, {7}}};
  mdw::Phrase described;
  described.descriptor_form = true;
  described.options = {{0, {5}}, {255, {6, 7}}};
  const std::string more = mdw::MakeMergedDictFile(
      "de", "en",
      {mdw::MakeTranslitSegment({.type = 24, .firstnum = 2}, {{2, "das"}, {4, "ist"}}, 9, nullptr),
       translate,
       mdw::MakeUpdateSegment({.type = 29, .firstnum = 2, .nextnum = 9}, translate, 12, 9,
                              {{3, mdw::PackTarget(5, 1)}}),
       mdw::MakePhraseSegment({.type = 13, .firstnum = 30}, 10, 8, 3,
                              mdw::IntCostMap({4, 4, 4, 4, 4, 4, 4, 4}, {0, 9, 9, 9, 9, 9, 9, 9}),
                              {listed, described}),
       mdw::MakeDataSegment({.type = 10}, std::string(16, 'm')),
       mdw::MakeDataSegment({.type = 31}, "upp:lc"),
       mdw::MakeCompoundSplitterSegment(33, "splitter"),
       mdw::MakeBlobSegment({.type = 35}, "reorder"), mdw::MakeBlobSegment({.type = 46}, "graph"),
       mdw::MakeRawSegment({.type = 26}, "c2c---")});
  seed("every_kind", 0x02, {sample.file, more});
  seed("paged_encoding", 0x00,
       {mdw::MakeMergedDictFile(
           "en", "zh",
           {mdw::MakeEncodingSegment(latin), mdw::MakeEncodingSegment(mdw::PagedEncodingTables({0, 0x4E})),
            mdw::MakeWordSegment({.type = 5, .firstnum = 2}, mdw::PagedEncodingTables({0, 0x4E}),
                                 {std::string("\x01\x2D", 2), std::string("\x01\x2D\x00a", 4)},
                                 nullptr)})});
  // Checksums set by the target: the word run of this file points past its
  // segment, which the validation refuses.
  std::string bad = sample.file;
  // Edits a copy, so that sample.file stays intact for the seeds after it.
  mdw::SetU32(&bad, 48 + 2368 + 48 + 8 + 4, 0x7FFFFFF0);
  seed("resealed_bad_run", 0x01, {bad});
  seed("three_files", 0x05, {sample.file, sample.file, more});
  // A language model of two orders, which the target opens as the load does.
  LmSegmentSpec model;
  // The twos here belong together: they follow the longest key in the map, {5, 6}.
  model.metadata = QuantizedLmMetadata(2);
  model.max_order = 2;
  model.map.max_key_len = 2;
  model.map.ngrams = {{{5}, 3}, {{6}, 4}, {{5, 6}, 9}};
  const std::string lm = mdw::MakeDataSegment(
      {.type = 11, .version_major = 1, .version_minor = 1}, MakeLmSegment(model, 8));
  seed("language_model", 0x02, {sample.file, mdw::MakeMergedDictFile("de", "en", {lm})});

  // The file count sits one bit higher than in the format seeds, 1 + (switches >> 2) % 3, since
  // bit 1 is the direction here.
  auto lookup = [](const std::string& name, uint8_t switches, const std::string& sentence,
                   const std::vector<std::string>& files) {
    std::string bytes(1, static_cast<char>(switches));
    bytes += EncodeField(sentence);
    for (const std::string& f : files) bytes += EncodeField(f);
    Seed("translating/native_app/dictionary", "mergeddict_lookup_fuzzer", name, bytes);
  };
  // Bit 1: from langB (en) to langA (de).
  lookup("en_de_sentence", 0x02, "The house is BIG", {sample.file});
  lookup("en_de_whole", 0x02, "hello", {sample.file});
  lookup("de_en_words", 0x00, "das Haus ist gro\xC3\x9F paris", {sample.file});
  // 0x06 is bit 1 for the direction and bit 2 for a second file. The target splits at spaces only,
  // so "house\tworld" stays one token.
  lookup("two_files", 0x06, "the house\tworld", {sample.file, more});
  // Bit 4 (the translate target): split into sentences. Line breaks of each
  // kind, and zero-width spaces in a word, between words and in a number.
  lookup("en_de_lines", 0x12,
         " the house\r\nhello\tbig\xE2\x80\x8Bhouse ho\xE2\x80\x8Buse "
         "1\xE2\x80\x8B" "000\r\rthe\n",
         {sample.file});
}

TOLVA_FUZZ_SEEDS(TextLayoutSeeds) {
  // Packs both settings into one byte, with split in bit 0, so repeats must not exceed 127: 120
  // with split gives 241. The text follows as raw bytes, without a field encoding.
  auto seed = [](const std::string& name, uint8_t repeats, bool split, const std::string& text) {
    Seed("translating/native_app/dictionary", "text_layout_fuzzer", name,
         std::string(1, static_cast<char>(repeats << 1 | (split ? 1 : 0))) + text);
  };
  seed("lines", 0, true, "Hallo. Welt.\r\n\r\nJa\t \n");
  seed("long_sentence", 120, true,
       "Das Haus ist klein und die Katze ist gross\u00A0Das Haus ist klein und die Katze ist "
       "gross\u00A0Das Haus ist klein\u3000");
  seed("long_word", 127, false, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
  // Four characters repeated six times with no space between them, so the text offers no word gap
  // to break at.
  seed("han_run", 127, false,
       "\u6771\u4EAC\u65E5\u672C\u6771\u4EAC\u65E5\u672C\u6771\u4EAC\u65E5\u672C"
       "\u6771\u4EAC\u65E5\u672C\u6771\u4EAC\u65E5\u672C\u6771\u4EAC\u65E5\u672C");
  seed("many_lines", 127, true, "a\na\na\na\n");
}
