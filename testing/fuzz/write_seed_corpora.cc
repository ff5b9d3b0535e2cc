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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <tuple>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "nlohmann/json.hpp"
#include "nlp/approx_map/internal/approx_params.pb.h"
#include "nlp/approx_map/internal/fuzz/approx_fuzz_stream.h"
#include "platform/foundation/user_defaults.h"
#include "sdk/tlv_config_content.h"
#include "sdk/tlv_device.h"
#include "sdk/tlv_sorbel_installation_info.h"
#include "strings/join.h"
#include "strings/numbers.h"
#include "testing/approx_stream_writer.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/zip_writer.h"
#include "translating/offline/rapid_response/fallback_to_pb_rules.pb.h"
#include "translating/offline/rapid_response/nmt_rapid_response_rules.pb.h"
#include "translating/offline/rapid_response/stt_rapid_response_rules.pb.h"
#include "util/coding/huffman_code.h"
#include "util/hash/string_hash.h"
#include "util/utf8/internal/offsetmap.h"

namespace {

namespace fs = std::filesystem;
using tolva_fuzz::EncodeField;

fs::path source_dir;

// Writes seed_<name> of the target whose fuzz folder is `folder`.
void Seed(const std::string& folder, const std::string& target, const std::string& name,
          const std::string& bytes) {
  const fs::path dir = source_dir / folder / "fuzz" / "corpus" / target;
  fs::create_directories(dir);
  tolva_fuzz::WriteFileOrDie((dir / ("seed_" + name)).string(), bytes);
}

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
  std::string pattern(600, '\0');
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7919 % 251);
  const std::string package = Zip({{"a.txt", "alpha"}, {"empty/", ""}, {"./sub//b.bin", pattern}});
  seed("package", package);
  seed("stored", Zip({{"model/x.bin", "stored bytes"}, {"d/inner", "through a link"}}, false));
  seed("parent", Zip({{"ok", "1"}, {"../escape", "2"}}));
  seed("absolute", Zip({{"/etc/x", "2"}}));
  seed("symlink", Zip({{"link", "/etc/passwd", 0120777}}));
  seed("truncated", package.substr(0, package.size() / 2));
  std::string bad_crc = Zip({{"a", "abcdef"}}, false);
  bad_crc[bad_crc.find("abcdef")] = 'X';
  seed("bad_crc", bad_crc);
}

void ModelInfoSeeds() {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("sdk", "model_info_fuzzer", name, bytes);
  };
  const std::string hash(64, 'a');
  seed("profile", absl::StrCat(R"({"PKG_HIGH": {"fr_en": {"RV": 3}, "de_en": {"RV": 12, "HASH": ")",
                               hash, R"(", "SZ": 1234, "other": true}}, "PKG_LOW": 1})"));
  seed("float_revision", R"({"PKG_HIGH": {"de_en": {"RV": 7.0, "HASH": "", "SZ": "12"}}})");
  seed("no_hash", R"({"PKG_HIGH": {"de_en": {"RV": 1e300, "SZ": -1}}})");
  seed("not_object", R"({"PKG_HIGH": [1, 2]})");
  seed("en", R"({"PKG_HIGH": {"en": {"RV": -0.5, "HASH": "x", "SZ": 18446744073709551615}}})");
}

void RemoteConfigSeeds() {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("sdk", "remote_config_fuzzer", name, bytes);
  };
  nlohmann::json answer = {{"entries", {{"greeting", "\"hallo\""}, {"n", "3"}}},
                           {"appName", TLVDevice::currentAppBundleName()},
                           {"state", "UPDATE"}};
  seed("answer", answer.dump());
  answer["state"] = "NO_CHANGE";
  seed("answer_no_change", answer.dump());
  const absl::Time when = absl::FromUnixSeconds(1700000000) + absl::Microseconds(250);
  seed("stored", TLVConfigContent({{"greeting", "\"hallo\""}, {"empty", ""}, {"bad", "x"}}, when)
                     .JSONData());
  seed("installation", TLVSorbelInstallationInfo("fid-1", "auth", "refresh", when).JSONData());
  seed("dates", R"({"content": {}, "fetch_timestamp": "-1e308"})");
}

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
  for (const auto& [source, target] : std::vector<std::pair<std::string, std::string>>{
           {"Guten Tag", "Good day"}, {"Guten Tag", "second"}, {"", "empty"}}) {
    auto* rule = rules.add_rules();
    rule->set_source(source);
    rule->set_target(target);
  }
  return rules.SerializeAsString();
}

void RapidResponseSeeds() {
  const std::string folder = "translating/offline/rapid_response";
  Seed(folder, "nmt_rapid_response_fuzzer", "rules", NmtRules());
  Seed(folder, "fallback_to_pb_fuzzer", "rules", PbmtRules());
  Seed(folder, "stt_rapid_response_fuzzer", "rules", SttRules());
  auto value = [](const std::string& name, char kind, const std::string& text) {
    Seed("sdk", "rapid_response_value_fuzzer", name, std::string(1, kind) + text);
  };
  value("nmt", 0, absl::Base64Escape(NmtRules()));
  value("pbmt", 1, absl::Base64Escape(PbmtRules()));
  value("stt", 2, absl::Base64Escape(SttRules()));
  value("empty", 0, "");
  value("web_safe", 2, absl::WebSafeBase64Escape(SttRules()));
  value("wrong_kind", 1, absl::Base64Escape(NmtRules()));
}

void UserDefaultsSeeds() {
  const std::string path = tolva_fuzz::ScratchDir() + "/defaults.json";
  {
    platform::foundation::UserDefaults defaults(path);
    (void)defaults.SetString("com.example.hash", "abc\xc3\xa4");
    (void)defaults.SetBool("flag", true);
    (void)defaults.SetInteger("count", -42);
    (void)defaults.SetDouble("ratio", 0.25);
    (void)defaults.SetObject("list", std::vector<std::string>{"a", "b"});
    (void)defaults.SetStringDictionary("dict", {{"k", "v"}});
  }
  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("platform/foundation", "user_defaults_fuzzer", name, bytes);
  };
  seed("written", written);
  seed("other_kinds", R"({"mixed": [1, "x", null], "nested": {"a": {"b": []}}, "big": 18446744073709551615})");
  seed("not_object", "[1, 2]");
}

void JsonLinesSeeds() {
  Seed("platform/webcontainer", "json_lines_fuzzer", "calls",
       R"({"id": 1, "plugin": "Echo", "method": "echo", "args": {"text": "Hallo", "n": [1, 2]}}
{"id": "two", "plugin": "Echo", "method": "text", "args": {"text": "\u00fcber"}}
{"id": 3, "plugin": "Echo", "method": "text"}

{"id": 4, "plugin": "Echo", "method": "nothing", "args": {}}
{"id": 5, "plugin": "Echo", "method": "missing"}
{"id": 6, "plugin": "Translation", "method": "translate"}
)");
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
  seed("latin", "Stra\xc3\x9f" "e \xc3\x84pfel \xc3\xbc" "ber \xc4\xb0stanbul");
  seed("greek", "\xce\xa3\xce\xbf\xcf\x86\xce\xaf\xce\xb1 \xe1\xbe\xb3");
  seed("fullwidth", "\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\x91 \xef\xbd\xb6\xef\xbe\x9e\xef\xbe\x8a\xef\xbe\x9f");
  seed("invalid", "a\xc0\xaf" "b\xed\xa0\x80" "c\xf4\x90\x80\x80" "d\xe2\x82" "e\x80\xff");
  seed("controls", std::string("x\x01\x7f\xc2\x85\xef\xbf\xbe\0y", 12));
  seed("astral", "\xf0\x9f\x98\x80\xf0\x90\x90\x80 \xf0\x9d\x90\x80");
}

void OffsetMapSeeds() {
  auto seed = [](const std::string& name, const OffsetMap& map) {
    Seed("util/utf8/internal", "offsetmap_fuzzer", name, map.Serialize());
  };
  OffsetMap simple;
  simple.AddUnchanged(2);
  simple.AddReplace(1, 0);
  simple.AddUnchanged(1);
  simple.AddReplace(0, 3);
  seed("simple", simple);
  OffsetMap long_spans;
  long_spans.AddUnchanged(190);
  long_spans.AddReplace(7, 300);
  long_spans.AddUnchanged(191);
  long_spans.AddReplace(100000, 6);
  seed("long_spans", long_spans);
  Seed("util/utf8/internal", "offsetmap_fuzzer", "cut", simple.Serialize().substr(0, 11));
}

void HuffmanSeeds() {
  auto seed = [](const std::string& name, const std::vector<uint32_t>& counts, int max_length) {
    std::unique_ptr<HuffmanCode> code =
        HuffmanCode::Create(counts.data(), static_cast<int>(counts.size()), max_length);
    std::vector<uint8_t> saved;
    code->Save(&saved);
    Seed("util/coding", "huffman_code_fuzzer", name, std::string(saved.begin(), saved.end()));
  };
  seed("three", {1, 1, 2}, 27);
  seed("skewed", {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048}, 5);
  seed("one", {5}, 27);
}

void EscapingSeeds() {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("strings", "c_unescape_fuzzer", name, bytes);
  };
  seed("escapes", "\\x41\\u00e9\\n\\t\\\"\\'\\\\\\101\\U0001F600");
  seed("nul_escapes", "a\\0b\\x00c\\000");
  seed("bad_escapes", "\\x\\u12\\U110000\\uD800\\8\\");
  seed("protected", "a\\,b\\;c\\\\d,e");
  seed("quoted_printable", "=41=3D=\r\nx_y=2");
  seed("base32", "MZXW6YTBOI======");
  seed("file_name", "a%2fb~c%zz");

  auto csv = [](const std::string& name, const std::string& bytes) {
    Seed("strings", "csv_fuzzer", name, bytes);
  };
  csv("joined", TOLVAx_strings::JoinCSVLine({"a b", "x,y", "q\"", " lead", ""}));
  csv("quotes", "\"a\"\"b\",c,\"d\"junk,\"unterminated");
  csv("spaces", " a , b ,\t,");

  auto number = [](const std::string& name, const std::string& bytes) {
    Seed("strings", "numbers_fuzzer", name, bytes);
  };
  number("hex", "0x10");
  number("negative", " -2147483649");
  number("kmgt", "5KB");
  number("double", "1.5e-05");
  number("range", "$3-$7");
  number("comparator", "<=5.5");
  number("overflow", "18446744073709551616");
  number("digits", "a9b010c");
  number("fingerprint", TOLVAx_strings::FpToString(0x0123456789abcdefull));
  number("bool", "  Yes");
}

void DictionarySeeds() {
  auto seed = [](const std::string& name, uint8_t switches, const std::string& both,
                 const std::string& from = "", const std::string& update = "") {
    Seed("translating/native_app/dictionary", "dictionary_package_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(both) + EncodeField(from) +
             EncodeField(update));
  };
  std::string header(2416, '\0');
  auto put = [&header](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) header[at + i] = static_cast<char>(v >> 8 * i);
  };
  put(0, 0xE8E959A1, 4);
  put(4, 0x21F1, 2);
  put(48, 3, 2);
  put(76, 20240101, 4);
  seed("build_date", 0x01, header);
  seed("all_files_checked", 0x77, header, "from bytes", "update bytes");
  seed("wrong_checksum", 0x91, "short");
  seed("optional_missing", 0x0A, "", "from only");
}

void ApproxSeeds() {
  const std::string internal = "nlp/approx_map/internal";
  auto seed = [&internal](const std::string& target, const std::string& name, int pf,
                          const std::string& bytes) {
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
    nlp::StructuredParams structured;
    structured.set_max_key_len(2);
    *structured.add_approx_params() = params;
    *structured.add_approx_params() = params;
    ApproxStreamWriter w(4);
    w.ContainerHeader(structured.SerializeAsString());
    seed("approx_container_fuzzer", "structured", 4, w.bytes());
    ApproxStreamWriter bad(1);
    bad.ContainerHeader("\x08\x01", "APPROX01");
    seed("approx_container_fuzzer", "bad_code", 1, bad.bytes());
  }

  for (int type : {1, 2, 3}) {
    TestApproxArray array;
    array.type = type;
    array.width = type == 3 ? 1 : 13;
    std::vector<uint64_t> values;
    for (uint64_t i = 0; i < 40; ++i) values.push_back((i * 977) & ((1u << array.width) - 1));
    array.addresses = values.size();
    array.words = PackApproxElements(array.width, values);
    for (int pf : {1, 8, 3}) {
      ApproxStreamWriter w(pf);
      w.Array(array);
      seed("approx_array_fuzzer", absl::StrCat("type", type, "_pf", pf), pf, w.bytes());
    }
  }
  {
    ApproxStreamWriter w(1);
    w.ExplicitValueTable({-7, 100, int64_t{1} << 40});
    seed("value_table_fuzzer", "explicit", 1, w.bytes());
    ApproxStreamWriter w8(8);
    w8.ImplicitValueTable(5, -2);
    seed("value_table_fuzzer", "implicit", 8, w8.bytes());
  }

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
  std::vector<uint64_t> cells(16, 0);
  cells[1] = 0x11;
  cells[5] = 0x22;
  cells[9] = 0x44;
  bloomier.array.words = PackApproxElements(8, cells);
  bloomier.hashes = {{0, 1, 16}, {0, 5, 16}, {0, 9, 16}};
  bloomier.fingerprint = {1, 0, ~uint64_t{0}};
  bloomier.fingerprint_mask = 0xFF;
  TestTableRecord unary;
  unary.table_type = 2;
  unary.false_positive_rate = 2;
  unary.misassignment_rate = 1;
  unary.max_code = 4;
  unary.array.type = 3;
  unary.array.addresses = 64;
  unary.array.width = 1;
  unary.array.words = {0xFFull};
  for (uint64_t j = 0; j < 6; ++j) unary.hashes.push_back({0, j, 64});
  for (const auto& [name, table] : std::vector<std::pair<std::string, TestTableRecord>>{
           {"test_table", test_table}, {"bloomier", bloomier}, {"unary", unary}}) {
    ApproxStreamWriter w(1);
    w.Table(table);
    seed("approx_table_fuzzer", name, 1, w.bytes());
  }
  TestTableRecord fast = bloomier;
  fast.subtype = 2;
  fast.array.type = 2;
  {
    ApproxStreamWriter w(8);
    w.Table(fast);
    seed("approx_table_fuzzer", "fast_bloomier", 8, w.bytes());
    ApproxStreamWriter set(8);
    set.TableSet({{1, test_table}, {0, unary}});
    seed("approx_table_fuzzer", "set", 8, set.bytes());
  }

  // Whole maps: words to values through two test tables.
  constexpr uint64_t kSeed = 0x5EED5EED12345678;
  for (int pf : {1, 4}) {
    ApproxStreamWriter w(pf);
    w.ContainerHeader(params.SerializeAsString());
    w.ExplicitValueTable({-7, 100, int64_t{1} << 40});
    TestTableRecord tables[2];
    for (TestTableRecord& t : tables) t.table_type = 4;
    uint64_t code = 0;
    for (const std::string word : {"the", "cat", "sat", "", "Haus"}) {
      const uint64_t fp = TOLVAx_Hash64StringWithSeed(word.data(), word.size(), kSeed);
      tables[fp & 1].entries.push_back({fp, code++ % 3});
    }
    w.TableSet({{0, tables[0]}, {1, tables[1]}});
    w.UInt64(kSeed).Filler(8);
    Seed("nlp/approx_map/public", "approx_map_fuzzer", absl::StrCat("words_pf", pf),
         std::string(1, ApproxFuzzStream::Mode(pf, true)) + w.bytes());
  }
}

void ComponentSpecSeeds() {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("nlp/components", "component_spec_fuzzer", name, bytes);
  };
  seed("list", "A/a:x=1,B/b:todo=\"l:r\",D/d:model=#BINDATA#4:abcd");
  seed("reserved", "A/a:is_sequential:x=1:iteration=2:itinerary=0-3:service_name=s");
  seed("todo", "A/a:x=1,B/b:y=\"p,q\"\na:b");
  seed("variables", "T/t:path=${root}/x:q=\"a\"\"b\":flag");
  seed("bindata", "D/d:blob=#BINDATA#3:a:b:next=1");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " SOURCE_DIR\n";
    return 2;
  }
  source_dir = argv[1];
  tolva_fuzz::QuietLogs();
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
  ApproxSeeds();
  ComponentSpecSeeds();
  std::cout << "seed corpora written under " << source_dir << "\n";
  return 0;
}
