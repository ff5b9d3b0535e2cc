// Writes the seed corpora of the fuzz targets: a few small valid inputs
// each (and a few near misses), made by the writers the tests use.
//
//   tolva_fuzz_seeds SOURCE_DIR
//
// Only files named seed_* are written; inputs kept from crashes stay.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/time/time.h"
#include "darts_test_builder.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "i18n/languages/language.pb.h"
#include "nlohmann/json.hpp"
#include "nlp/approx_map/internal/approx_params.pb.h"
#include "nlp/approx_map/internal/fuzz/approx_fuzz_stream.h"
#include "nlp/parlux/decoder_options.pb.h"
#include "nlp/prodlm/internal/fingerprint_vocab_info.pb.h"
#include "nlp/prodlm/internal/prodlm_metadata.pb.h"
#include "nlp/parlux/nmt_decoder/nmt_decoder_options.pb.h"
#include "nlp/parlux/nmt_decoder/word_piece_model_testing.h"
#include "nlp/pomar/components/common/mobile/embedding_network.pb.h"
#include "nlp/pomar/components/common/mobile/task_spec.pb.h"
#include "nlp/preproc/upp2/universal_preprocessor2.h"
#include "platform/foundation/user_defaults.h"
#include "platform/usage_log/log_batch.pb.h"
#include "sdk/tlv_config_content.h"
#include "sdk/tlv_device.h"
#include "sdk/tlv_sorbel_installation_info.h"
#include "sentencepiece_model.pb.h"
#include "strings/encodings.h"
#include "strings/join.h"
#include "strings/numbers.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/interpreter_builder.h"
#include "tensorflow/lite/kernels/register.h"
#include "tensorflow/lite/model_builder.h"
#include "testing/approx_stream_writer.h"
#include "testing/lm_segment_writer.h"
#include "testing/bd00_writer.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/memory_image_writer.h"
#include "testing/merged_dict_writer.h"
#include "testing/nmt_graph_writer.h"
#include "testing/sorted_array_writer.h"
#include "testing/tflite_model_writer.h"
#include "testing/tflite_translation_graphs.h"
#include "testing/tiny_translator_package.h"
#include "testing/zip_writer.h"
#include "translating/offline/prepostprocessor/prepostprocessor_spec.pb.h"
#include "translating/offline/rapid_response/fallback_to_pb_rules.pb.h"
#include "translating/offline/rapid_response/nmt_rapid_response_rules.pb.h"
#include "translating/offline/rapid_response/stt_rapid_response_rules.pb.h"
#include "translating/offline/translator/hybrid/hybrid_model_params.pb.h"
#include "translating/offline/translator/hybrid/model.h"
#include "translating/offline/translator/transformer/model.h"
#include "translate/lib/sentence_splitter/sentence_splitter.pb.h"
#include "util/coding/huffman_code.h"
#include "util/hash/string_hash.h"
#include "util/utf8/internal/offsetmap.h"
#include "vantor/device/inference/pipeline_def_generated.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

namespace {

namespace fs = std::filesystem;
using tolva_fuzz::EncodeField;

// The root that Seed joins every corpus path to. main sets it from its one argument before the
// first seed function runs; while it is empty, a seed's path would be relative to the working
// directory.
fs::path source_dir;

// Writes seed_<name> of the target whose fuzz folder is `folder`.
void Seed(const std::string& folder, const std::string& target, const std::string& name,
          const std::string& bytes) {
  // With folder "sdk", target "model_info_fuzzer" and name "profile" the file is
  // SOURCE_DIR/sdk/fuzz/corpus/model_info_fuzzer/seed_profile. The folder has to be relative,
  // since joining an absolute path drops everything to its left.
  const fs::path dir = source_dir / folder / "fuzz" / "corpus" / target;
  // Creates the missing levels and accepts a folder that is already there; a failure throws, as no
  // error_code is passed. Nothing is deleted here, so a seed that gets a new name leaves its old
  // file in the corpus.
  fs::create_directories(dir);
  tolva_fuzz::WriteFileOrDie((dir / ("seed_" + name)).string(), bytes);
}

// Map fields in key order, so that seeds are written the same each time.
std::string DeterministicBytes(const google::protobuf::MessageLite& message) {
  // The block below must end before the string is returned. The coded stream writes into a buffer
  // inside it and gives the unused part back in its destructor, so an earlier return could carry
  // stray bytes at the end.
  std::string out;
  {
    // Declared before the coded stream, so that it is destroyed after it: the coded stream still
    // uses it in its own destructor.
    google::protobuf::io::StringOutputStream stream(&out);
    google::protobuf::io::CodedOutputStream coded(&stream);
    // Protobuf otherwise promises no order for map entries, and a spec with several model_files
    // could come out as different bytes from one run to the next.
    coded.SetSerializationDeterministic(true);
    message.SerializeToCodedStream(&coded);
  }
  return out;
}

// A failed archive ends the program with status 1, so callers can use the result without a check.
// Seeds written before that point stay on disk.
std::string Zip(const tolva_testing::ZipEntries& entries, bool compress = true) {
  absl::StatusOr<std::string> bytes = tolva_testing::ZipBytes(entries, compress);
  if (!bytes.ok()) {
    std::cerr << bytes.status() << "\n";
    std::exit(1);
  }
  return *bytes;
}

void ZipSeeds() {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("platform/zip", "zip_extractor_fuzzer", name, bytes);
  };
  // 7919 % 251 is 138, so the bytes begin 0, 138, 25 and repeat from index 251. The 600 bytes hold
  // the cycle a little more than twice, which gives the compressor something to find.
  std::string pattern(600, '\0');
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7919 % 251);
  // The names mix a plain file, a folder entry with no content, and a path with "./" and a doubled
  // slash that has to be normalised to become sub/b.bin.
  const std::string package = Zip({{"a.txt", "alpha"}, {"empty/", ""}, {"./sub//b.bin", pattern}});
  seed("package", package);
  seed("stored", Zip({{"model/x.bin", "stored bytes"}, {"d/inner", "through a link"}}, false));
  // An ordinary entry comes first, so the path that climbs out of the folder is met when
  // extraction is already under way.
  seed("parent", Zip({{"ok", "1"}, {"../escape", "2"}}));
  seed("absolute", Zip({{"/etc/x", "2"}}));
  // 0120777 is the POSIX type of a symbolic link, 0120000, plus the permissions 0777. A zip entry
  // of that type keeps the path it points to as its content.
  seed("symlink", Zip({{"link", "/etc/passwd", 0120777}}));
  // A zip's index stands at its end, so this half still opens with a local file header but has
  // lost the end record by which readers find the entries.
  seed("truncated", package.substr(0, package.size() / 2));
  std::string bad_crc = Zip({{"a", "abcdef"}}, false);
  // The entry is stored uncompressed, so its content can be found as plain text. Changing it after
  // the checksum was computed leaves "Xbcdef" beside the CRC of "abcdef".
  bad_crc[bad_crc.find("abcdef")] = 'X';
  seed("bad_crc", bad_crc);
}

void ModelInfoSeeds() {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("sdk", "model_info_fuzzer", name, bytes);
  };
  // Sixty-four characters for the "HASH" value, spliced between two raw strings: the first stops
  // just after the opening quote and the second begins with the closing one.
  const std::string hash(64, 'a');
  seed("profile", absl::StrCat(R"({"PKG_HIGH": {"fr_en": {"RV": 3}, "de_en": {"RV": 12, "HASH": ")",
                               hash, R"(", "SZ": 1234, "other": true}}, "PKG_LOW": 1})"));
  // The same keys with other JSON types: the revision is written as a float and the size as a
  // string, beside an empty hash.
  seed("float_revision", R"({"PKG_HIGH": {"de_en": {"RV": 7.0, "HASH": "", "SZ": "12"}}})");
  // 1e300 fits a double but no integer type, and the size is negative; "HASH" is left out
  // altogether.
  seed("no_hash", R"({"PKG_HIGH": {"de_en": {"RV": 1e300, "SZ": -1}}})");
  seed("not_object", R"({"PKG_HIGH": [1, 2]})");
  // The size is 2^64 - 1, the largest unsigned 64-bit value, which a signed one cannot hold. The
  // key "en" names one language where the others name a pair.
  seed("en", R"({"PKG_HIGH": {"en": {"RV": -0.5, "HASH": "x", "SZ": 18446744073709551615}}})");
}

void RemoteConfigSeeds() {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("sdk", "remote_config_fuzzer", name, bytes);
  };
  // The app name is asked of TLVDevice at run time, so the seed holds what the seed program itself
  // reports. The entry values are strings that contain JSON: a quoted word and a number.
  nlohmann::json answer = {{"entries", {{"greeting", "\"hallo\""}, {"n", "3"}}},
                           {"appName", TLVDevice::currentAppBundleName()},
                           {"state", "UPDATE"}};
  seed("answer", answer.dump());
  // Only the state changes. dump has already made its own string for the first seed, so the object
  // can be reused.
  answer["state"] = "NO_CHANGE";
  seed("answer_no_change", answer.dump());
  // The 250 microseconds give the time a fractional part, which a format in whole seconds would
  // lose.
  const absl::Time when = absl::FromUnixSeconds(1700000000) + absl::Microseconds(250);
  seed("stored",
       TLVConfigContent({{"greeting", "\"hallo\""}, {"empty", ""}, {"bad", "x"}}, when).JSONData());
  seed("installation", TLVSorbelInstallationInfo("fid-1", "auth", "refresh", when).JSONData());
  // The time is a string holding a number that is still finite as a double but far from any
  // calendar date.
  seed("dates", R"({"content": {}, "fetch_timestamp": "-1e308"})");
}

// RapidResponseSeeds uses these bytes three times: raw, as base64 under kind 0, and as base64
// under kind 1, which does not match them. The last rule has a source outside ASCII and an empty
// bad target.
std::string NmtRules() {
  translating::offline::NMTRapidResponseRules rules;
  for (const auto& [source, bad, good] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"Bank", "bench", "bank"}, {"Guten Tag", "good tag", "good day"}, {"über", "", "x"}}) {
    auto* rule = rules.add_rules();
    rule->set_source(source);
    rule->set_bad_target(bad);
    rule->set_good_target(good);
    rule->set_attention_threshold(0.5f);
  }
  return rules.SerializeAsString();
}

std::string PbmtRules() {
  translating::offline::FallbackToPBRules rules;
  // The four rules are a word limit alone, a substring pattern, a pattern that must match in full,
  // and an empty pattern, which as a substring occurs in any text.
  rules.add_rules()->set_max_src_words(2);
  rules.add_rules()->mutable_sub_str_match()->set_source_pattern("hallo");
  auto* full = rules.add_rules()->mutable_sub_str_match();
  full->set_source_pattern("Guten Morgen");
  full->set_full_match(true);
  rules.add_rules()->mutable_sub_str_match()->set_source_pattern("");
  return rules.SerializeAsString();
}

std::string SttRules() {
  translating::offline::STTRapidResponseRules rules;
  // Two rules share the source "Guten Tag" with different targets, so the reader has to settle on
  // one or keep both; the third has an empty source.
  for (const auto& [source, target] : std::vector<std::pair<std::string, std::string>>{
           {"Guten Tag", "Good day"}, {"Guten Tag", "second"}, {"", "empty"}}) {
    auto* rule = rules.add_rules();
    rule->set_source(source);
    rule->set_target(target);
  }
  return rules.SerializeAsString();
}

// Each rule set goes out in two forms: as raw message bytes for the fuzzer of its own type, and as
// base64 text behind a kind byte for rapid_response_value_fuzzer.
void RapidResponseSeeds() {
  const std::string folder = "translating/offline/rapid_response";
  Seed(folder, "nmt_rapid_response_fuzzer", "rules", NmtRules());
  Seed(folder, "fallback_to_pb_fuzzer", "rules", PbmtRules());
  Seed(folder, "stt_rapid_response_fuzzer", "rules", SttRules());
  // The kind is the number 0, 1 or 2, not a digit character. Building the string with a count
  // keeps the zero byte, at which a C string would end.
  auto value = [](const std::string& name, char kind, const std::string& text) {
    Seed("sdk", "rapid_response_value_fuzzer", name, std::string(1, kind) + text);
  };
  value("nmt", 0, absl::Base64Escape(NmtRules()));
  value("pbmt", 1, absl::Base64Escape(PbmtRules()));
  value("stt", 2, absl::Base64Escape(SttRules()));
  // Nothing follows the kind byte, so the text to decode is empty.
  value("empty", 0, "");
  // The web-safe alphabet has '-' and '_' in place of '+' and '/', and absl writes it without
  // padding, so the text can differ from the "stt" seed in both its characters and its length.
  value("web_safe", 2, absl::WebSafeBase64Escape(SttRules()));
  // The base64 is valid, but the message inside is of another type than the kind byte says.
  value("wrong_kind", 1, absl::Base64Escape(NmtRules()));
}

void UserDefaultsSeeds() {
  // The file is made by UserDefaults itself and read back below, so the first seed has the format
  // that the class really writes.
  const std::string path = tolva_fuzz::ScratchDir() + "/defaults.json";
  {
    // The block ends the object's life before the file is opened for reading. Inside it each kind
    // of value is stored once: string, bool, integer, double, list and dictionary.
    platform::foundation::UserDefaults defaults(path);
    (void)defaults.SetString("com.example.hash", "abc\xc3\xa4");
    (void)defaults.SetBool("flag", true);
    (void)defaults.SetInteger("count", -42);
    (void)defaults.SetDouble("ratio", 0.25);
    (void)defaults.SetObject("list", std::vector<std::string>{"a", "b"});
    (void)defaults.SetStringDictionary("dict", {{"k", "v"}});
  }
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a string.
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("platform/foundation", "user_defaults_fuzzer", name, bytes);
  };
  seed("written", written);
  // Values that the calls above do not store: a list of mixed types with a null, a dictionary in a
  // dictionary, and 2^64 - 1, which overflows a signed 64-bit integer.
  seed("other_kinds",
       R"({"mixed": [1, "x", null], "nested": {"a": {"b": []}}, "big": 18446744073709551615})");
  seed("not_object", "[1, 2]");
}

void JsonLinesSeeds() {
  // Each line is a request of its own, so the blank line inside the raw string belongs to the
  // input. Ids are numbers or a string; the calls with ids 3, 5 and 6 leave out args, while id 4
  // sends an empty one.
  Seed("platform/webcontainer", "json_lines_fuzzer", "calls",
       R"({"id": 1, "plugin": "Echo", "method": "echo", "args": {"text": "Hallo", "n": [1, 2]}}
{"id": "two", "plugin": "Echo", "method": "text", "args": {"text": "\u00fcber"}}
{"id": 3, "plugin": "Echo", "method": "text"}

{"id": 4, "plugin": "Echo", "method": "nothing", "args": {}}
{"id": 5, "plugin": "Echo", "method": "missing"}
{"id": 6, "plugin": "Translation", "method": "translate"}
)");
  // The lines get one step closer to a request each time: no JSON, no object, no id, a null id, no
  // plugin, a plugin that is a number, no method, args that are an array. A line of blanks
  // follows, then a fractional id on a last line without a newline.
  Seed("platform/webcontainer", "json_lines_fuzzer", "bad_lines",
       "not json\n[1]\n{}\n{\"id\": null}\n{\"id\": 1}\n{\"id\": 1, \"plugin\": 2}\n"
       "{\"id\": 1, \"plugin\": \"Echo\"}\n{\"id\": 1, \"plugin\": \"Echo\", \"method\": \"echo\", "
       "\"args\": []}\n   \t\n{\"id\": 1.5, \"plugin\": \"Echo\", \"method\": \"echo\"}");
}

void Utf8Seeds() {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("util/utf8/internal", "unilib_fuzzer", name, bytes);
  };
  seed("ascii", "Hello, World!\tline\r\n");
  // The literal is split because a hex escape takes in every hex digit that follows: "\x9f"
  // directly before "e" would be read as one escape too large for a char. The same holds before
  // "ber".
  seed("latin",
       "Stra\xc3\x9f"
       "e \xc3\x84pfel \xc3\xbc"
       "ber \xc4\xb0stanbul");
  seed("greek", "\xce\xa3\xce\xbf\xcf\x86\xce\xaf\xce\xb1 \xe1\xbe\xb3");
  seed("fullwidth",
       "\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\x91 \xef\xbd\xb6\xef\xbe\x9e\xef\xbe\x8a\xef\xbe\x9f");
  // Plain letters stand between the ill-formed sequences, so a scan that skips too far after an
  // error swallows a letter and shows it in the result.
  seed("invalid",
       "a\xc0\xaf"
       "b\xed\xa0\x80"
       "c\xf4\x90\x80\x80"
       "d\xe2\x82"
       "e\x80\xff");
  // The length is given because a NUL stands before the last letter: taken as a C string, the text
  // would end after eight of its ten bytes.
  seed("controls", std::string("x\x01\x7f\xc2\x85\xef\xbf\xbe\0y", 10));
  seed("astral", "\xf0\x9f\x98\x80\xf0\x90\x90\x80 \xf0\x9d\x90\x80");
}

void OffsetMapSeeds() {
  auto seed = [](const std::string& name, const OffsetMap& map) {
    Seed("util/utf8/internal", "offsetmap_fuzzer", name, map.Serialize());
  };
  // An unchanged span counts on both sides, a replaced one has a length for each. The sides add up
  // to 2 + 1 + 1 + 0 = 4 and 2 + 0 + 1 + 3 = 6, with one replacement empty on the second side and
  // one on the first.
  OffsetMap simple;
  simple.AddUnchanged(2);
  simple.AddReplace(1, 0);
  simple.AddUnchanged(1);
  simple.AddReplace(0, 3);
  seed("simple", simple);
  // Spans of 300 and 100000 do not fit in one byte, so their lengths need more room than those of
  // the simple map.
  OffsetMap long_spans;
  long_spans.AddUnchanged(190);
  long_spans.AddReplace(7, 300);
  long_spans.AddUnchanged(191);
  long_spans.AddReplace(100000, 6);
  seed("long_spans", long_spans);
  // Calls Seed directly, since the lambda takes a whole map. At most eleven bytes are kept, and
  // the cut may fall inside an item.
  Seed("util/utf8/internal", "offsetmap_fuzzer", "cut", simple.Serialize().substr(0, 11));
}

void HuffmanSeeds() {
  // The seed is the saved code table, not text encoded with it. Each position in counts is a
  // symbol, the value its frequency, and max_length bounds the length of a code in bits.
  auto seed = [](const std::string& name, const std::vector<uint32_t>& counts, int max_length) {
    std::unique_ptr<HuffmanCode> code =
        HuffmanCode::Create(counts.data(), static_cast<int>(counts.size()), max_length);
    std::vector<uint8_t> saved;
    code->Save(&saved);
    Seed("util/coding", "huffman_code_fuzzer", name, std::string(saved.begin(), saved.end()));
  };
  seed("three", {1, 1, 2}, 27);
  // Each count is larger than the sum of those before it (8 > 1 + 2 + 4), so an unlimited Huffman
  // tree would be a chain with codes of up to 11 bits. The limit of 5 forces shorter ones, which
  // is possible because 2^5 = 32 is at least the twelve symbols.
  seed("skewed", {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048}, 5);
  // With one symbol there is no pair to merge, so the usual tree building has no step to give it a
  // code length.
  seed("one", {5}, 27);
}

void EscapingSeeds() {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("strings", "c_unescape_fuzzer", name, bytes);
  };
  // The backslashes are doubled so that they reach the file: the target gets the four characters
  // \x41 and not the letter they stand for.
  seed("escapes", "\\x41\\u00e9\\n\\t\\\"\\'\\\\\\101\\U0001F600");
  // The same zero byte written three ways: one octal digit, two hex digits and three octal digits.
  // The "b" after "\0" is not an octal digit and ends the first escape.
  seed("nul_escapes", "a\\0b\\x00c\\000");
  seed("bad_escapes", "\\x\\u12\\U110000\\uD800\\8\\");
  seed("protected", "a\\,b\\;c\\\\d,e");
  // Holds a soft line break, "=" right before the line end, and stops in "=2", an escape that
  // lacks its second digit.
  seed("quoted_printable", "=41=3D=\r\nx_y=2");
  // Ten letters and six "=" fill two blocks of eight, as base32 padding asks for.
  seed("base32", "MZXW6YTBOI======");
  // "%2f" is a full percent escape, while "%zz" has no hex digits after the sign.
  seed("file_name", "a%2fb~c%zz");

  auto csv = [](const std::string& name, const std::string& bytes) {
    Seed("strings", "csv_fuzzer", name, bytes);
  };
  // Written by JoinCSVLine from fields that test its quoting: an inner comma, a quote, a leading
  // space and an empty last field.
  csv("joined", TOLVAx_strings::JoinCSVLine({"a b", "x,y", "q\"", " lead", ""}));
  // Written by hand: a doubled quote inside a quoted field, text after a closing quote, and a last
  // field whose quote is never closed.
  csv("quotes", "\"a\"\"b\",c,\"d\"junk,\"unterminated");
  csv("spaces", " a , b ,\t,");

  auto number = [](const std::string& name, const std::string& bytes) {
    Seed("strings", "numbers_fuzzer", name, bytes);
  };
  number("hex", "0x10");
  // One below -2147483648, the smallest 32-bit integer, with a space in front.
  number("negative", " -2147483649");
  number("kmgt", "5KB");
  number("double", "1.5e-05");
  number("range", "$3-$7");
  number("comparator", "<=5.5");
  // This is 2^64, one more than an unsigned 64-bit integer can hold.
  number("overflow", "18446744073709551616");
  number("digits", "a9b010c");
  // The top hex digit of the value is zero, so the text depends on how leading zeros are written.
  number("fingerprint", TOLVAx_strings::FpToString(0x0123456789abcdefull));
  number("bool", "  Yes");
}

void DictionarySeeds() {
  auto seed = [](const std::string& name, uint8_t switches, const std::string& both,
                 const std::string& from = "", const std::string& update = "") {
    // A switch byte and then three fields. Empty fields are written too, so that a later one keeps
    // its place.
    Seed("translating/native_app/dictionary", "dictionary_package_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(both) + EncodeField(from) +
             EncodeField(update));
  };
  // A block of zeros in which the calls of put below set four numbers; the rest stays zero.
  std::string header(2416, '\0');
  auto put = [&header](size_t at, uint32_t v, int n) {
    // Low byte first: put(4, 0x21F1, 2) writes F1 at index 4 and 21 at index 5. The product 8 * i
    // is taken before the shift. The range at to at + n must lie inside the header, since the
    // index is not checked.
    for (int i = 0; i < n; ++i) header[at + i] = static_cast<char>(v >> 8 * i);
  };
  put(0, 0xE8E959A1, 4);
  put(4, 0x21F1, 2);
  put(48, 3, 2);
  // The date is one decimal number. 20240101 is 0x0134D6E5, so the bytes from index 76 on are E5
  // D6 34 01.
  put(76, 20240101, 4);
  seed("build_date", 0x01, header);
  seed("all_files_checked", 0x77, header, "from bytes", "update bytes");
  // Five letters where the other seeds have the 2416-byte block.
  seed("wrong_checksum", 0x91, "short");
  // Only the middle field has content; the first and the last are empty.
  seed("optional_missing", 0x0A, "", "from only");
}

void MergedDictFormatSeeds() {
  namespace mdw = tolva_testing;
  // The switch byte comes first, then one field for each file. The number of files is not written
  // as such, so the switches given by a caller have to suit the list.
  auto seed = [](const std::string& name, uint8_t switches, const std::vector<std::string>& files) {
    std::string bytes(1, static_cast<char>(switches));
    for (const std::string& f : files) bytes += EncodeField(f);
    Seed("translating/native_app/dictionary", "mergeddict_format_fuzzer", name, bytes);
  };
  // Both targets below start from this sample. Seeds that need a damaged file change a copy.
  const mdw::SampleMergedDict sample = mdw::MakeSampleMergedDict();
  seed("sample", 0x00, {sample.file});
  // Every other segment kind, in a second file of the same pair.
  const mdw::EncodingTables latin = mdw::Latin1EncodingTables();
  // Built ahead of the list because it is needed twice: as a segment of its own and as the base
  // handed to MakeUpdateSegment. Both calls pass 12 and 9 and an entry numbered 3, so the update
  // replaces something that the base has.
  const std::string translate = mdw::MakeTranslateSegment(
      {.type = 17, .firstnum = 2, .nextnum = 9}, 12, 9, {{3, mdw::PackTarget(4, 2)}});
  mdw::Phrase listed;
  listed.options = {{0, {5, 0, 6}}, {40, {7}}};
  // The descriptor form of a phrase, beside the plain form above, so that one phrase segment holds
  // both. Its second option has 255, the largest value of a byte.
  mdw::Phrase described;
  described.descriptor_form = true;
  described.options = {{0, {5}}, {255, {6, 7}}};
  // The languages are given as "de" and "en", and each segment carries its own type number in its
  // header fields, so the order of this list decides only where a segment stands in the file.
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
  // The same paged tables go to the second encoding segment and to the word segment, so the words
  // are coded by a table that the file itself declares. The word lengths are explicit because the
  // words are bytes, not C strings.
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
  // The sum is offset 2476, whose first two terms make 2416. It rests on the sample's layout and
  // has to follow when anything before the word run moves. The new number, 2147483632, is far
  // larger than the file.
  mdw::SetU32(&bad, 48 + 2368 + 48 + 8 + 4, 0x7FFFFFF0);
  // The switch byte is 1 where the plain sample has 0. With checksums that fit the changed bytes,
  // the file gets past them to the check of the word run.
  seed("resealed_bad_run", 0x01, {bad});
  seed("three_files", 0x05, {sample.file, sample.file, more});

  auto lookup = [](const std::string& name, uint8_t switches, const std::string& sentence,
                   const std::vector<std::string>& files) {
    // Like the format seeds, but with the sentence as a field between the switch byte and the
    // files.
    std::string bytes(1, static_cast<char>(switches));
    bytes += EncodeField(sentence);
    for (const std::string& f : files) bytes += EncodeField(f);
    Seed("translating/native_app/dictionary", "mergeddict_lookup_fuzzer", name, bytes);
  };
  // Bit 1: from langB (en) to langA (de).
  lookup("en_de_sentence", 0x02, "The house is BIG", {sample.file});
  lookup("en_de_whole", 0x02, "hello", {sample.file});
  lookup("de_en_words", 0x00, "das Haus ist gro\xC3\x9F paris", {sample.file});
  lookup("two_files", 0x06, "the house\tworld", {sample.file, more});
}

// Language-model segments: test tables and Bloomier filters of each subtype.
void LanguageModelSeeds() {
  // maxorder is 3, and the loop below adds one nbits and one maxvalue for each order, so both
  // lists have three entries.
  ProdLMMetaData metadata;
  metadata.set_maxorder(3);
  metadata.set_valuetype(ProdLMMetaData::Quantized);
  metadata.set_fixed32_5(0);
  metadata.set_uint64_6(0);
  for (int k = 0; k < 3; ++k) {
    metadata.add_nbits(8);
    metadata.add_maxvalue(10.0f);
  }
  // The vocabulary info is stored as serialized bytes inside the metadata, so a reader parses one
  // message and then another out of it.
  nlp::FingerprintVocabInfoProtocol info;
  info.set_fingerprinting_function("Thumbprint");
  metadata.set_fingerprint_vocabinfo(info.SerializeAsString());
  // Kind 0 is the test table, type 4; kinds 1 to 4 are type 0 with the subtype of the same number.
  // Eight seeds result: kinds 0, 1 and 2 with both pf values, kinds 3 and 4 with pf 8 only.
  for (int kind = 0; kind <= 4; ++kind) {
    LmSegmentSpec spec;
    spec.metadata = metadata.SerializeAsString();
    spec.map.table_type = kind == 0 ? 4 : 0;
    spec.map.bloomier_subtype = kind;
    // True for kinds 0, 2 and 4, so the Bloomier filters occur both with and without a shared
    // table.
    spec.map.shared_value_table = kind % 2 == 0;
    // One-hash filters span at least 65,536 cells: narrow ones keep the
    // seeds small.
    spec.map.fingerprint_bits = kind >= 3 ? 1 : 16;
    // The n-grams' words are the segment's first bytes: the target looks
    // windows of them up.
    // ("SANDOM00" as two words).
    constexpr uint32_t kLow = 0x444E4153, kHigh = 0x30304D4F;
    // Each entry is a key of one or two words and its value. As little-endian bytes 0x444E4153 is
    // "SAND" and 0x30304D4F is "OM00", so the key of the last entry equals the first eight bytes
    // of the segment.
    spec.map.ngrams = {{{kLow}, 1}, {{2}, 2}, {{kHigh}, 3}, {{kLow, kHigh}, 7}};
    for (int pf : {1, 8}) {
      if (kind >= 3 && pf == 1) continue;
      // pf is used for the mode byte and for the segment. The two must agree, since the byte is
      // what tells the target how the rest was written.
      Seed("nlp/prodlm/internal", "offline_lm_fuzzer", absl::StrCat("kind", kind, "_pf", pf),
           std::string(1, ApproxFuzzStream::Mode(pf, kind != 1)) + MakeLmSegment(spec, pf));
    }
  }
}

void ApproxSeeds() {
  const std::string internal = "nlp/approx_map/internal";
  auto seed = [&internal](const std::string& target, const std::string& name, int pf,
                          const std::string& bytes) {
    // The mode byte describes the stream behind it, so each caller has to pass the same pf that it
    // gave to its ApproxStreamWriter.
    Seed(internal, target, name, std::string(1, ApproxFuzzStream::Mode(pf, true)) + bytes);
  };
  nlp::ApproxParams params;
  params.set_implementation(nlp::ApproxParams::TestTable);
  for (int pf : {1, 8}) {
    ApproxStreamWriter w(pf);
    w.ContainerHeader(params.SerializeAsString());
    seed("approx_container_fuzzer", absl::StrCat("params_pf", pf), pf, w.bytes());
  }
  {
    // A message of another type in the same container: it holds two copies of the parameters
    // above, to go with max_key_len 2.
    nlp::StructuredParams structured;
    structured.set_max_key_len(2);
    *structured.add_approx_params() = params;
    *structured.add_approx_params() = params;
    ApproxStreamWriter w(4);
    w.ContainerHeader(structured.SerializeAsString());
    seed("approx_container_fuzzer", "structured", 4, w.bytes());
    ApproxStreamWriter bad(1);
    // The second argument puts another code into the header, while the parameters behind it are
    // two plain bytes.
    bad.ContainerHeader("\x08\x01", "APPROX01");
    seed("approx_container_fuzzer", "bad_code", 1, bad.bytes());
  }

  for (int type : {1, 2, 3}) {
    TestApproxArray array;
    array.type = type;
    // Type 3 gets one-bit elements. The others get 13 bits, which is no multiple of eight, so
    // elements straddle byte boundaries.
    array.width = type == 3 ? 1 : 13;
    std::vector<uint64_t> values;
    // The mask keeps a value within the width. At 13 bits it is 8191, so i = 9 gives 8793 & 8191 =
    // 601; at one bit the values alternate 0, 1, since 977 is odd.
    for (uint64_t i = 0; i < 40; ++i) values.push_back((i * 977) & ((1u << array.width) - 1));
    array.addresses = values.size();
    array.words = PackApproxElements(array.width, values);
    // The same packed elements are written three times, once for each pf; 3 is the one that is not
    // a power of two.
    for (int pf : {1, 8, 3}) {
      ApproxStreamWriter w(pf);
      w.Array(array);
      seed("approx_array_fuzzer", absl::StrCat("type", type, "_pf", pf), pf, w.bytes());
    }
  }
  {
    ApproxStreamWriter w(1);
    // One value is negative and one, 2^40, needs more than 32 bits.
    w.ExplicitValueTable({-7, 100, int64_t{1} << 40});
    seed("value_table_fuzzer", "explicit", 1, w.bytes());
    ApproxStreamWriter w8(8);
    w8.ImplicitValueTable(5, -2);
    seed("value_table_fuzzer", "implicit", 8, w8.bytes());
  }

  // The plainest record: its keys and values are listed as they are. It is written alone and again
  // as a member of the table set below.
  TestTableRecord test_table;
  test_table.table_type = 4;
  test_table.entries = {{10, 1}, {20, 2}};
  TestTableRecord bloomier;
  bloomier.table_type = 0;
  bloomier.subtype = 1;
  bloomier.false_positive_rate = 8;
  bloomier.max_code = 9;
  bloomier.array.type = 1;
  bloomier.array.addresses = 16;
  bloomier.array.width = 8;
  // Sixteen cells, as many as array.addresses says, and each value fits the width of 8 bits. Both
  // have to hold for PackApproxElements to give an array that matches its own description.
  std::vector<uint64_t> cells(16, 0);
  // The cells that are not zero, 1, 5 and 9, are the ones that the second numbers of the three
  // hashes below name.
  cells[1] = 0x11;
  cells[5] = 0x22;
  cells[9] = 0x44;
  bloomier.array.words = PackApproxElements(8, cells);
  bloomier.hashes = {{0, 1, 16}, {0, 5, 16}, {0, 9, 16}};
  bloomier.fingerprint = {1, 0, ~uint64_t{0}};
  // The mask covers eight bits, the width of a cell.
  bloomier.fingerprint_mask = 0xFF;
  TestTableRecord unary;
  unary.table_type = 2;
  unary.false_positive_rate = 2;
  unary.misassignment_rate = 1;
  unary.max_code = 4;
  unary.array.type = 3;
  unary.array.addresses = 64;
  unary.array.width = 1;
  // One 64-bit word is enough for 64 addresses of one bit; eight of its bits are set.
  unary.array.words = {0xFFull};
  // Six hashes that differ only in their second number, 0 to 5; each has 64, the number of
  // addresses, as its third.
  for (uint64_t j = 0; j < 6; ++j) unary.hashes.push_back({0, j, 64});
  for (const auto& [name, table] : std::vector<std::pair<std::string, TestTableRecord>>{
           {"test_table", test_table}, {"bloomier", bloomier}, {"unary", unary}}) {
    ApproxStreamWriter w(1);
    w.Table(table);
    seed("approx_table_fuzzer", name, 1, w.bytes());
  }
  // A copy of the filter in which only the subtype and the array type change, so the same cells
  // and hashes go through another reader.
  TestTableRecord fast = bloomier;
  fast.subtype = 2;
  fast.array.type = 2;
  {
    ApproxStreamWriter w(8);
    w.Table(fast);
    seed("approx_table_fuzzer", "fast_bloomier", 8, w.bytes());
    ApproxStreamWriter set(8);
    // The tables are of two types, and their ids come in the order 1, 0.
    set.TableSet({{1, test_table}, {0, unary}});
    seed("approx_table_fuzzer", "set", 8, set.bytes());
  }

  // Whole maps: words to values through two test tables.
  constexpr uint64_t kSeed = 0x5EED5EED12345678;
  for (int pf : {1, 4}) {
    // The parts follow one another as a reader needs them: header, value table, table set, hash
    // seed. Changing the order would make every later part be read as something else.
    ApproxStreamWriter w(pf);
    w.ContainerHeader(params.SerializeAsString());
    w.ExplicitValueTable({-7, 100, int64_t{1} << 40});
    TestTableRecord tables[2];
    for (TestTableRecord& t : tables) t.table_type = 4;
    // Runs on over both tables, so the five words get the codes 0, 1, 2, 0, 1. These are places in
    // the table of three values above: "sat" has code 2 and so stands for 2^40.
    uint64_t code = 0;
    for (const std::string word : {"the", "cat", "sat", "", "Haus"}) {
      // The low bit of the hash picks the table, and TableSet below writes table i under id i, so
      // both have to use the same rule. The hash seed goes into the stream, without which a reader
      // could not compute these keys again. The empty word gets an entry as well.
      const uint64_t fp = TOLVAx_Hash64StringWithSeed(word.data(), word.size(), kSeed);
      tables[fp & 1].entries.push_back({fp, code++ % 3});
    }
    w.TableSet({{0, tables[0]}, {1, tables[1]}});
    w.UInt64(kSeed).Filler(8);
    Seed("nlp/approx_map/public", "approx_map_fuzzer", absl::StrCat("words_pf", pf),
         std::string(1, ApproxFuzzStream::Mode(pf, true)) + w.bytes());
  }
}

void DartsSeeds() {
  auto seed = [](const std::string& name,
                 const std::vector<std::pair<std::string, uint32_t>>& entries,
                 const std::vector<std::string>& queries) {
    // Each entry is a key and the number the trie returns for it.
    const std::vector<uint32_t> units = BuildDoubleArrayForTest(entries);
    // A copy of the array as it lies in memory, four bytes for each unit, in the byte order of the
    // machine that writes the seeds.
    const std::string array(reinterpret_cast<const char*>(units.data()), units.size() * 4);
    // The queries are joined by newlines, so a query cannot contain one. An empty query at the end
    // shows as a final newline.
    Seed("compat/darts_clone", "darts_fuzzer", name,
         std::string(1, '\x01') + EncodeField(array) + absl::StrJoin(queries, "\n"));
  };
  // "a" and "ab" are prefixes of "abc", so one walk passes several ends. "abcd" runs past the
  // longest key, "bab" leaves the trie after "ba", and "c" has no first step at all.
  seed("words", {{"a", 1}, {"ab", 2}, {"abc", 3}, {"b", 4}, {"ba", 5}},
       {"a", "ab", "abc", "abcd", "b", "bab", "c", ""});
  // One key has the value 0, which must not be taken for a miss, and the second query stops inside
  // the bytes of the first key.
  seed("utf8", {{"\xEF\xBC\xA1", 0}, {"\xE2\x85\xA0", 4}, {"\xC3\x84", 9}},
       {"\xEF\xBC\xA1", "\xEF\xBC", "\xC3\x84x", "x"});
  seed("one", {{"k", 7}}, {"k", "kk"});
}

// <unk>, <s>, </s>, then the pieces; identity normalization.
sentencepiece::ModelProto HandMadeSpmModel(
    sentencepiece::TrainerSpec::ModelType type,
    const std::vector<
        std::tuple<std::string, float, sentencepiece::ModelProto::SentencePiece::Type>>& pieces) {
  using Piece = sentencepiece::ModelProto::SentencePiece;
  // A piece's id is its place in this message, so the order of the add calls matters: the three
  // fixed pieces get 0, 1 and 2, and those of the caller start at 3.
  sentencepiece::ModelProto proto;
  auto add = [&proto](const std::string& text, float score, Piece::Type t) {
    Piece* p = proto.add_pieces();
    p->set_piece(text);
    p->set_score(score);
    p->set_type(t);
  };
  add("<unk>", 0, Piece::UNKNOWN);
  add("<s>", 0, Piece::CONTROL);
  add("</s>", 0, Piece::CONTROL);
  for (const auto& [text, score, t] : pieces) add(text, score, t);
  proto.mutable_trainer_spec()->set_model_type(type);
  // Read after all pieces are in, so it counts the fixed ones too: the BPE model below, with four
  // pieces of its own, gets 7.
  proto.mutable_trainer_spec()->set_vocab_size(proto.pieces_size());
  proto.mutable_normalizer_spec()->set_name("identity");
  // Off unless a caller turns it on afterwards, as the unigram model below does.
  proto.mutable_normalizer_spec()->set_add_dummy_prefix(false);
  return proto;
}

void SentencePieceSeeds() {
  using Piece = sentencepiece::ModelProto::SentencePiece;
  using sentencepiece::TrainerSpec;
  auto seed = [](const std::string& name, uint8_t switches, const sentencepiece::ModelProto& model,
                 const std::string& text) {
    Seed("compat/sentencepiece", "sentencepiece_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(model.SerializeAsString()) +
             text);
  };
  // The mark that SentencePiece puts in place of a space inside pieces.
  const std::string space = "\xE2\x96\x81";
  // Scores add up and the highest total wins. For "ab" with the mark in front, the whole piece
  // scores -2.5, the mark and "ab" together -4, and the mark, "a" and "b" -5.
  sentencepiece::ModelProto unigram =
      HandMadeSpmModel(TrainerSpec::UNIGRAM, {{space, -1, Piece::NORMAL},
                                              {"a", -2, Piece::NORMAL},
                                              {"b", -2, Piece::NORMAL},
                                              {"ab", -3, Piece::NORMAL},
                                              {space + "ab", -2.5f, Piece::NORMAL},
                                              {"<sep>", 0, Piece::USER_DEFINED},
                                              {"zz", 0, Piece::UNUSED}});
  // Puts the mark in front of the text as well. Without it the first word could not use the piece
  // that begins with the mark.
  unigram.mutable_normalizer_spec()->set_add_dummy_prefix(true);
  // "c" has no piece and is unknown to the model, "<sep>" is a user-defined piece and is matched
  // as a whole, and "zz" exists only as an unused piece.
  seed("unigram", 0x10, unigram, "ab abba <sep> c zz");
  seed("unigram_options", 0x4F, unigram, "ab  ba");
  // BPE joins the pair with the best score first: "ababab" turns into ab ab ab, as -3 beats -4,
  // and then into abab ab.
  seed("bpe", 0x00,
       HandMadeSpmModel(TrainerSpec::BPE, {{"a", -1, Piece::NORMAL},
                                           {"b", -2, Piece::NORMAL},
                                           {"ab", -3, Piece::NORMAL},
                                           {"abab", -4, Piece::NORMAL}}),
       "ababab b a");
  // Byte fallback: every byte has a piece.
  std::vector<std::tuple<std::string, float, Piece::Type>> bytes;
  // Byte b gets the id 3 + b, as the loop runs before anything else is added.
  for (int b = 0; b < 256; ++b) {
    char name[8];
    // SentencePiece knows byte pieces by names of this form, such as "<0x0A>". Six characters and
    // the final NUL fit into the eight of the buffer.
    std::snprintf(name, sizeof(name), "<0x%02X>", b);
    bytes.emplace_back(name, 0, Piece::BYTE);
  }
  bytes.emplace_back("a", -1, Piece::NORMAL);
  sentencepiece::ModelProto byte_model = HandMadeSpmModel(TrainerSpec::UNIGRAM, bytes);
  // A character without a piece is now split into its UTF-8 bytes instead of becoming unknown,
  // which needs all 256 byte pieces to be present.
  byte_model.mutable_trainer_spec()->set_byte_fallback(true);
  seed("byte_fallback", 0x08, byte_model, "a\xC3\xA4\xF0\x9F\x98\x80\xFF");
  // Normalization rules: a precompiled map that lower-cases A and B.
  const std::vector<uint32_t> units = BuildDoubleArrayForTest({{"A", 0}, {"B", 2}});
  // The map is the size of the trie in four bytes, the trie, and then the replacements, each ended
  // by a NUL. The trie's values are offsets into the replacements: "A" has 0 and finds "a", "B"
  // has 2 and finds "b".
  std::string charsmap(4, '\0');
  const uint32_t trie_bytes = static_cast<uint32_t>(units.size() * 4);
  std::memcpy(charsmap.data(), &trie_bytes, 4);
  charsmap.append(reinterpret_cast<const char*>(units.data()), trie_bytes);
  // The count of 4 keeps both NULs; without it the text would end after "a".
  charsmap.append("a\0b\0", 4);
  // A copy of the unigram model, dummy prefix included. "AB" and "aB" both normalise to "ab", for
  // which it has pieces.
  sentencepiece::ModelProto mapped = unigram;
  mapped.mutable_normalizer_spec()->set_name("rules");
  mapped.mutable_normalizer_spec()->set_precompiled_charsmap(charsmap);
  seed("charsmap", 0x20, mapped, "AB aB  Ba");
}

void WordPieceSeeds() {
  auto seed = [](const std::string& name, WordPieceTestModel model, const std::string& words) {
    // The model travels as a field and the words follow unframed up to the end of the input.
    Seed("nlp/parlux/nmt_decoder", "word_piece_fuzzer", name,
         EncodeField(DeterministicBytes(model.pb())) + words);
  };
  WordPieceTestModel model;
  // The single units take the ids 1 to 5 and the longer symbols below 6 to 8. The merges name them
  // by these ids, so the two must be changed together.
  model.Unit("\xE2\x96\x81", 1).Unit("\xE2\x96\x85", 2).Unit("a", 3).Unit("b", 4).Unit("c", 5);
  model
      .Symbol(6,
              "\xE2\x96\x81"
              "a")
      .Symbol(7, "ab")
      .Symbol(8,
              "\xE2\x96\x81"
              "ab");
  // Each merge is left id, right id, result. The mark (1) and "a" (3) give 6, "a" and "b" (4) give
  // 7, and 6 with "b" gives 8, so 1 3 4 can shrink to 6 4 and then to 8.
  model.Merge(1, 3, 6).Merge(3, 4, 7).Merge(6, 4, 8);
  // One word is an exception by its spelling and any run of digits by a pattern; the text below
  // has "USA" and "2024" for them.
  model.Exception("USA").RegexException("[0-9]+");
  seed("merges", model, "ab abc ba cab USA 2024 x\xC3\xA4 a\xE2\x96\x85");
  // Differs from the first model only in its separator. The words have it between letters, doubled
  // and alone.
  WordPieceTestModel separated = model;
  separated.Separators("-");
  seed("separators", separated, "a-b c--a -");
}

void NmtDecoderSeeds() {
  auto graph = [](const std::string& name, int n, int vs, int vt, const std::string& blob) {
    // The sizes go ahead of the graph as one byte each, so they must stay below 256 and equal the
    // ones the graph was made with.
    Seed("nlp/parlux/nmt_decoder", "nmt_graph_decoder_fuzzer", name,
         std::string{static_cast<char>(n), static_cast<char>(vs), static_cast<char>(vt)} + blob);
  };
  const std::string small =
      tolva_testing::MakeNmtGraph(tolva_testing::RandomNmtGraphFloats(2, 3, 5, 1));
  graph("small", 2, 3, 5, small);
  graph("wider", 3, 4, 6,
        tolva_testing::MakeNmtGraph(tolva_testing::RandomNmtGraphFloats(3, 4, 6, 2)));
  // The sizes still fit the graph, but one byte is left over after it.
  graph("trailing_byte", 2, 3, 5, small + '\0');

  // Used as the source vocabulary of both decoder seeds, through the lambda's capture.
  const std::string vocab = tolva_testing::MakeNmtVocab({"a", "b", "c", "d", "e", "f", "g"});
  auto decoder = [&](const std::string& name, float length_factor, int max_batch_size,
                     const std::string& trg_vocab, const std::string& blob) {
    nlp::NMTDecoderOptions options;
    options.set_src_lang(1);
    options.set_num_lstms(2);
    // Two nodes and vocabularies of ten have to match the graph made below with 2, 10 and 10;
    // otherwise the decoder would get a graph of another shape than its options describe.
    options.set_num_nodes(2);
    options.set_src_vocab_size(10);
    options.set_trg_vocab_size(10);
    options.set_max_length_factor(length_factor);
    options.set_num_buckets(3);
    options.set_min_length(2);
    options.set_log_length_factor(0.7f);
    options.set_max_batch_size(max_batch_size);
    // Three fields and then the graph. An empty target vocabulary still writes its field, so the
    // graph stays in its place.
    Seed("nlp/parlux/nmt_decoder", "nmt_batch_decoder_fuzzer", name,
         EncodeField(DeterministicBytes(options)) + EncodeField(vocab) + EncodeField(trg_vocab) +
             blob);
  };
  const std::string blob =
      tolva_testing::MakeNmtGraph(tolva_testing::RandomNmtGraphFloats(2, 10, 10, 3));
  decoder("shared_vocab", 1.5f, 2, "", blob);
  decoder("two_vocabs", 0.5f, 0, tolva_testing::MakeNmtVocab({"x", "y"}), blob);
}

void TfliteSeeds() {
  auto seed = [](const std::string& name, const std::string& bytes) {
    // A seed the interpreter cannot run would only reach the reader.
    auto model = tflite::FlatBufferModel::VerifyAndBuildFromBuffer(bytes.data(), bytes.size());
    tflite::ops::builtin::BuiltinOpResolver resolver;
    std::unique_ptr<tflite::Interpreter> interpreter;
    // The order of the tests matters: the interpreter exists only after the builder has succeeded,
    // and Invoke needs allocated tensors. TensorFlow Lite reads the model in place, so the bytes
    // have to outlive the interpreter, as they do here.
    if (model == nullptr ||
        tflite::InterpreterBuilder(*model, resolver)(&interpreter) != kTfLiteOk ||
        interpreter->AllocateTensors() != kTfLiteOk || interpreter->Invoke() != kTfLiteOk) {
      std::cerr << "tflite seed " << name << " does not run\n";
      std::exit(1);
    }
    Seed("compat/tflite", "tflite_model_fuzzer", name, bytes);
  };
  using tflite::TensorType_FLOAT32;
  using tflite::TensorType_INT32;
  {
    tolva_testing::TfliteModelWriter w;
    const int x = w.AddTensor("x", TensorType_FLOAT32, {2, 3});
    // Four outputs from three inputs: the first three rows copy an input each and the last adds
    // them up. With the bias below, an input row (a, b, c) gives (a + 0.5, b, c, a + b + c - 1).
    const int weights = w.FloatConstant("w", {4, 3}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
    const int bias = w.FloatConstant("b", {4}, {0.5f, 0, 0, -1});
    const int y = w.FullyConnected(x, weights, bias, "y");
    const int s = w.Softmax(y, "s");
    const int l = w.Unary(tflite::BuiltinOperator_LOG_SOFTMAX, y, "l");
    const int axes = w.Int32Constant("axes", {1}, {1});
    // The softmax is 2 x 4 and axis 1 is averaged away, so two values remain. Each is about 0.25,
    // since four probabilities add up to 1.
    const int m = w.Mean(s, axes, "m");
    const int t = w.Unary(tflite::BuiltinOperator_TANH, l, "t");
    w.SetInputs({x});
    w.SetOutputs({m, t});
    // The signature names the same tensors that are set as inputs and outputs above.
    w.AddSignature("run", {{"x", x}}, {{"m", m}, {"t", t}});
    seed("dense", w.Finish());
  }
  {
    tolva_testing::TfliteModelWriter w;
    const int ids = w.AddTensor("ids", TensorType_INT32, {1, 4});
    const int table = w.FloatConstant("table", {5, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Ids of shape 1 x 4 into a table of 5 rows and 2 columns give 1 x 4 x 2. Each id has to be a
    // row of the table, 0 to 4.
    const int g = w.Gather(table, ids, "g");
    const int shape = w.Int32Constant("shape", {2}, {4, 2});
    // Drops the leading 1: eight elements before and after, as a reshape requires.
    const int r = w.Reshape(g, shape, "r");
    const int perm = w.Int32Constant("perm", {2}, {1, 0});
    const int t = w.Transpose(r, perm, "t");
    // Two 2 x 4 tensors joined along axis 0 make 4 x 4, so the shape operator below returns 4, 4.
    const int c = w.Concatenation({t, t}, 0, "c");
    const int sh = w.Shape(c, "sh");
    const int start = w.Int32Constant("start", {}, {0});
    const int limit = w.Int32Constant("limit", {}, {4});
    const int delta = w.Int32Constant("delta", {}, {1});
    // From 0 up to but not including 4 in steps of 1: four elements.
    const int range = w.Range(start, limit, delta, "range");
    const int dims = w.Int32Constant("dims", {2}, {2, 2});
    const int value = w.FloatConstant("value", {}, {1.5f});
    const int fill = w.Fill(dims, value, "fill");
    const int multiples = w.Int32Constant("multiples", {2}, {2, 1});
    // The 2 x 2 fill is repeated twice along the first axis, which gives 4 x 2.
    const int tile = w.Tile(fill, multiples, "tile");
    w.SetInputs({ids});
    w.SetOutputs({sh, range, tile});
    seed("shapes", w.Finish());
  }
  {
    tolva_testing::TfliteModelWriter w;
    const int a = w.AddTensor("a", TensorType_FLOAT32, {1, 3});
    const int k = w.FloatConstant("k", {1, 3}, {1, -2, 0.5f});
    // With an input of zeros: sum is (1, 0, 0.5), as RELU cuts the -2, and diff is (0, 2, 0).
    const int sum = w.Add(a, k, "sum", tflite::ActivationFunctionType_RELU);
    const int diff = w.Sub(sum, k, "diff");
    const int prod = w.Mul(diff, k, "prod");
    // Divides by what the line above multiplied with, so it gives diff back. k has no zero, which
    // keeps the division defined.
    const int quot = w.Div(prod, k, "quot");
    const int sq = w.SquaredDifference(quot, a, "sq");
    const int less = w.Less(sq, k, "less");
    // Takes the smaller of sq and k at each place. For a zero input sq is (0, 4, 0), so the result
    // is (0, -2, 0).
    const int sel = w.SelectV2(less, sq, k, "sel");
    const int e = w.Unary(tflite::BuiltinOperator_EXP, sel, "e");
    // The exponential before it is what keeps the argument positive, as the reciprocal square root
    // needs. (0, -2, 0) becomes (1, 0.135, 1) and then (1, 2.718, 1), which the cast turns into 1,
    // 2, 1.
    const int rs = w.Unary(tflite::BuiltinOperator_RSQRT, e, "rs");
    const int cast = w.Cast(rs, TensorType_INT32, "cast");
    // With scale 0.05 and zero point 128 a byte covers -6.4 to 6.35; larger values are clipped to
    // the ends.
    const int q = w.Quantize(rs, tflite::TensorType_UINT8, 0.05f, 128, "q");
    const int dq = w.Dequantize(q, "dq");
    const int kt = w.FloatConstant("kt", {3, 1}, {1, 1, 1});
    // A 1 x 3 row times a 3 x 1 column of ones: one number, the sum of the row.
    const int mm = w.BatchMatMul(dq, kt, "mm");
    w.SetInputs({a});
    w.SetOutputs({cast, mm});
    seed("elementwise", w.Finish());
  }
  const auto hybrid = tolva_testing::HybridWeights::Random({4, 2, 2}, 1);
  // The default layout here; RunnerSeeds builds the same kinds of graph with the batch-major one.
  seed("hybrid_encoder", tolva_testing::HybridEncoderModel(hybrid, {}));
  seed("hybrid_decoder_step", tolva_testing::HybridDecoderStepModel(hybrid, {}));
  const auto transformer = tolva_testing::TransformerWeights::Random({4, 2, 1}, 1);
  seed("transformer_decode_step", tolva_testing::TransformerDecodeStepModel(transformer));
  // The fourth number adds position tables for three steps; the weights above have none.
  const auto positioned = tolva_testing::TransformerWeights::Random({4, 2, 1, 3}, 1);
  seed("transformer_positions_encode", tolva_testing::TransformerEncodeModel(positioned));
}

// Inference pipeline files whose edges carry the tensor attributes of
// `edges` (type code, dimensions or none, zero point, scale; a type code
// above 255 leaves the edge without attributes).
struct SeedEdge {
  // An int and not a byte, so that a value above 255 is left over to mean an edge without
  // attributes.
  int type;
  // Without a value the shape is left out of the file, which is not the same as an empty list of
  // dimensions.
  std::optional<std::vector<int>> shape;
  int zero_point = 0;
  // Zero also means no quantization: PipelineFile then writes neither the scale nor the zero
  // point.
  double scale = 0;
};

std::string PipelineFile(const std::vector<std::vector<SeedEdge>>& executables) {
  namespace vi = vantor::device::inference;
  // FlatBuffers are built from the inside out. Strings, vectors and inner tables have to be
  // finished before the table that refers to them is begun, which gives the order of the steps
  // below.
  flatbuffers::FlatBufferBuilder fbb;
  std::vector<flatbuffers::Offset<vi::ExecutableDef>> defs;
  // Counts the edges over all executables and is not reset, so no two edges in a file share a
  // name.
  int n = 0;
  for (const std::vector<SeedEdge>& edges : executables) {
    // Edges go to the shorter list, inputs first on a tie. Four edges are split into the first and
    // third as inputs and the second and fourth as outputs.
    std::vector<flatbuffers::Offset<vi::ExecutableEdgeDef>> inputs, outputs;
    for (const SeedEdge& edge : edges) {
      // An offset that stays unset leaves its field out of the table, and a reader then gets null
      // for it. The same goes for the shape and the quantization below.
      flatbuffers::Offset<vi::TensorAttrDef> attr;
      if (edge.type <= 255) {
        flatbuffers::Offset<flatbuffers::Vector<int>> shape;
        if (edge.shape) shape = fbb.CreateVector(*edge.shape);
        flatbuffers::Offset<vi::QuantizationParamsDef> quantization;
        if (edge.scale != 0) {
          quantization = vi::CreateQuantizationParamsDef(fbb, edge.zero_point, edge.scale);
        }
        attr = vi::CreateTensorAttrDef(fbb, static_cast<uint8_t>(edge.type), 0, shape,
                                       quantization);
      }
      auto def = vi::CreateExecutableEdgeDef(fbb, fbb.CreateString("edge" + std::to_string(n++)),
                                             attr, n % 2 == 0 ? 0 : -1);
      (inputs.size() <= outputs.size() ? inputs : outputs).push_back(def);
    }
    // One variant holds all the edges of the executable.
    auto variant = vi::CreateExecutableVariantDef(fbb, 1, fbb.CreateVector(inputs),
                                                  fbb.CreateVector(outputs));
    // Depends on the running count of edges. In PipelineSeeds the counts at this point are 4 and 6
    // for the first file and 6 for the second; none leaves 2 when divided by 3, so each executable
    // there gets a target.
    auto target = n % 3 == 2 ? 0
                             : vi::CreateTargetDef(fbb, fbb.CreateString("tflite"),
                                                   fbb.CreateString("cpu"), 1);
    defs.push_back(vi::CreateExecutableDef(fbb, fbb.CreateString("exe"), target,
                                           fbb.CreateVector(std::vector{variant})));
  }
  vi::FinishPipelineDefBuffer(
      fbb, vi::CreatePipelineDef(fbb, fbb.CreateString("pipeline"), fbb.CreateVector(defs)));
  // Copied out before the builder goes, as the buffer belongs to it.
  return std::string(reinterpret_cast<const char*>(fbb.GetBufferPointer()), fbb.GetSize());
}

void PipelineSeeds() {
  auto seed = [](const std::string& name, const std::vector<std::vector<SeedEdge>>& executables) {
    Seed("vantor/device/inference", "tensor_attr_def_fuzzer", name, PipelineFile(executables));
  };
  // The first executable has a quantized edge, a dimension of -1, a plain shape and an edge
  // without one; the second ends in a shape of six dimensions.
  seed("sound", {{{3, std::vector<int>{1, 4}, 128, 0.5},
                  {6, std::vector<int>{2, -1}},
                  {8, std::vector<int>{2, 3, 4}},
                  {1, std::nullopt}},
                 {{4, std::vector<int>{8}, 0, 0.25}, {8, std::vector<int>{1, 2, 3, 4, 5, 6}}}});
  // Near misses of the seed above: seven dimensions where it has six, and -2 where it has -1.
  // 65536 x 32768 is 2^31, one more than a 32-bit int holds, and the type 256 leaves its edge
  // without attributes.
  seed("refused", {{{5, std::vector<int>{1}},
                    {8, std::vector<int>{1, 1, 1, 1, 1, 1, 1}},
                    {8, std::vector<int>{2, -2}},
                    {8, std::vector<int>{65536, 32768}},
                    {256, std::nullopt},
                    {0, std::vector<int>{3}}}});
}

void Bd00Seeds() {
  auto seed = [](const std::string& name, const std::string& phrases,
                 const tolva_testing::Bd00File& file) {
    // The phrases to look up are a field and the dictionary file follows up to the end.
    Seed("translating/offline/dictionary", "bd00_dictionary_fuzzer", name,
         EncodeField(phrases) + tolva_testing::WriteBd00(file));
  };
  // "house" has two translations, so one key leads to a list of two, and "good morning" is a key
  // of two words. The second list is the other direction and covers only two of the words.
  tolva_testing::Bd00File file =
      tolva_testing::MakeBd00("en", "de",
                              {{"house", "Haus", 1},
                               {"house", "Geb\xC3\xA4ude", 1},
                               {"run", "rennen", 2},
                               {"good morning", "guten Morgen", 9}},
                              {{"Haus", "house", 1}, {"rennen", "run", 2}});
  file.build_date = "2023-02-01";
  // Words from both languages, one on each line, and "none", which neither side has.
  const std::string phrases = "house\nrun\ngood morning\nHaus\nrennen\nnone\n";
  seed("pair", phrases, file);
  tolva_testing::Bd00File short_index = file;
  // The counts lose their last entry while the phrases and the other tables are written as before,
  // so the index is one short.
  short_index.x_to_y->count->pop_back();
  seed("short_index", phrases, short_index);
  tolva_testing::Bd00File no_trie = file;
  // Leaves one side of the dictionary without its trie; the phrases still ask for words of both
  // sides.
  no_trie.y_trie.reset();
  seed("no_trie", phrases, no_trie);
}

void MobstoreUnzipSeeds() {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("translating/offline/mobstore", "file_utils_unzip_fuzzer", name, bytes);
  };
  // The folder "vocab/" is an entry of its own before the file inside it.
  seed("package", Zip({{"model.bin", "weights"}, {"vocab/", ""}, {"vocab/de.txt", "Haus\n"}}));
  seed("stored", Zip({{"a/b/c.bin", "stored bytes"}}, false));
  // The first entry can be unpacked; the second climbs out of the folder with "..".
  seed("parent", Zip({{"ok", "1"}, {"../escape", "2"}}));
  seed("absolute", Zip({{"/etc/x", "2"}}));
}

void ModelSpecSeeds() {
  auto seed = [](const std::string& name,
                 const vantor::device::mt::embedded::TranslationModelSpec& spec) {
    Seed("translating/offline/translator/hybrid", "model_spec_fuzzer", name,
         DeterministicBytes(spec));
  };
  // One spec is changed step by step and written after each step, so a later seed also holds what
  // the earlier ones set. Moving a block changes the seeds after it.
  vantor::device::mt::embedded::TranslationModelSpec spec;
  spec.add_source_languages("de");
  spec.add_target_languages("en");
  auto* hybrid = spec.mutable_hybrid_model_params();
  (*hybrid->mutable_model_files())["encoder_0"] = "encoder.tflite";
  (*hybrid->mutable_model_files())["decoder_step_0"] = "sub/decoder.tflite";
  // The SentencePiece model names the same file as encoder_0, so one file of the package serves
  // two entries.
  hybrid->mutable_source_spm_params()->set_model_file("encoder.tflite");
  auto* inference = hybrid->mutable_inference_params();
  inference->set_dynamic_size(false);
  inference->set_max_batch_size(8);
  inference->set_max_sequence_length(64);
  spec.mutable_metadata()->set_name("de_en");
  spec.mutable_metadata()->mutable_build_date()->set_year(2024);
  seed("fixed_sizes", spec);
  // From here on the sizes come as lists. The batch sizes are not in rising order, and the two
  // maximum sizes set above stay in the message beside them.
  inference->set_dynamic_size(true);
  inference->add_batch_sizes(4);
  inference->add_batch_sizes(1);
  inference->add_sequence_lengths(32);
  seed("size_lists", spec);
  (*hybrid->mutable_model_files())["joint"] = "../secret";
  seed("leaves_package", spec);
  // A new message, since this one describes its model in model_params and must carry nothing of
  // the hybrid model above.
  vantor::device::mt::embedded::TranslationModelSpec wpm;
  wpm.mutable_model_params()->mutable_source_wpm_params()->set_model_file("wpm.model");
  wpm.mutable_model_params()->set_max_sequence_length(128);
  seed("wpm", wpm);
}

void TextReaderSeeds() {
  auto uri = [](const std::string& name, uint8_t switches, const std::string& bytes,
                const std::string& text) {
    // A switch byte, then the bytes as a field, then the URI unframed.
    Seed("search/common/ostrand_uri", "uri_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(bytes) + text);
  };
  uri("file", 0, "a b/c%d", "file:///models/a%20b.bin#transform=zip");
  // Has each part a URI can have: user, host, port, path, query and fragment, with escapes in the
  // path and in the query.
  uri("http", 1, "q=1&r", "https://user@host.test:8080/p/a%2Fb?x=1&y=%C3%A4#frag");
  uri("opaque", 2, "", "mailto:someone@example.test");
  uri("bad_escape", 0, "\xFF\x00", "fd:12?z=%zz");
  // Four slashes after the scheme: the first two open an authority that is empty, and the path
  // begins with the other two.
  uri("empty_authority", 0, "x", "s:////a//b?q=1");
  auto file_uri = [](const std::string& name, const std::string& text) {
    Seed("mobstore/file/backends", "file_uri_fuzzer", name, text);
  };
  file_uri("path", "/data/Application Support//a.bin");
  // An escaped slash inside the path, which is not the same as a separator, and a fragment that
  // asks for a transform.
  file_uri("uri", "file:///var/x/%2F/y/#transform=zip");
  file_uri("other", "fd:3");
  auto tag = [](const std::string& name, const std::string& list, const std::string& text) {
    // The language list is a field and the single tag follows it, so one input serves both
    // parsers.
    Seed("i18n/identifiers", "language_tag_fuzzer", name, EncodeField(list) + text);
  };
  tag("region", "fr-CH, fr;q=0.9, en;q=0.8, *;q=0.5", "zh_hant_tw");
  tag("extensions", "de-DE-u-co-phonebk;q=0.3, x-pirate", "en-US-u-ca-buddhist-x-private");
  tag("keywords", "German, Englisch;q=0.1", "en_US@calendar=buddhist");
  // A list of separators and an empty weight, without one language in it, beside a tag from the
  // old registered forms.
  tag("grandfathered", ";q=, ,,", "i-klingon");
  tag("transform", "sr-Latn-RS;q=1.0", "und-t-it-m0-ungegn");
  // The same text goes into the corpora of two targets in different folders, both of which read
  // language codes.
  auto code = [](const std::string& name, const std::string& text) {
    Seed("nlp/nmt/data", "language_codes_fuzzer", name, text);
    Seed("i18n/languages", "language_utils_fuzzer", name, text);
  };
  code("region", "pt-BR");
  code("script", "zh-TW");
  code("deprecated", "iw");
  code("name", "Korean");
  code("long", "sr-latn-rs");
  code("und", "UND");
  auto utf8 = [](const std::string& name, const std::string& text) {
    // The first target takes a switch byte ahead of the text and the second does not, so the two
    // files differ by that byte.
    Seed("i18n/utf8", "utf8_strutil_fuzzer", name, std::string(1, '\x35') + text);
    Seed("util/utf8", "normalize_utf8_fuzzer", name, text);
  };
  utf8("spaces",
       " \t Stra\xC3\x9F"
       "e \xE3\x80\x80 \xC3\x84pfel\xC2\xA0 ");
  utf8("cjk", "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x80\x81\xED\x95\x9C \xE0\xB8\x81");
  utf8("invalid",
       "a\xC0\xAF"
       "b\xED\xA0\x80"
       "c\xF4\x90\x80\x80"
       "d\xE2\x82");
  // References of several forms: named, hexadecimal, and two without the closing semicolon, one of
  // them decimal.
  utf8("html", "&amp; &#x41; &#65 &eacute &notanentity; \xEF\xBC\x9C\xEF\xBC\x86");
  utf8("digits",
       "\xD9\xA3\xDB\xB4 \xEF\xBC\x91\xEF\xBC\x92 \xE2\x80\xAE"
       "abc\xE2\x80\xAC");
}

void ToolkitSeeds() {
  const std::string folder = "nlp/pomar/components/common/mobile";
  auto fel = [&folder](const std::string& name, const std::string& words, const std::string& text) {
    // The words are a field; the feature description is the rest of the input.
    Seed(folder, "fel_parser_fuzzer", name, EncodeField(words) + text);
  };
  fel("nested", "The cat sat", "offset(-1).capitalization offset(1).word-byte");
  // Parameters in parentheses, a name after the colon, a comment up to the line end and a block of
  // features that share one offset.
  fel("parameters", "Hello WORLD 42",
      "hashed-char-ngrams(size=4,include_terminators=true,id_dim=997):ngrams # comment\n"
      "offset(2) { capitalization word-byte }");
  // The parenthesis is never closed.
  fel("bad", "x", "offset(1.capitalization");

  nlp_pomar::mobile::TaskSpec spec;
  auto* parameter = spec.add_parameter();
  parameter->set_name("id_dim");
  parameter->set_value("0x10");
  auto* input = spec.add_input();
  input->set_name("tag-map");
  // The path has to equal the name under which the file is handed to the image writer below, as
  // this is how the two are linked.
  input->add_part()->set_file_path("tags");
  // An input that is declared but has no file.
  spec.add_input()->set_name("no-parts");
  Seed(folder, "memory_image_fuzzer", "model",
       tolva_testing::WriteInMemoryModelImage(spec, {{"tags", "2\nNN 5\nVB 3\n"}}));
  // Adds a second file that the spec does not mention and passes 1 as the writer's last argument,
  // which the seed above leaves at its default.
  Seed(folder, "memory_image_fuzzer", "unaligned",
       tolva_testing::WriteInMemoryModelImage(spec, {{"tags", "1\nx 1\n"}, {"other", "y"}}, 1));

  auto terms = [&folder](const std::string& name, const std::string& text) {
    Seed(folder, "term_frequency_map_fuzzer", name, text);
  };
  // The first line announces the number of terms, and each further line is a term and its
  // frequency. "new york" has a space of its own, so the frequency is what follows the last one.
  terms("tags", "3\nNN 7\nnew york 5\nVB 5\n");
  // The frequencies rise, where the other lists have them falling or equal.
  terms("increasing", "2\na 1\nb 2\n");
  // Announces five terms and has one.
  terms("short", "5\na 1\n");

  auto lite = [&folder](const std::string& name, const std::string& text) {
    Seed(folder, "lite_strings_fuzzer", name, text);
  };
  lite("hex", " 0x1F ");
  lite("float", "-1.5e-3");
  lite("pointer", "7fffdeadbeef");
  lite("list", "a;;b, c");

  // Fills a matrix with ones on the diagonal. A 4 x 3 matrix gets them at 0, 4 and 8 and keeps a
  // last row of zeros; a 3 x 1 one gets 1, 0, 1.
  auto floats = [](nlp_pomar::mobile::MatrixParams* m, int rows, int cols) {
    m->set_rows(rows);
    m->set_cols(cols);
    for (int i = 0; i < rows * cols; ++i) m->add_value(i % (cols + 1) == 0 ? 1.0f : 0.0f);
  };
  nlp_pomar::mobile::EmbeddingNetworkProto network;
  auto* embedding = network.add_embeddings();
  // The sizes fit together layer by layer: two features of two columns make 4 inputs, hidden turns
  // 4 into 3 and softmax 3 into 2, each with a bias of its output size. Changing one of them
  // breaks the next.
  embedding->set_rows(4);
  embedding->set_cols(2);
  embedding->set_quant_type(1);
  // Eight bytes, one for each of the 4 x 2 weights. The length is given because a NUL is among
  // them.
  embedding->set_quant_weights(std::string("\x80\x00\xFF\x81\x81\x81\x10\xF0", 8));
  // Two bytes for each of the four rows.
  embedding->set_col_scales(std::string("\x80\x3E\x80\x3E\x80\x3E\x80\x3E", 8));
  network.add_embedding_num_features(2);
  floats(network.add_hidden(), 4, 3);
  floats(network.add_hidden_bias(), 3, 1);
  floats(network.mutable_softmax(), 3, 2);
  floats(network.mutable_softmax_bias(), 2, 1);
  // A count byte of 2, then the ids 1 and 3 as eight bytes each, shifted left by one: 02 and 06,
  // followed by seven zeros. Both ids are rows of the embedding, which has four.
  std::string features(1, '\x02');
  for (int id : {1, 3})
    features += std::string(1, static_cast<char>(id << 1)) + std::string(7, '\0');
  Seed(folder, "embedding_network_fuzzer", "uint8",
       EncodeField(network.SerializeAsString()) + features);

  auto config = [](const std::string& name, const std::string& text) {
    Seed("nlp/kestrin/nlp", "kestrin_config_fuzzer", name, text);
  };
  config("pair", "mttrain_srclang=en,mttrain_trglang=fr");
  // Language names in place of codes, and further settings with a slash and a second "=" in them.
  config("variants", "mttrain_srclang=ENGLISH,mttrain_trglang=JAPANESE,domain=web/v=2,w=x");
  config("name", "Japanese");
  config("bad", "mttrain_srclang=en,,=");

  parlux::DecoderOptions options;
  options.set_src_lang(1);
  options.set_trg_lang(2);
  // add_mode_options returns a pointer into the message, which owns the entry, so the fields set
  // through it are part of what is serialized below.
  auto* text_mode = options.add_mode_options();
  text_mode->set_mode(parlux::TEXT);
  text_mode->add_lm_weight(0.5f);
  text_mode->add_lm_weight(0.25f);
  text_mode->set_preproc_todo("A/a:x=1");
  options.add_mode_options()->set_mode(parlux::CAMERA);
  const std::string message = options.SerializeAsString();
  // The message is framed by its size in decimal digits and a colon. The size is needed since the
  // bytes can contain anything, a colon included.
  Seed("nlp/parlux/decoder", "decoder_options_fuzzer", "modes",
       absl::StrCat(message.size(), ":", message));
  // Announces five bytes more than follow, so a reader that trusts the number runs past the end.
  Seed("nlp/parlux/decoder", "decoder_options_fuzzer", "short",
       absl::StrCat(message.size() + 5, ":", message));
}

void PreprocSeeds() {
  auto vocab = [](const std::string& name, const std::string& text) {
    Seed("nlp/parlux/nmt_decoder", "vocab_fuzzer", name, text);
  };
  // One entry has a number behind a tab and the others have none, so both forms of a line occur in
  // one file.
  vocab("priors", "<unk>\n<s>\n</s>\n\xE2\x96\x81he\t-1.5\nllo\nh_<unk>_o\n");
  // Windows line ends, an empty line in the middle and "a" twice.
  vocab("blank_lines", "<unk>\r\n<s>\r\n\r\n</s>\r\na\r\na\r\n");
  // Without the unknown entry that the two lists above begin with.
  vocab("no_unk", "<s>\n</s>\nx\n");

  auto names = [](const std::string& name, const std::string& text) {
    Seed("nlp/preproc/internal", "language_names_fuzzer", name, text);
  };
  names("codes", "en-fr");
  // The name holds a space and parentheses, and the hyphen that separates the pair comes after
  // them.
  names("names", "Chinese (Taiwan)-Filipino");
  names("underscore", "pt_BR");
  // Three codes, so it is not clear from the hyphens alone where a pair would end.
  names("three", "de-en-fr");

  // A chain of one SentencePiece component whose model travels in the spec.
  using Piece = sentencepiece::ModelProto::SentencePiece;
  // "ab" with the mark in front is one piece at -1, against -5 for the mark, "a" and "b" one by
  // one, so it wins wherever a word is "ab".
  sentencepiece::ModelProto model =
      HandMadeSpmModel(sentencepiece::TrainerSpec::UNIGRAM, {{"\xE2\x96\x81", -1, Piece::NORMAL},
                                                             {"a", -2, Piece::NORMAL},
                                                             {"b", -2, Piece::NORMAL},
                                                             {"\xE2\x96\x81"
                                                              "ab",
                                                              -1, Piece::NORMAL}});
  model.mutable_normalizer_spec()->set_add_dummy_prefix(true);
  // The model is binary and the spec is text in which ':' and ',' separate options and components.
  // Base32 uses only letters, digits and '=', so neither separator can occur in it.
  std::string base32;
  TOLVAx_strings::Base32Escape(model.SerializeAsString(), &base32);
  auto chain = [](const std::string& name, const std::string& spec, const std::string& todo,
                  const std::string& options, const std::string& text) {
    // Three fields, which are the components, the order in which to run them and the options, and
    // then the text.
    Seed("nlp/preproc/internal", "extended_preprocessor_fuzzer", name,
         EncodeField(spec) + EncodeField(todo) + EncodeField(options) + text);
  };
  // The length after #BINDATA# is that of the base32 text, not of the model, so it has to be taken
  // after the encoding.
  const std::string spm =
      absl::StrCat("PreprocSentencePieceModel/spm:mode=tokenize:serialized_model=#BINDATA#",
                   base32.size(), ":", base32);
  chain("tokenize", spm, "spm", "budget=64", "ab ba\tab\nb a");
  chain("annotate",
        absl::StrCat("PreprocSentencePieceModel/tok:mode=annotate:serialized_model=#BINDATA#",
                     base32.size(), ":", base32),
        "tok", "hopwell_offset=2:x=", "aab bba");
  chain("unknown_component", "PreprocNothing/n:x=1", "n", "", "text");
  chain("components",
        "PreprocLowercaser/lc:activate_languages=,PreprocAddPeriod/add_period30:mode=annotate,"
        "PreprocB2A/b2a," + spm,
        "lc:b2a:add_period30:spm", "", "The Colour of HONOUR\nsecond line");
  // The model option has a few letters where the seeds above have a whole model, and comes without
  // the length prefix.
  chain("bad_model", "PreprocSentencePieceModel/spm:serialized_model=MFRGG===", "spm", "", "ab");
  // The sub-sentence splitter, whose options become a language-pair
  // configuration of their own: a chain in its options, a serialized
  // model, placeholders bound by its map, or the running todo.
  chain("subsplit",
        "PreprocSubSentenceSplitter/split:max_length=3:epp_components=\"PreprocLowercaser/lc\""
        ":todo=lc," + spm,
        "split:spm", "", "Aaa bbb ab ba ab b a");
  chain("subsplit_serialized",
        "PreprocSubSentenceSplitter/split:max_length=2:serialized_spm_model=" + base32, "split", "",
        "ab ab ab ba");
  // The map is "lang=de,x=y", and the inner chain asks for ${lang}, so the value has to be filled
  // in before the inner components are made.
  chain("subsplit_variables",
        "PreprocSubSentenceSplitter/split:max_length=4:mirrel_map=lang=de,x=y"
        ":epp_components=\"PreprocLowercaser/lc:activate_languages=${lang}\":todo=lc",
        "split", "", "Aaa Bbb Ccc Ddd Eee");
  chain("subsplit_from_todo", "PreprocSubSentenceSplitter/split:max_length=3," + spm,
        "split:spm", "preproc_todo=split:spm", "ab ba ab ba abab");

  auto tokens = [](const std::string& name, const std::string& words, const std::string& list) {
    Seed("nlp/preproc/upp2", "universal_token_matcher_fuzzer", name, EncodeField(words) + list);
  };
  // The list has a comment, a tab and several spaces as separators, an option, an empty line and a
  // language given by its name. The words try the same abbreviation in two spellings.
  tokens("list", "Mr. mr. ETC. z.B. x",
         "# titles\nen\tMr.\nen etc.\nde  z.B.  is_case_sensitive=true\n\nGerman Nr.\n");
  // The option's value is neither true nor false.
  tokens("bad_option", "a", "en a is_case_sensitive=maybe\n");
  tokens("bad_language", "a", "xx-notalanguage a\n");
  auto upp = [](const std::string& name, uint8_t switches, const std::string& todo,
                const std::string& text) {
    Seed("nlp/preproc/upp2", "universal_preprocessor_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(todo) + text);
  };
  // Asks the preprocessor for its own default, so the seeds follow when that default changes.
  const std::string default_todo =
      nlp::universal_preprocessor::UniversalPreprocessor2::GetDefaultTodo();
  upp("fullwidth", 0, default_todo,
      "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\x91 \xEF\xBD\xB6\xEF\xBE\x9E (Hello.) "
      "http://x.test/a?b=1 <b>bold</b> 3.5km");
  upp("malayalam", 1, "left:finalpunct:right", "\xE0\xB4\xA8\xE0\xB5\x8D\xE2\x80\x8D x.");
  // The literal is broken before "b", which would otherwise be read as part of the hex escape.
  upp("invalid", 3, default_todo, "a\xC0\xAF\xE2\x80\xA8" "b\xFF Mr. Smith's e-mail: a@b.test");
  upp("unknown_operation", 2, "left:no-such-operation", "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAB");

  // The tokenizing front ends and the WordPiece component: a switch byte
  // (component, tokenized input, language), options, model bytes, the
  // per-call option, token marks (1 meta, 2 context), text.
  auto front_end = [](const std::string& name, uint8_t switches, const std::string& options,
                      const std::string& model, const std::string& apply,
                      const std::string& marks, const std::string& text) {
    Seed("nlp/preproc/internal", "preproc_front_ends_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(options) + EncodeField(model) +
             EncodeField(apply) + EncodeField(marks) + text);
  };
  // One small model serves the three WordPiece seeds that need a real one.
  const std::string wpm_model = HelloWordPieceModel().Serialized();
  front_end("upp_offline", 0, "use_offline_settings=true", "", "", "",
            "Hello, well-known world \xE3\x80\x82 - \xE3\x80\x9C <a href=u> http://a-b.test");
  front_end("upp_tamil", 0x10, "upp_todo=\"left:finalpunct:right\"", "", "", "",
            "\xE0\xAE\xAA\xE0\xAE\xA4\xE0\xAF\x8D \xE0\xAE\xA4\xE0\xAE\xAE\xE0\xAE\xBF"
            "\xE0\xAE\xB4\xE0\xAF\x8D\xE0\xAF\x8A.");
  // One mark for each token: "(m)" has 1, "a," has 0 and "(c)!" has 2. The last token, "b.", has
  // no mark, as the list is one shorter than the text. The length is given because of the zero.
  front_end("upp_tokenized_text", 4, "upp_todo=\"left:finalpunct:right\"", "", "true",
            std::string("\x01\x00\x02", 3), "(m) a, (c)! b.");
  front_end("upp_ethiopic", 0x20, "upp_todo=left:skip_post_normalization=false", "", "", "",
            "\xE1\x88\xB0\xE1\x8D\xA1\xE1\x88\x88\xE1\x8D\xA1\xE1\x8D\xA1 x\xE2\x80\x8By");
  // Here the four marks match the four tokens, with the first as meta and the last as context.
  front_end("upp2_spans", 1, "upp_todo=\"left:finalpunct:right\"", "", "",
            std::string("\x01\x00\x00\x02", 4), "(m) a, b. (c)!");
  front_end("upp2_bad_option", 1, "split_hyphenated_words=maybe", "", "", "", "a b");
  front_end("upp2_bad_call_option", 1, "upp_todo=left", "", "maybe", "", "a b");
  front_end("wpm_tokenize", 3, "mode=tokenize", wpm_model, "", std::string("\x00\x00\x01", 3),
            "hello world hexxo <m>");
  front_end("wpm_annotate", 3, "", wpm_model, "", "", "hello  world HELLO");
  front_end("wpm_bad_mode", 2, "mode=foo", "", "", "", "hello");
  // The same switches as the two working WordPiece seeds, with text in the place of the model.
  front_end("wpm_bad_model", 3, "", "not a model", "", "", "hello");
}

// A graph's bytes as a model file.
class SeedGraphHandle : public vantor::device::mt::embedded::FileHandle {
 public:
  // Takes the string by value and moves it, so a graph passed as an lvalue is copied once and the
  // caller's list stays whole.
  explicit SeedGraphHandle(std::string bytes) : bytes_(std::move(bytes)) {}
  const void* data() const override { return bytes_.data(); }
  uint64_t length() const override { return bytes_.size(); }

 private:
  // Held by the handle itself: the pointer that data() gives out is valid for as long as the
  // handle lives, whatever happens to the caller's string.
  std::string bytes_;
};

void RunnerSeeds() {
  auto seed = [](const std::string& name,
                 const translating::offline::translator::hybrid::HybridModelParams& params,
                 const std::vector<std::string>& graphs, const std::string& batch) {
    // The first seeds must make a runner, or they only reach its refusals.
    std::set<std::string> names;
    // Distinct names in sorted order. Two signatures that share a file count once, and the graphs
    // are handed out in this order and not in that of the signatures.
    for (const auto& [signature, file] : params.model_files()) names.insert(file);
    vantor::device::mt::embedded::FileHandleMap files;
    size_t next = 0;
    for (const std::string& file : names) {
      // graphs needs one entry for each distinct name, since the index is not checked. For the
      // hybrid seed the names are encoder.tflite, init.tflite and step.tflite, so the graphs must
      // be listed in that order.
      files[file] = std::make_shared<const SeedGraphHandle>(graphs[next++]);
    }
    // Builds a real model from the same parts that go into the seed; only whether it succeeds is
    // used.
    const bool made =
        (params.is_transformer_model()
             ? translating::offline::translator::transformer::Model::Create(files, params)
             : translating::offline::translator::hybrid::Model::Create(files, params))
            .ok();
    // True when the outcome is not the expected one: each seed has to make a runner, except
    // "swapped_graphs", which must not. The check goes by the name, so a new seed that is to be
    // refused has to be added here.
    if (made != (name != "swapped_graphs")) {
      std::cerr << "runner seed " << name << (made ? " makes" : " does not make") << " a runner\n";
      std::exit(1);
    }
    // The parameters, one field for each graph, and the batch at the end, which is not framed.
    std::string bytes = EncodeField(DeterministicBytes(params));
    for (const std::string& graph : graphs) bytes += EncodeField(graph);
    Seed("translating/offline/translator/hybrid", "translation_runner_fuzzer", name, bytes + batch);
  };
  // Two lines, each with words, a tab and one number for each word: three and three, then two and
  // two.
  const std::string batch = "w w w\t0 0 0\nw w\t1 1\n";
  translating::offline::translator::hybrid::HybridModelParams params;
  // A reference into params, so the three names are set there. The transformer copy made further
  // down has a map of its own.
  auto& files = *params.mutable_model_files();
  files["encoder_0"] = "encoder.tflite";
  files["decoder_init_0"] = "init.tflite";
  files["decoder_step_0"] = "step.tflite";
  params.mutable_inference_params()->set_batch_major(true);
  auto* decoder = params.mutable_decoder_params();
  // A search may take six steps, which is also the number that the transformer's position tables
  // below are made for.
  decoder->set_target_seq_len(6);
  auto* beam = decoder->mutable_beam_search_params();
  beam->set_num_hyps_per_beam(2);
  beam->set_start_id(2);
  beam->set_eos_id(3);
  beam->set_secondary_eos_id(-1);
  beam->set_eos_margin(1.0f);
  const auto hybrid = tolva_testing::HybridWeights::Random({4, 2, 2}, 1);
  // Has to go with set_batch_major above: the graphs and the parameters describe the same layout.
  const tolva_testing::HybridLayout batch_major{true, true};
  // Fields follow the distinct file names in name order.
  seed("hybrid", params,
       {tolva_testing::HybridEncoderModel(hybrid, batch_major),
        tolva_testing::HybridDecoderInitModel(hybrid, batch_major),
        tolva_testing::HybridDecoderStepModel(hybrid, batch_major)},
       batch);
  // Starts as a copy, so it keeps the search settings. The file names have to be cleared, or the
  // hybrid entries would stay and the graphs would be matched to the wrong names.
  translating::offline::translator::hybrid::HybridModelParams transformer = params;
  transformer.mutable_model_files()->clear();
  (*transformer.mutable_model_files())["encode"] = "encode.tflite";
  (*transformer.mutable_model_files())["decode_step"] = "step.tflite";
  transformer.set_is_transformer_model(true);
  // One hypothesis in place of the two of the hybrid seed.
  transformer.mutable_decoder_params()->mutable_beam_search_params()->set_num_hyps_per_beam(1);
  const auto weights = tolva_testing::TransformerWeights::Random({4, 4, 1}, 1);
  seed("transformer", transformer,
       {tolva_testing::TransformerEncodeModel(weights),
        tolva_testing::TransformerDecodeStepModel(weights)},
       batch);
  // Position tables cover the six steps the search may take.
  const auto positioned = tolva_testing::TransformerWeights::Random({4, 4, 1, 6}, 1);
  seed("transformer_positions", transformer,
       {tolva_testing::TransformerEncodeModel(positioned),
        tolva_testing::TransformerDecodeStepModel(positioned)},
       batch);
  // The two graphs change places: encode.tflite gets the decode step and step.tflite the encoder.
  // Each is a good graph, but the model must refuse them in these roles.
  seed("swapped_graphs", transformer,
       {tolva_testing::TransformerDecodeStepModel(weights),
        tolva_testing::TransformerEncodeModel(weights)},
       batch);
}

void TaggerAndSegmenterSeeds() {
  // A network over one "word-byte" feature: bytes 'a', 'b' and 'c' are the
  // one-hot embeddings of outputs 0, 1 and 2; the output layer copies them.
  nlp_pomar::mobile::EmbeddingNetworkProto network;
  auto* embedding = network.add_embeddings();
  // One row for each value of a byte and one more.
  embedding->set_rows(257);
  embedding->set_cols(3);
  for (int r = 0; r < 257; ++r) {
    // Only rows 97, 98 and 99 have a one, in columns 0, 1 and 2; the rest of the table is zero.
    for (int k = 0; k < 3; ++k) embedding->add_value(r - 'a' == k ? 1.0f : 0.0f);
  }
  network.add_embedding_num_features(1);
  auto* softmax = network.mutable_softmax();
  softmax->set_rows(3);
  softmax->set_cols(3);
  for (int j = 0; j < 3; ++j) {
    // The identity matrix, so the scores are the embedding itself and the tag of a word can be
    // read off its letter.
    for (int k = 0; k < 3; ++k) softmax->add_value(j == k ? 1.0f : 0.0f);
  }
  auto* bias = network.mutable_softmax_bias();
  bias->set_rows(3);
  bias->set_cols(1);
  for (int k = 0; k < 3; ++k) bias->add_value(0.0f);
  // Takes the network by reference and serializes it at each call, so it has to be complete before
  // the first one.
  auto image = [&network](const std::string& tags, const std::string& features) {
    nlp_pomar::mobile::TaskSpec spec;
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"tag-map", tags}, {"pos-network", network.SerializeAsString()}}) {
      auto* input = spec.add_input();
      input->set_name(name);
      // The same path is used in the spec and in the list of files; the image is only consistent
      // if the two agree.
      input->add_part()->set_file_path("pos/" + name);
      files.emplace_back("pos/" + name, bytes);
    }
    // The dimension "3" has to be the number of columns of the embedding, and the single embedding
    // name stands for the single feature.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"cortel_simple_pos_features", features},
             {"cortel_simple_pos_embedding_names", "bytes"},
             {"cortel_simple_pos_embedding_dims", "3"}}) {
      auto* parameter = spec.add_parameter();
      parameter->set_name(name);
      parameter->set_value(value);
    }
    return tolva_testing::WriteInMemoryModelImage(spec, files);
  };
  auto tagger = [](const std::string& name, const std::string& words, const std::string& bytes) {
    Seed("nlp/pomar/components/postags/mobile", "pos_tagger_fuzzer", name,
         EncodeField(words) + bytes);
  };
  // Outputs 0, 1 and 2 stand for NN, VB and JJ, so "a", "b" and "c" get these in turn. "d" has a
  // row of zeros and leaves all three scores equal.
  tagger("three_tags", "a b c d", image("3\nNN 9\nVB 8\nJJ 8\n", "word-byte"));
  // The network still has three outputs but the map only two tags, and "c" leads to output 2,
  // which has none.
  tagger("two_tags", "c a", image("2\nNN 9\nVB 8\n", "word-byte"));
  // The feature looks one word away from the word to be tagged, so at the edge of the text there
  // is no word for it.
  tagger("offset_feature", "b a c", image("3\nNN 9\nVB 8\nJJ 8\n", "offset(1).word-byte"));

  auto segment = [](const std::string& name, const std::string& text) {
    Seed("nlp/pomar/components/segmentation/mobile", "segmenter_fuzzer", name, text);
  };
  segment("chinese",
          "\xE6\x88\x91\xE5\x96\x9C\xE6\xAC\xA2\xE5\x8C\x97\xE4\xBA\xAC "
          "\xE5\xA4\xA9\xE5\xAE\x89\xE9\x97\xA8");
  segment("japanese",
          "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAB\xE8\xA1\x8C\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x99\xE3"
          "\x80\x82");
  segment("thai",
          "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5\xE0\xB8\x84\xE0"
          "\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A");
  // Scripts with and without spaces in one text, with a tab, a newline and bytes that are not
  // valid UTF-8.
  segment("mixed", "abc\t\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 12\n\xC0\xAF x");
}

void ComponentSpecSeeds() {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("nlp/components", "component_spec_fuzzer", name, bytes);
  };
  // Three components separated by commas: a plain option, one in quotes with a colon inside, and a
  // block of four bytes announced by its length.
  seed("list", "A/a:x=1,B/b:todo=\"l:r\",D/d:model=#BINDATA#4:abcd");
  seed("reserved", "A/a:is_sequential:x=1:iteration=2:itinerary=0-3:service_name=s");
  seed("todo", "A/a:x=1,B/b:y=\"p,q\"\na:b");
  // A variable in a path, a doubled quote inside a quoted value and an option without a value.
  seed("variables", "T/t:path=${root}/x:q=\"a\"\"b\":flag");
  // The length 3 covers "a:b", colon included, so the next option begins after the colon that
  // follows. A reader that looked for the first colon would cut the block short.
  seed("bindata", "D/d:blob=#BINDATA#3:a:b:next=1");
}

void C2CSeeds() {
  // Blobs of the test dictionaries' shape: characters and pairs of them.
  const tolva_testing::C2CTestDictionaries dicts(
      {{"\u5934", "\u982D"}, {"\u53D1", "\u767C"}, {"\u5E72", "\u5E79"}},
      {{"\u5934\u53D1", "\u982D\u9AEE"}, {"\u5E72\u51C0", "\u4E7E\u6DE8"},
       {"\u8BA1\u5212", "\u8A08\u5283"}},
      {{"\u982D", "\u5934"}, {"\u9AEE", "\u53D1"}, {"\u767C", "\u53D1"}},
      {{"\u982D\u9AEE", "\u5934\u53D1"}, {"\u8A08\u756B", "\u8BA1\u5212"},
       {"\u4E7E\u6DE8", "\u5E72\u51C0"}});
  // The entries point into dicts, which has to live until the last blob has been copied.
  const C2CDictionaryEntry* toc = dicts.table_of_contents();
  // Copies by the stored size, as a blob can contain NUL bytes.
  auto blob = [toc](int i) { return std::string(toc[i].data, toc[i].size); };
  auto dictionary = [](const std::string& name, const std::string& bytes) {
    Seed("i18n/cjk/c2c", "c2c_dictionary_fuzzer", name, bytes);
  };
  // A zero byte first, then one blob as a field, then the text. The table seeds below begin with 1
  // instead.
  dictionary("blob", std::string(1, '\0') + EncodeField(blob(0)) +
                         "\xE5\xA4\xB4\xE5\x8F\x91\xE4\xB8\x80");
  dictionary("bigram_blob", std::string(1, '\0') + EncodeField(blob(1)) +
                                "\xE5\xA4\xB4\xE5\x8F\x91\xE5\xA4\xB4\xE5\x8F\x91");
  // The byte 1, then 4 for the number of dictionaries; each one follows as its number and its
  // blob. The number 0 is a NUL byte, so it is added as a string of length one and not as a C
  // string.
  std::string all = "\x01\x04";
  for (int i = 0; i < 4; ++i) all += std::string(1, static_cast<char>(i)) + EncodeField(blob(i));
  dictionary("table", all + "\u5934\u53D1 \u5E72\u51C0\u7684\u8A08\u756B\xFF\U00020000");
  // Announces five dictionaries. The fifth has the number 4, one past those of the table of
  // contents, and repeats the first blob.
  std::string unknown = "\x01\x05";
  for (int i = 0; i < 4; ++i) unknown += std::string(1, static_cast<char>(i)) + EncodeField(blob(i));
  dictionary("unknown_name", unknown + "\x04" + EncodeField(blob(0)) + "x");

  auto c2c = [](const std::string& name, const std::string& options, uint8_t language,
                uint8_t direction, const std::string& text) {
    // The options as a field, one byte each for the language and the direction, and then the text.
    Seed("nlp/preproc/internal", "preproc_c2c_fuzzer", name,
         EncodeField(options) + std::string(1, static_cast<char>(language)) +
             std::string(1, static_cast<char>(direction)) + text);
  };
  c2c("sc2tc", "direction=SC2TC", 16, 1, "\u5934\u53D1 \u5E72\u51C0 hello");
  // Restricts the component to two languages, and ends the text in the middle of a character.
  c2c("tc2sc_languages", "activate_languages=zh-TW,ja:direction=TC2SC", 69, 2,
      "\u982D\u9AEE \u8A08\u756B\xE5\xA4");
  // The direction in lower case where the seed above has upper case.
  c2c("lower_case", "direction=sc2tc", 16, 0, "\u5934");
  c2c("no_direction", "activate_languages=zh", 16, 3, "x");
}

void PostprocAndSplitterSeeds() {
  namespace languages = i18n::languages;
  auto postproc = [](const std::string& name, uint8_t switches, languages::Language language,
                     const std::string& spec, const std::string& source,
                     const std::string& translation) {
    // Two bytes ahead of the fields: the switches and the number of the language, which has to fit
    // into a byte. The source sentence is a field and the translation is the rest.
    Seed("nlp/postproc/legacy", "postprocessor_fuzzer", name,
         std::string{static_cast<char>(switches), static_cast<char>(language)} +
             EncodeField(spec) + EncodeField(source) + translation);
  };
  postproc("english", 0, languages::ENGLISH, "", "",
           "( word ) , 50 % \" quoted \" it 's a well - known e-mail .\tsecond one !");
  // The source is written like a title and the translation is not, which is why this seed has a
  // source at all.
  postproc("title", 2, languages::FRENCH, "", "Le Titre", "le titre de l' article");
  postproc("partial", 1, languages::GERMAN, "", "", "und dann , z. B. 3 . Mai");
  postproc("chinese", 0, languages::CHINESE, "", "",
           "\xE4\xBD\xA0\xE5\xA5\xBD , \xE4\xB8\x96\xE7\x95\x8C . ( 1 ) \" x \"");
  postproc("japanese", 0, languages::JAPANESE, "", "",
           "\xE6\x9D\xB1\xE4\xBA\xAC \xE3\x81\xAB \xE8\xA1\x8C\xE3\x81\x8F ? ABC .");
  postproc("korean", 0, languages::KOREAN, "", "",
           "\xED\x95\x9C\xEA\xB5\xAD \xEC\x96\xB4 \xEB\x8A\x94 , \xEC\xA2\x8B\xEB\x8B\xA4 .");
  postproc("thai", 0, languages::THAI, "", "",
           "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5 , "
           "\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A .");
  postproc("arabic", 0, languages::ARABIC, "", "",
           "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 , \xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 ? 12 %");
  postproc("hindi", 0, languages::HINDI, "", "",
           "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 .");
  postproc("kazakh", 0, languages::KAZAKH, "", "", "\xD1\x81\xD3\x99\xD0\xBB\xD0\xB5\xD0\xBC .");
  postproc("hawaiian", 0, languages::HAWAIIAN, "", "", "aloha ' oe hawai ' i .");
  // The seeds named "spec_" have 4 set in their switches and are the ones with a component
  // description; their language comes from its option.
  postproc("spec_thai", 4, languages::ENGLISH, "ThaiPostprocessor/th:language=THAI", "",
           "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5 .");
  postproc("spec_latin", 5, languages::ENGLISH, "LatinPostprocessor/fr:language=french",
           "C'est", "c ' est la vie !");
  // The class is known from the seed above, but the option is not one that it was given there.
  postproc("spec_bad_option", 4, languages::ENGLISH, "LatinPostprocessor/xx:colour=red", "", "a");
  postproc("spec_bad_language", 4, languages::ENGLISH,
           "KoreanPostprocessor/ko:language=NOT_A_LANGUAGE", "", "a");

  // Switch byte, long-sentence limit, then the request.
  auto splitter = [](const std::string& name, uint8_t switches, uint8_t limit,
                     const std::string& code, const std::string& text) {
    std::string request;
    // Bit 0 of the switches decides the form of the request: a serialized message that holds the
    // code and the text, or the code as a field with the text behind it. The target reads the same
    // bit, so the form has to follow it.
    if ((switches & 1) != 0) {
      translating::util::SentenceSplitterInput message;
      message.set_language_code(code);
      message.set_text(text);
      request = DeterministicBytes(message);
    } else {
      request = EncodeField(code) + text;
    }
    Seed("translate/lib/sentence_splitter", "sentence_splitter_fuzzer", name,
         std::string{static_cast<char>(switches), static_cast<char>(limit)} + request);
  };
  splitter("english", 0, 200, "en",
           "Mr. Smith went to Washington. He arrived on Jan. 5th! Did he? \"Yes.\" (See p. 3.) "
           "It cost 3.50 dollars.\n\nNew paragraph");
  splitter("message", 1, 200, "de", "Am 3. Mai kam er an. Er sah z.B. Hunde. Dann ging er.");
  splitter("chinese", 1, 200, "zh-CN",
           "\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x82\xE4\xB8\x96\xE7\x95\x8C\xEF\xBC\x81"
           "\xE2\x80\x9C\xE5\xA5\xBD\xE3\x80\x82\xE2\x80\x9D\xE5\x86\x8D\xE8\xA7\x81");
  splitter("japanese", 0, 200, "ja",
           "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x80\x82\xE5\xA4\xA7\xE9\x98\xAA\xEF\xBC\x9F x");
  splitter("thai", 0, 200, "th",
           "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5\xE0\xB8\x84"
           "\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A \xE0\xB8\x9C\xE0\xB8\xA1\xE0\xB8\x8A\xE0\xB8\xB7"
           "\xE0\xB9\x88\xE0\xB8\xAD\xE0\xB8\xAA\xE0\xB8\xA1\xE0\xB8\x8A\xE0\xB8\xB2\xE0\xB8\xA2 "
           "(ok) \xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A.");
  splitter("korean", 2, 200, "ko",
           "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94.\n\xEB\x84\xA4? "
           "\xEC\xA2\x8B\xEC\x95\x84\xEC\x9A\x94!");
  // A limit of 8 is shorter than both sentences, so each one has to be divided further.
  splitter("long_pieces", 4, 8, "fr", "Une phrase assez longue pour etre coupee. Et une autre.");
  // The switches are 16 + 8. The periods stand inside quotes, in brackets and after a number,
  // where a sentence need not end.
  splitter("quotes", 24, 20, "en", "He said \"Stop. Now.\" and left. See (Fig. 2.) 1. Item.");
  splitter("fullwidth", 0, 200, "en", "One\xEF\xBC\x8E Two\xEF\xBC\x81 Three\xE2\x80\xA6 four");
  splitter("unknown_code", 1, 200, "xx-notacode", "Some text. More.");
  splitter("invalid_utf8", 0, 200, "es", "Hola\xC0\xAF. \xFF\xFE Adi\xC3\xB3s.");

  auto thai = [](const std::string& name, uint8_t switches, const std::string& text) {
    // One switch byte and the pieces of the text, which are separated by tabs.
    Seed("nlp/preproc/internal", "thai_sentence_breaker_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + text);
  };
  // Six characters, 18 bytes; the longer text below has 18 characters, 54 bytes. The seeds mix the
  // two so that short and long pieces stand next to each other.
  const std::string hello =
      "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5";
  const std::string long_thai =
      "\xE0\xB8\x9C\xE0\xB8\xA1\xE0\xB8\x8A\xE0\xB8\xB7\xE0\xB9\x88\xE0\xB8\xAD\xE0\xB8\xAA"
      "\xE0\xB8\xA1\xE0\xB8\x8A\xE0\xB8\xB2\xE0\xB8\xA2\xE0\xB9\x83\xE0\xB8\x88\xE0\xB8\x94"
      "\xE0\xB8\xB5\xE0\xB8\xA1\xE0\xB8\xB2\xE0\xB8\x81";
  thai("noneshort", 4, hello + "\t" + long_thai + " .\t" + long_thai + "\t( x )");
  thai("after25ng", 5, long_thai + "\t" + hello + " ,\t(" + hello + ")\t" + long_thai);
  // Two tabs in a row make an empty piece in the middle.
  thai("add_periods", 6, hello + "\t" + long_thai + "\t\t" + long_thai + " ?");
  thai("lao_khmer_burmese", 7,
       "\xE0\xBA\xAA\xE0\xBA\xB0\xE0\xBA\x9A\xE0\xBA\xB2\xE0\xBA\x8D\xE0\xBA\x94\xE0\xBA\xB5\t"
       "\xE1\x9E\x87\xE1\x9F\x86\xE1\x9E\x9A\xE1\x9E\xB6\xE1\x9E\x94\t"
       "\xE1\x80\x99\xE1\x80\x84\xE1\x80\xBA\xE1\x80\xB9\xE1\x80\x82\xE1\x80\x9C\xE1\x80\xAC");
  thai("latin_only", 6, "hello world\tsecond piece .\tthird");
}

void ModelManifestSeeds() {
  auto seed = [](const std::string& name, const std::string& text) {
    Seed("sdk", "model_manifest_fuzzer", name, text);
  };
  seed("valid",
       "{\n  \"labelsFile\": \"labels.txt\",\n  \"modelFile\": \"model.tflite\",\n"
       "  \"modelType\": \"IMAGE_LABELING\"\n}");
  // A path with a space and an escaped letter, and a key that the valid seed does not have, with a
  // nested value to skip.
  seed("nested_names", R"({"modelType":"IMAGE_LABELING","modelFile":"m/a \u00e9.tflite",)"
                       R"("labelsFile":"l.txt","extra":[1,{"x":null}]})");
  seed("wrong_type", R"({"modelType":"OBJECT_DETECTION","modelFile":"m","labelsFile":"l"})");
  seed("missing_labels", R"({"modelType":"IMAGE_LABELING","modelFile":"m"})");
  // The right values in an array, so there are no names to find them by.
  seed("not_object", R"(["IMAGE_LABELING","m","l"])");
}

void UsageLogSeeds() {
  auto seed = [](const std::string& name, uint8_t switches, const std::string& flag,
                 const std::string& bytes) {
    // The target reads either a batch or flags. The batch seeds have the switch byte 0 and an
    // empty flag; the flag seeds have 1, the name of a flag and a JSON text.
    Seed("platform/usage_log", "usage_log_files_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(flag) + bytes);
  };
  platform::usage_log::LogBatch batch;
  batch.set_log_source(715);
  batch.set_mapping_id("m-1");
  batch.set_write_time_ms(1700000000000);
  auto* event = batch.add_events();
  // One millisecond after the write time of the batch set above.
  event->set_event_time_ms(1700000000001);
  event->set_anonymous(true);
  event->set_extension(std::string("\x08\x01\x12\x02hi", 6));
  // The second event has only an uptime, so the two events differ in which fields are present.
  batch.add_events()->set_event_uptime_ms(42);
  seed("batch", 0, "", DeterministicBytes(batch));
  seed("batch_empty", 0, "", "");
  // The first nine bytes of the same message, cut without regard to where a field ends.
  seed("batch_truncated", 0, "", DeterministicBytes(batch).substr(0, 9));
  seed("flags_bool", 1, "batching", R"({"batching": false, "size": 12, "host": "a.test"})");
  // The value is 2^64 - 1, above the largest signed 64-bit integer.
  seed("flags_integer", 1, "size", R"({"size": 18446744073709551615, "x": [1, 2]})");
  seed("flags_string", 1, "host", R"({"host": "h\u00e9.test"})");
  seed("flags_not_object", 1, "batching", "[true]");
}

void ReorderingSeeds() {
  // Both parts can be left out: an empty tags string gives no tag map and an empty dimension no
  // parameter. With both empty the image holds an empty spec and no files.
  auto image = [](const std::string& tags, const std::string& dimension) {
    nlp_pomar::mobile::TaskSpec spec;
    std::vector<std::pair<std::string, std::string>> files;
    if (!tags.empty()) {
      auto* input = spec.add_input();
      input->set_name("tag-map");
      // This path and the one in files below have to be the same, or the spec would name a file
      // that the image does not have.
      input->add_part()->set_file_path("reordering/tag-map");
      files.emplace_back("reordering/tag-map", tags);
    }
    if (!dimension.empty()) {
      auto* parameter = spec.add_parameter();
      parameter->set_name("hashed_word_dimension");
      parameter->set_value(dimension);
    }
    return tolva_testing::WriteInMemoryModelImage(spec, files);
  };
  auto seed = [](const std::string& name, const std::string& fel, const std::string& words,
                 const std::string& actions, const std::string& bytes) {
    // Three fields, which are the features, the words and the actions, and then the image.
    Seed("nlp/pomar/components/reordering/sort/mobile", "reordering_features_fuzzer", name,
         EncodeField(fel) + EncodeField(words) + EncodeField(actions) + bytes);
  };
  const std::string tags = "3\nNN 10\nVB 7\nJJ 7\n";
  // The words carry their tags behind a slash, and the tags are those of the map or, like DT,
  // missing from it. The actions begin with a zero byte, so their length of seven is given.
  seed("tags_and_hashes",
       "input.no-morvane-tag input(1).no-morvane-tag stack.hashed-word "
       "stack(1).token.word-byte",
       "the/DT house/NN is/VB red/JJ", std::string("\0\0\1\0\2\2\2", 7), image(tags, "1000"));
  // An empty image is enough here, as the features use neither tags nor the hashed word.
  seed("sort_features",
       "sort-input.token.word-byte sort-input(1).token.word-byte "
       "stack.span-rightmost.token.word-byte stack.follows.token.word-byte "
       "stack.precedes.token.word-byte input(-3).span-rightmost.token.word-byte "
       "stack.has-swapped-while-sorting",
       "a b c d", std::string("\0\0\1\0\2\0\2\2", 8), image("", ""));
  seed("offsets", "input(2).offset(-1).token.word-byte stack.offset(1).hashed-word",
       "x y z", "", image("", "7"));
  // The frequencies rise from 1 to 5, whereas the map above has them falling.
  seed("bad_tag_map", "input.no-morvane-tag", "a/NN", "", image("2\nNN 1\nVB 5\n", ""));
  // A dimension of 0 leaves no number that a word could be hashed to.
  seed("bad_dimension", "input.hashed-word", "a", "", image("", "0"));
}

}  // namespace

void OfflineTranslatorSeeds() {
  // The process number in the name keeps two runs at the same time from writing into each other's
  // folder.
  const fs::path dir = fs::temp_directory_path() / ("tolva_seeds_" + std::to_string(getpid()));
  const tolva_testing::TinyTranslatorPackage package =
      tolva_testing::WriteTinyTranslatorPackage(dir.string(), {});
  // The files are no longer needed: the seeds below use only the two specs that the call returned
  // in memory.
  fs::remove_all(dir);
  using translating::offline::prepostprocessor::PrePostProcessorSpec;

  auto ppp = [](const std::string& name, uint8_t switches, const PrePostProcessorSpec& spec,
                const std::string& source, const std::string& target, const std::string& text) {
    // The spec as serialized bytes, the two languages and then the text, each but the last as a
    // field.
    Seed("translating/offline/prepostprocessor", "prepostprocessor_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(DeterministicBytes(spec)) +
             EncodeField(source) + EncodeField(target) + text);
  };
  ppp("tiny", 0, package.processor_spec, "de", "en", "Guten Morgen");
  // The same spec with a pair of languages that differs from the one in the seed above.
  ppp("tiny_other_pair", 1, package.processor_spec, "fr", "hy", "Bonjour :");
  PrePostProcessorSpec fallback = package.processor_spec;
  // Works on a copy. The configuration without languages is left as the only thing that can serve
  // a pair that is not named, and the pair below is such a one.
  fallback.mutable_configs(0)->clear_source_language();
  fallback.mutable_configs(0)->clear_target_language();
  ppp("default_config", 2, fallback, "pt-BR", "de", "Ol\xC3\xA1 mundo");
  PrePostProcessorSpec splitter;
  splitter.add_preproc_components(
      "PreprocSubSentenceSplitter/split:max_length=3:todo=\"lc\":"
      "epp_components=\"PreprocLowercaser/lc:activate_languages=\"");
  auto* config = splitter.add_configs();
  config->set_source_language("de");
  config->set_target_language("en");
  // Names the component by "split", the name after the slash above. Its own chain, with "lc", is
  // inside its quoted option.
  config->add_preproc_source_todos("split");
  // Six words against a max_length of 3, so the splitter has something to divide.
  ppp("splitter", 0, splitter, "de", "en", "eins zwei drei vier f\xC3\xBCnf sechs");

  auto translator = [](const std::string& name, uint8_t switches, const std::string& model,
                       const std::string& processor, const std::string& text) {
    // An empty spec is written as an empty field, so that the text stays the third part after the
    // switches.
    Seed("translating/offline/translator/api", "offline_translator_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(model) +
             EncodeField(processor) + text);
  };
  translator("tiny", 0, "", "", "Guten Morgen. Wie geht es dir?");
  translator("tiny_two_replicas", 4, "", "", "hallo welt das haus ist klein der hund ist gross");
  // Both specs are given in full and the switches are 1 + 2, while the seeds with partial or empty
  // specs leave these two bits clear.
  translator("whole_specs", 3, DeterministicBytes(package.model_spec),
             DeterministicBytes(package.processor_spec), "Danke");
  // Sets a single field and leaves the rest of the spec empty.
  vantor::device::mt::embedded::TranslationModelSpec dynamic;
  dynamic.mutable_hybrid_model_params()->mutable_inference_params()->set_dynamic_size(true);
  translator("dynamic_sizes", 0, DeterministicBytes(dynamic), "", "ja nein");
  // A model file whose path leaves the package folder, again as the only thing in the spec.
  vantor::device::mt::embedded::TranslationModelSpec outside;
  (*outside.mutable_hybrid_model_params()->mutable_model_files())["encode"] = "../encode.tflite";
  translator("leaves_package", 0, DeterministicBytes(outside), "", "ja");
  PrePostProcessorSpec twice;
  twice.add_source_languages("de-DE");
  translator("duplicate_source", 0, "", DeterministicBytes(twice), "ja");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " SOURCE_DIR\n";
    return 2;
  }
  // Has to be set before the calls below, as Seed reads it for each file.
  source_dir = argv[1];
  tolva_fuzz::QuietLogs();
  // The functions share nothing but source_dir, so their order is free. A new one runs only when
  // it is added to this list. Those that fail end the program, with the seeds of the earlier ones
  // already written.
  ZipSeeds();
  ModelInfoSeeds();
  RemoteConfigSeeds();
  RapidResponseSeeds();
  UserDefaultsSeeds();
  JsonLinesSeeds();
  Utf8Seeds();
  OffsetMapSeeds();
  HuffmanSeeds();
  EscapingSeeds();
  DictionarySeeds();
  MergedDictFormatSeeds();
  ApproxSeeds();
  LanguageModelSeeds();
  ComponentSpecSeeds();
  DartsSeeds();
  SentencePieceSeeds();
  WordPieceSeeds();
  NmtDecoderSeeds();
  TfliteSeeds();
  Bd00Seeds();
  PipelineSeeds();
  MobstoreUnzipSeeds();
  ModelSpecSeeds();
  TextReaderSeeds();
  ToolkitSeeds();
  PreprocSeeds();
  RunnerSeeds();
  TaggerAndSegmenterSeeds();
  C2CSeeds();
  OfflineTranslatorSeeds();
  PostprocAndSplitterSeeds();
  ModelManifestSeeds();
  UsageLogSeeds();
  ReorderingSeeds();
  std::cout << "seed corpora written under " << source_dir << "\n";
  return 0;
}
