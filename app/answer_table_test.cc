// The answer table: every input of answer_table.jsonl goes through the built
// tolva-app on the demo packages (one app per package, all of its inputs in
// one run), and every answer must be the one stored beside it, byte for byte.
//
// A row is one JSON object a line: "direction" ("de-en"), "tag" (what the
// row is about, one of Tags(); docs/demo-packages.md says what each means),
// optionally "fault" (what is known to be wrong with the stored answer: one
// or more names of Faults(), separated by spaces), "input", and the answer
// as "answer" (the translated text) or "rejected" (the message). A new row
// may leave the answer out until it is stored.
//
// TOLVA_WRITE_ANSWER_TABLE=1 writes the current tree's answers into the
// table instead, keeping each row's fault, prints the rows that changed
// (saying which of them carry a fault) and how many per tag, and writes the
// count of rows with a fault per direction into docs/demo-packages.md
// (tools/update-answer-table). TOLVA_ANSWER_TABLE_LAUNCHER runs the
// translations under a launcher (such as "valgrind -q", whose processor has
// no AVX-512, so the narrower kernels run).
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"
#include "nlohmann/json.hpp"
#include "testing/fixtures/read_file.h"
#include "testing/http_server/http_test_server.h"
#include "testing/packages/demo_package/demo_package.h"
#include "util/utf8/unicode/rune.h"

namespace {

namespace fs = std::filesystem;

constexpr char kTable[] = "app/answer_table.jsonl";
constexpr char kDoc[] = "docs/demo-packages.md";
// The doc's table of rows with a fault lies between these lines.
constexpr char kFaultTableStart[] =
    "<!-- Rows with a fault per direction: written by tools/update-answer-table. -->\n";
constexpr char kFaultTableEnd[] = "<!-- End of the rows with a fault. -->\n";

// Each direction and the demo package that serves it.
const std::map<std::string, std::string>& Directions() {
  static const auto* directions = new std::map<std::string, std::string>{
      {"de-en", "de_en"}, {"en-de", "de_en"}, {"en-es", "en_es"}, {"fr-en", "en_fr"},
      {"ru-en", "en_ru"}, {"en-ru", "en_ru"}, {"ja-en", "en_ja"}, {"en-ja", "en_ja"},
      {"ko-en", "en_ko"}, {"en-ko", "en_ko"}, {"zh-en", "en_zh"}, {"en-zh", "en_zh"},
  };
  return *directions;
}

const std::set<std::string>& Tags() {
  static const auto* tags =
      new std::set<std::string>{"repeat", "glue",     "lines", "zwsp",  "marks",       "lost",
                                "invisible", "brackets", "case",  "units", "known-start", "spaces",
                                "prose", "other"};
  return *tags;
}

// What can be known to be wrong with a stored answer. A row names its
// faults until a mend makes its answer right; docs/demo-packages.md says
// what each name means.
const std::set<std::string>& Faults() {
  static const auto* faults = new std::set<std::string>{
      "abbreviation-translated",
      "address-translated",
      "dropped-after-digit",
      "known-rest-dropped",
      "read-as-known-start",
      "sentence-start-lowercased",
      "sign-changed",
      "space-after-cjk-stop",
      "untranslated-beside-digit",
      "untranslated-in-run",
      "words-reordered",
  };
  return *faults;
}

bool WritesTheTable() {
  const char* write = std::getenv("TOLVA_WRITE_ANSWER_TABLE");
  return write != nullptr && std::string(write) == "1";
}

// What a call was answered: the text, or the rejection's message, or for
// anything else the whole answer line.
struct Outcome {
  std::string kind;  // "answer", "rejected", "line" or "" (no answer)
  std::string text;
  bool operator==(const Outcome& other) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << (outcome.kind.empty() ? "(no answer)" : outcome.kind) << " " << outcome.text;
}

struct Row {
  int line = 0;
  std::string direction;
  std::string tag;
  std::string fault;  // "" or names of Faults(), separated by spaces
  std::string input;
  Outcome stored;
};

// Marks, joiners, selectors and spaces that are invisible or look like
// another character: the table spells them as escapes so a reader sees them.
bool Hidden(char32_t c) {
  return (c >= 0x80 && c <= 0xA0) || c == 0xAD || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x205F && c <= 0x206F) || (c >= 0x20D0 && c <= 0x20FF) || c == 0x3000 ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE01EF);
}

// A JSON string of `s`, with what Hidden() names and the control characters
// escaped and everything else as it is.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  const auto escape = [&out](char32_t unit) {
    char buffer[8];
    std::snprintf(buffer, sizeof(buffer), "\\u%04X", static_cast<unsigned>(unit));
    out += buffer;
  };
  for (size_t at = 0; at < s.size();) {
    Rune rune = Runeerror;
    const size_t length =
        std::max(1, charntorune(&rune, s.data() + at, static_cast<int>(s.size() - at)));
    const char32_t c = static_cast<char32_t>(rune);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          escape(c);
        } else if (Hidden(c)) {
          if (c > 0xFFFF) {
            escape(0xD800 + ((c - 0x10000) >> 10));
            escape(0xDC00 + ((c - 0x10000) & 0x3FF));
          } else {
            escape(c);
          }
        } else {
          out.append(s, at, length);
        }
    }
    at += length;
  }
  return out + "\"";
}

std::string RowLine(const Row& row, const Outcome& outcome) {
  std::string line = absl::StrCat(R"({"direction": )", JsonString(row.direction), R"(, "tag": )",
                                  JsonString(row.tag));
  if (!row.fault.empty()) absl::StrAppend(&line, R"(, "fault": )", JsonString(row.fault));
  absl::StrAppend(&line, R"(, "input": )", JsonString(row.input));
  if (!outcome.kind.empty()) {
    absl::StrAppend(&line, ", ", JsonString(outcome.kind), ": ", JsonString(outcome.text));
  }
  return line + "}\n";
}

// Whether `fault` is one or more names of Faults(), each once, separated by
// single spaces.
bool IsFault(const std::string& fault) {
  std::set<std::string> names;
  for (const std::string& name : std::vector<std::string>(absl::StrSplit(fault, ' '))) {
    if (!Faults().contains(name) || !names.insert(name).second) return false;
  }
  return true;
}

// Whether `j` is a row: an object of the known keys, each a string, with a
// known direction and tag, an input, at most one answer and known faults.
bool IsRow(const nlohmann::json& j) {
  if (!j.is_object()) return false;
  int answers = 0;
  for (const auto& [key, value] : j.items()) {
    const bool answer = key == "answer" || key == "rejected" || key == "line";
    if (!value.is_string() ||
        !(answer || key == "direction" || key == "tag" || key == "fault" || key == "input")) {
      return false;
    }
    answers += answer ? 1 : 0;
  }
  return answers <= 1 && Directions().contains(j.value("direction", "")) &&
         Tags().contains(j.value("tag", "")) && j.contains("input") &&
         (!j.contains("fault") || IsFault(j["fault"].get<std::string>()));
}

// The rows of `text`, the table read from `name`; a row it cannot use fails
// the test.
std::vector<Row> ParseTable(const std::string& name, const std::string& text) {
  std::vector<Row> rows;
  std::set<std::pair<std::string, std::string>> seen;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (!IsRow(j)) {
      ADD_FAILURE() << name << ":" << number << ": not a row: " << line;
      continue;
    }
    Row row{.line = number,
            .direction = j["direction"].get<std::string>(),
            .tag = j["tag"].get<std::string>(),
            .fault = j.value("fault", ""),
            .input = j["input"].get<std::string>()};
    for (const char* kind : {"answer", "rejected", "line"}) {
      if (j.contains(kind)) row.stored = {kind, j[kind].get<std::string>()};
    }
    if (!seen.emplace(row.direction, row.input).second) {
      ADD_FAILURE() << name << ":" << number << ": " << row.direction << " has this input twice";
      continue;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<Row> ReadTable(const fs::path& path) {
  return ParseTable(path.string(), ReadFileBytes(path));
}

// The doc's table of `rows` with a fault: a line per fault and a column per
// direction, each cell the count of rows naming that fault (empty for none),
// and last the count of rows with any fault.
std::string FaultTable(const std::vector<Row>& rows) {
  std::map<std::pair<std::string, std::string>, int> count;  // by fault, direction
  std::map<std::string, int> faulty;                         // by direction
  for (const Row& row : rows) {
    if (row.fault.empty()) continue;
    for (const std::string& name : std::vector<std::string>(absl::StrSplit(row.fault, ' '))) {
      ++count[{name, row.direction}];
      ++count[{name, "all"}];
    }
    ++faulty[row.direction];
    ++faulty["all"];
  }
  std::vector<std::string> columns;
  for (const auto& [direction, package] : Directions()) columns.push_back(direction);
  columns.push_back("all");
  const auto cell = [](int n) { return n == 0 ? std::string() : absl::StrCat(n); };
  std::string table = "| fault |";
  for (const std::string& column : columns) absl::StrAppend(&table, " ", column, " |");
  table += "\n|---|";
  for (size_t i = 0; i < columns.size(); ++i) table += "--:|";
  table += "\n";
  for (const std::string& name : Faults()) {
    absl::StrAppend(&table, "| `", name, "` |");
    for (const std::string& column : columns) {
      absl::StrAppend(&table, " ", cell(count[{name, column}]), " |");
    }
    table += "\n";
  }
  table += "| rows with a fault |";
  for (const std::string& column : columns) {
    absl::StrAppend(&table, " ", cell(faulty[column]), " |");
  }
  return table + "\n";
}

Outcome OutcomeOf(const nlohmann::json& answer) {
  if (answer.contains("resolved")) {
    const nlohmann::json& resolved = answer["resolved"];
    if (resolved.is_object() && resolved.size() == 1 && resolved.contains("text") &&
        resolved["text"].is_string()) {
      return {"answer", resolved["text"].get<std::string>()};
    }
  } else if (answer.contains("rejected") && answer["rejected"].is_string()) {
    return {"rejected", answer["rejected"].get<std::string>()};
  }
  nlohmann::json rest = answer;
  rest.erase("id");
  return {"line", rest.dump()};
}

// Runs the app once on `calls` (JSON lines) with its home in `dir`, under
// `launcher` if not empty, and returns the answers by call id; `errors` gets
// what it wrote to stderr.
std::map<int64_t, Outcome> RunApp(const fs::path& dir, const std::string& calls,
                                  const std::string& environment, const std::string& launcher,
                                  std::string* errors) {
  fs::create_directories(dir);
  std::ofstream(dir / "in.jsonl") << calls;
  const std::string command =
      absl::StrCat(environment, "TOLVA_HOME='", (dir / "home").string(), "' ", launcher, " '",
                   TOLVA_APP_BINARY, "' < '", (dir / "in.jsonl").string(), "' > '",
                   (dir / "out").string(), "' 2> '", (dir / "err").string(), "'");
  const int status = std::system(command.c_str());
  *errors = ReadFileBytes(dir / "err");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *errors += absl::StrCat("\nexit status ", status);
  }
  std::map<int64_t, Outcome> answers;
  std::istringstream out(ReadFileBytes(dir / "out"));
  for (std::string line; std::getline(out, line);) {
    const nlohmann::json answer = nlohmann::json::parse(line, nullptr, false);
    if (!answer.is_object() || !answer.contains("id") || !answer["id"].is_number_integer()) {
      *errors += "\nnot an answer: " + line;
      continue;
    }
    answers[answer["id"].get<int64_t>()] = OutcomeOf(answer);
  }
  return answers;
}

std::string Shown(const Outcome& outcome) {
  return outcome.kind.empty() ? "(no answer)"
                              : absl::StrCat(outcome.kind, " ", JsonString(outcome.text));
}

TEST(AnswerTableTest, EveryStoredAnswerIsTheAppsAnswer) {
  const fs::path source = TOLVA_SOURCE_DIR;
  std::vector<Row> rows = ReadTable(source / kTable);
  ASSERT_FALSE(rows.empty()) << source / kTable;

  const fs::path work = fs::path(::testing::TempDir()) / absl::StrCat("answer_table_", getpid());
  ASSERT_TRUE(tolva_testing::WriteDemoPackage((work / "zip").string()).ok());
  const nlohmann::json profiles = nlohmann::json::parse(
      ReadFileBytes(source / "sdk/resources/TolvaTranslate_resource.bundle/profiles_r29.json"),
      nullptr, false);
  tolva_testing::HttpTestServer server;
  ASSERT_TRUE(server.Start().ok());
  std::set<std::string> packages;
  for (const auto& [direction, package] : Directions()) packages.insert(package);
  for (const std::string& package : packages) {
    const nlohmann::json& entry = profiles["PKG_HIGH"][package];
    ASSERT_TRUE(entry.is_object()) << package;
    server.ServeBytes(absl::StrCat("/edgedl/translate/offline/v5/high/r", entry.value("RV", 0), "/",
                                   package, ".zip"),
                      ReadFileBytes(work / "zip" / absl::StrCat(package, ".zip")));
  }
  const std::string environment = absl::StrCat(
      "TOLVA_RESOURCE_DIR='", (source / "sdk/resources").string(), "' TOLVA_MODEL_EDGE_URL='",
      server.BaseUrl(), "' TOLVA_MODEL_ORIGIN_URL='", server.BaseUrl(), "' ");

  // Per package: its download, then every row of its directions, the row's
  // index its call id.
  std::map<std::string, std::string> calls;
  for (const std::string& package : packages) {
    const std::string language =
        package.substr(0, 3) == "en_" ? package.substr(3) : package.substr(0, 2);
    calls[package] = nlohmann::json({{"id", -1},
                                     {"plugin", "Translation"},
                                     {"method", "downloadModel"},
                                     {"args", {{"language", language}}}})
                         .dump() +
                     "\n";
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::string> codes = absl::StrSplit(rows[i].direction, '-');
    calls[Directions().at(rows[i].direction)] +=
        nlohmann::json({{"id", i},
                        {"plugin", "Translation"},
                        {"method", "translate"},
                        {"args",
                         {{"text", rows[i].input},
                          {"sourceLanguage", codes[0]},
                          {"targetLanguage", codes[1]}}}})
            .dump() +
        "\n";
  }
  const char* launcher_setting = std::getenv("TOLVA_ANSWER_TABLE_LAUNCHER");
  const std::string launcher = launcher_setting == nullptr ? "" : launcher_setting;
  std::map<std::string, std::map<int64_t, Outcome>> answers;
  std::map<std::string, std::string> errors;
  {
    std::vector<std::thread> runs;
    for (const std::string& package : packages) {
      answers[package];
      errors[package];
    }
    for (const std::string& package : packages) {
      runs.emplace_back([&, package] {
        // A slow launcher would run the install check past its time: the
        // package is installed first without it.
        if (!launcher.empty()) {
          const std::string download = calls[package].substr(0, calls[package].find('\n') + 1);
          RunApp(work / package, download, environment, "", &errors[package]);
        }
        answers[package] =
            RunApp(work / package, calls[package], environment, launcher, &errors[package]);
      });
    }
    for (std::thread& run : runs) run.join();
  }
  server.Stop();
  fs::remove_all(work);
  for (const std::string& package : packages) {
    EXPECT_EQ(answers[package][-1], (Outcome{"line", R"({"resolved":null})"}))
        << package << " was not installed: " << errors[package];
  }

  std::map<std::string, int> changed;  // by tag
  int faults_changed = 0;
  std::vector<Outcome> now(rows.size());
  std::string report;
  std::set<std::string> unanswered;  // packages whose errors the report shows
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    now[i] = answers[Directions().at(row.direction)][static_cast<int64_t>(i)];
    if (now[i] == row.stored) continue;
    ++changed[row.tag];
    absl::StrAppend(&report, kTable, ":", row.line, ": ", row.direction, " [", row.tag, "] ",
                    JsonString(row.input), "\n  stored: ", Shown(row.stored), "\n  now:    ",
                    Shown(now[i]), "\n");
    if (!row.fault.empty() && !row.stored.kind.empty()) {
      ++faults_changed;
      absl::StrAppend(&report, "  fault:  ", row.fault,
                      " (stored as known to be wrong: if the new answer is right, drop the "
                      "fault)\n");
    }
    const std::string& package = Directions().at(row.direction);
    if (now[i].kind.empty() && unanswered.insert(package).second) {
      absl::StrAppend(&report, "  the ", package, " app wrote: ", errors[package], "\n");
    }
  }
  std::string counts;
  for (const std::string& tag : Tags()) {
    absl::StrAppend(&counts, counts.empty() ? "" : ", ", tag, " ", changed[tag]);
  }
  absl::StrAppend(&counts, " (of ", rows.size(), ")");
  if (faults_changed > 0) {
    absl::StrAppend(&counts, ", ", faults_changed, " of them stored with a fault");
  }
  if (WritesTheTable()) {
    // Only whole answers of a run that went well are stored.
    ASSERT_FALSE(::testing::Test::HasFailure()) << "nothing written";
    ASSERT_TRUE(unanswered.empty()) << "unanswered, nothing written: " << report;
    std::string table;
    for (size_t i = 0; i < rows.size(); ++i) table += RowLine(rows[i], now[i]);
    std::ofstream(source / kTable, std::ios::binary) << table;
    std::cout << report << "Rows changed by tag: " << counts << "; written to "
              << source / kTable << "\n";
    return;
  }
  EXPECT_TRUE(report.empty())
      << report << "Rows changed by tag: " << counts
      << ". Where the new answers are right, tools/update-answer-table stores them.";
}

// The doc counts the rows with a fault per direction as the table holds
// them, and says what each fault means.
TEST(AnswerTableTest, TheDocCountsTheRowsWithAFault) {
  const fs::path source = TOLVA_SOURCE_DIR;
  const std::vector<Row> rows = ReadTable(source / kTable);
  ASSERT_FALSE(rows.empty()) << source / kTable;
  const std::string doc = ReadFileBytes(source / kDoc);
  const size_t start = doc.find(kFaultTableStart);
  const size_t end = doc.find(kFaultTableEnd);
  ASSERT_TRUE(start != std::string::npos && end != std::string::npos && start < end)
      << kDoc << " has no table of rows with a fault between " << kFaultTableStart << " and "
      << kFaultTableEnd;
  const size_t from = start + std::strlen(kFaultTableStart);
  const std::string table = FaultTable(rows);
  if (WritesTheTable()) {
    std::ofstream(source / kDoc, std::ios::binary)
        << doc.substr(0, from) << table << doc.substr(end);
  } else {
    EXPECT_EQ(doc.substr(from, end - from), table)
        << kDoc << " does not count the rows with a fault that " << kTable
        << " holds; tools/update-answer-table writes the count.";
  }
  for (const std::string& fault : Faults()) {
    EXPECT_NE(doc.find(absl::StrCat("- `", fault, "`: ")), std::string::npos)
        << kDoc << " does not say what the fault " << fault << " means";
  }
}

// A row keeps its fault when the table is written, and a line that is no row
// of known keys, directions, tags and faults fails the parse.
TEST(AnswerTableTest, RowsKeepTheirFaultAndOnlyKnownRowsParse) {
  const std::string rows[] = {
      R"({"direction": "de-en", "tag": "brackets", "fault": "untranslated-beside-digit", )"
      R"("input": "Das 1Haus ist alt.", "answer": "The 1Haus is alt."})",
      R"({"direction": "fr-en", "tag": "units", "fault": "read-as-known-start sign-changed", )"
      R"("input": "lapin\u00A0!", "answer": "thepin!"})",
      R"({"direction": "en-es", "tag": "case", "input": "The GPU", "rejected": "no"})",
      R"({"direction": "ja-en", "tag": "lost", "fault": "untranslated-in-run", "input": "x"})",
  };
  for (const std::string& line : rows) {
    const std::vector<Row> parsed = ParseTable("rows", line + "\n");
    ASSERT_EQ(parsed.size(), 1u) << line;
    EXPECT_EQ(RowLine(parsed[0], parsed[0].stored), line + "\n");
  }

  const struct {
    const char* why;
    std::string line;
  } not_rows[] = {
      {"an unknown fault",
       R"({"direction": "de-en", "tag": "other", "fault": "wrong", "input": "a", "answer": "a"})"},
      {"a fault named twice", R"({"direction": "de-en", "tag": "other", "fault": )"
                              R"("sign-changed sign-changed", "input": "a", "answer": "a"})"},
      {"faults not parted by one space", R"({"direction": "de-en", "tag": "other", "fault": )"
                                         R"("sign-changed  words-reordered", "input": "a"})"},
      {"an empty fault", R"({"direction": "de-en", "tag": "other", "fault": "", "input": "a"})"},
      {"a fault that is no string",
       R"({"direction": "de-en", "tag": "other", "fault": ["sign-changed"], "input": "a"})"},
      {"an unknown key", R"({"direction": "de-en", "tag": "other", "faults": "sign-changed", )"
                         R"("input": "a"})"},
      {"an unknown tag", R"({"direction": "de-en", "tag": "wrong", "input": "a"})"},
      {"an unknown direction", R"({"direction": "de-fr", "tag": "other", "input": "a"})"},
      {"no input", R"({"direction": "de-en", "tag": "other", "answer": "a"})"},
      {"two answers", R"({"direction": "de-en", "tag": "other", "input": "a", "answer": "a", )"
                      R"("rejected": "b"})"},
  };
  for (const auto& [why, line] : not_rows) {
    SCOPED_TRACE(why);
    EXPECT_NONFATAL_FAILURE(ParseTable("rows", line + "\n"), "not a row");
  }
}

}  // namespace
