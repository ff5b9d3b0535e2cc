// The tokenizer's data set ("model.data") read from outside bytes:
// DeserializeEmbeddedDataSet, then the connector over its connection chunk,
// the kanji-number parser and the map look-ups over texts from the input.
// An accepted data set must keep every view inside the image and every
// reading id below the number of readings; an accepted connector must give
// the same cost through its cache as without it; the parser's pieces must be
// the next bytes of the text.
//
// Input: the image as a field, then texts separated by line feeds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "absl/strings/match.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/converter/connector.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/embedded_data_set.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/kanji_number_parser.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

using i18n_kenro::tokenizer::EmbeddedDataSet;

bool KenroDataSetInside(absl::string_view image, absl::string_view part) {
  return part.empty() ||
         (part.data() >= image.data() && part.data() + part.size() <= image.data() + image.size());
}

// A NUL-terminated string of the image, its NUL inside.
bool KenroCStringInside(absl::string_view image, const char* s) {
  if (s < image.data() || s >= image.data() + image.size()) return false;
  const size_t left = image.data() + image.size() - s;
  return std::memchr(s, '\0', left) != nullptr;
}

void KenroCheckDataSet(absl::string_view image, const EmbeddedDataSet& d) {
  FUZZ_CHECK(KenroDataSetInside(image, d.dictionary)) << "dictionary outside the image";
  FUZZ_CHECK(KenroDataSetInside(image, d.connection_data)) << "connection data outside";
  FUZZ_CHECK(reinterpret_cast<uintptr_t>(d.connection_data.data()) % 4 == 0 ||
             d.connection_data.empty())
      << "connection data not aligned";
  for (const char* s : d.pos_strings) FUZZ_CHECK(KenroCStringInside(image, s)) << "POS string";
  for (const char* s : d.kanji_number_readings) {
    FUZZ_CHECK(KenroCStringInside(image, s)) << "reading";
  }
  // The terminators are there: walks that stop at them stay in the tables
  // (the sanitizer sees a walk past them), and each item came from 2 bytes.
  size_t rules = 0;
  while (d.rule_ids[rules] != 0xFFFF) ++rules;
  FUZZ_CHECK(rules <= image.size() / 2) << "more rule ids than the image holds";
  for (size_t t = 0; d.pos_ranges[t] != nullptr; ++t) {
    size_t ranges = 0;
    for (const auto* r = d.pos_ranges[t]; !(r->lower == 0xFFFF && r->upper == 0xFFFF); ++r) {
      ++ranges;
    }
    FUZZ_CHECK(ranges <= image.size() / 4) << "more ranges than the image holds";
  }
  const size_t readings = d.kanji_number_readings.size();
  for (const auto* units : {&d.kanji_number_big_units, &d.kanji_number_small_units}) {
    for (const auto& unit : *units) {
      FUZZ_CHECK(KenroDataSetInside(image, unit.key)) << "unit outside";
      FUZZ_CHECK(unit.value < readings) << "unit reading id";
    }
  }
  for (const auto* map : {&d.kanji_number_digits, &d.kanji_number_counter_suffixes}) {
    for (const auto& record : *map) FUZZ_CHECK(record.value < readings) << "reading id";
  }
  for (const auto& rule : d.kanji_number_euphonic_rules) {
    FUZZ_CHECK((rule.value >> 16) < readings && (rule.value & 0xFFFF) < readings)
        << "euphonic rule reading id";
  }
}

void KenroCheckConnector(const i18n_kenro::Connector& c, absl::string_view texts) {
  const int size = c.matrix_size();
  if (size == 0) return;
  // Every pair of a small matrix, else pairs from the input's bytes.
  if (size <= 48) {
    for (int r = 0; r < size; ++r) {
      for (int l = 0; l < size; ++l) {
        FUZZ_CHECK(c.GetTransitionCost(r, l) == c.LookupCost(r, l)) << "cached cost differs";
      }
    }
    return;
  }
  for (size_t i = 0; i + 3 < texts.size() && i < 4096; i += 4) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(texts[i + k]); };
    const int r = (byte(0) << 8 | byte(1)) % size;
    const int l = (byte(2) << 8 | byte(3)) % size;
    FUZZ_CHECK(c.GetTransitionCost(r, l) == c.LookupCost(r, l)) << "cached cost differs";
  }
}

void KenroCheckLookups(absl::string_view image, const EmbeddedDataSet& d, absl::string_view text) {
  const i18n_kenro::tokenizer::KanjiNumberParser parser(d);
  i18n_kenro::tokenizer::KanjiNumberParser::Output pieces;
  bool has_counter_suffix = false;
  if (parser.Parse(text, &pieces, &has_counter_suffix)) {
    const char* next = text.data();
    for (const auto& [surface, reading] : pieces) {
      FUZZ_CHECK(surface.data() == next && next + surface.size() <= text.data() + text.size())
          << "piece not the next bytes of the text";
      next += surface.size();
      FUZZ_CHECK(KenroCStringInside(image, reading.data())) << "reading outside the image";
    }
  }
  for (const auto* map : {&d.kanji_number_digits, &d.kanji_number_counter_suffixes}) {
    const auto* hit = map->LongestPrefixMatch(text);
    FUZZ_CHECK(hit == map->end() || absl::StartsWith(text, hit->key)) << "match not a prefix";
    const auto* found = map->find(text);
    FUZZ_CHECK(found == map->end() || found->key == text) << "find of another key";
  }
  const auto* type = d.counter_suffix_pronunciation_types.find(text);
  FUZZ_CHECK(type == d.counter_suffix_pronunciation_types.end() || type->key == text)
      << "find of another key";
}

}  // namespace

TOLVA_FUZZ_TARGET(kenro_data_set_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::string field = in.Field();
  // A heap copy of exactly the image (aligned as new[] aligns), so that the
  // sanitizer sees any read past it.
  const std::unique_ptr<char[]> copy(new char[field.size() + 1]);
  field.copy(copy.get(), field.size());
  const absl::string_view image(copy.get(), field.size());

  i18n_kenro::tokenizer::AllocatedDataSet allocated;
  EmbeddedDataSet data_set;
  if (!i18n_kenro::tokenizer::DeserializeEmbeddedDataSet(image, &allocated, &data_set)) return 0;
  KenroCheckDataSet(image, data_set);

  const absl::string_view texts = in.Rest();
  const std::unique_ptr<i18n_kenro::Connector> connector = i18n_kenro::Connector::Create(
      data_set.connection_data.data(), data_set.connection_data.size(), 64);
  if (connector != nullptr) KenroCheckConnector(*connector, texts);
  for (absl::string_view text : absl::StrSplit(texts, '\n')) KenroCheckLookups(image, data_set, text);
  return 0;
}
