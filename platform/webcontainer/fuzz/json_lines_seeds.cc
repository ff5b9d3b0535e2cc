// Seed inputs of json_lines_fuzzer.
#include <string>

#include "nlohmann/json.hpp"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(JsonLinesSeeds) {
  // Six calls and one skipped blank line. Ids 1, "two" and 4 resolve, the last with null; id 3
  // lacks its text and id 5 names an unknown method, so both are rejected.
  Seed("platform/webcontainer", "json_lines_fuzzer", "calls",
       R"({"id": 1, "plugin": "Echo", "method": "echo", "args": {"text": "Hallo", "n": [1, 2]}}
{"id": "two", "plugin": "Echo", "method": "text", "args": {"text": "\u00fcber"}}
{"id": 3, "plugin": "Echo", "method": "text"}

{"id": 4, "plugin": "Echo", "method": "nothing", "args": {}}
{"id": 5, "plugin": "Echo", "method": "missing"}
{"id": 6, "plugin": "Translation", "method": "translate"}
)");
  // The first eight lines each fail a different check in HandleLine() or stop at a missing field;
  // the ninth is blank. The last, with a fractional id and no final newline, is valid, making nine
  // answers.
  Seed("platform/webcontainer", "json_lines_fuzzer", "bad_lines",
       "not json\n[1]\n{}\n{\"id\": null}\n{\"id\": 1}\n{\"id\": 1, \"plugin\": 2}\n"
       "{\"id\": 1, \"plugin\": \"Echo\"}\n{\"id\": 1, \"plugin\": \"Echo\", \"method\": \"echo\", "
       "\"args\": []}\n   \t\n{\"id\": 1.5, \"plugin\": \"Echo\", \"method\": \"echo\"}");
}
