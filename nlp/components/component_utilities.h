// Component-spec strings: the one-line texts that name and configure every
// pre- and post-processing component, and the comma-separated lists of them.
//
//   spec list  A/a:x=1,B/b:todo="l:r",D/d:model=#BINDATA#4:abcd
//   spec       type ["/" short name] [":" options]
//   options    items separated by ":" (or ","), each key or key=value;
//              a double-quoted stretch may hold separators ("" is one quote),
//              "#BINDATA#" n ":" and n raw bytes embed binary data
//
//   ASSIGN_OR_RETURN(ComponentOptionList options,
//                    ComponentUtilities::ParseOptions("a=1:b=\"x:y\"", ':'));
//   // (a, 1), (b, x:y)
//
// Spec texts arrive inside downloaded packages, so every operation that can
// meet malformed text (an empty key, a broken data block, a type that ends
// in "/", a todo naming no spec) returns a status; a failed call leaves its
// output arguments untouched. Texts are bytes; positions are byte offsets.
#ifndef TOLVA_NLP_COMPONENTS_COMPONENT_UTILITIES_H_
#define TOLVA_NLP_COMPONENTS_COMPONENT_UTILITIES_H_

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace nlp {

// Parsed options in text order; a key may occur more than once.
using ComponentOptionList = std::vector<std::pair<std::string, std::string>>;

class ComponentUtilities {
 public:
  // Starts a data block: kBinDataPrefix, a decimal length n, ":", n bytes.
  static constexpr absl::string_view kBinDataPrefix = "#BINDATA#";
  // Stands for a block's length and bytes in BinEscapedSpec.
  static constexpr absl::string_view kReplace = "<...>";

  ComponentUtilities() = delete;

  // ---- Options --------------------------------------------------------------

  // The (key, decoded value) items of `options` in text order; keys without
  // value get "". Fails on an empty key and on a malformed data block.
  static absl::StatusOr<ComponentOptionList> ParseOptions(absl::string_view options,
                                                          char separator);
  // ParseOptions(options, ':') into `*list`, replacing its contents.
  static absl::Status ParseOptionsString(absl::string_view options, ComponentOptionList* list);
  static absl::StatusOr<ComponentOptionList> ParseOptionsStringWithComma(
      absl::string_view options);

  // The value of the first item with `key`, else `default_value` (the
  // reference is to one of the arguments).
  static const std::string& FindOptionValue(absl::string_view key,
                                            const ComponentOptionList& options,
                                            const std::string& default_value);

  // ---- Taking a spec apart (callers pass ':' as separator) -------------------

  // The type: the head (text before the first separator) up to its "/".
  static std::string GetComponentName(absl::string_view spec, char separator);
  // The head after its first "/", or the whole head without one. A "/" that
  // ends the head is an error.
  static absl::StatusOr<std::string> GetComponentShortName(absl::string_view spec,
                                                           char separator);
  // The head when it holds a "/", else head "/" head.
  static std::string GetComponentId(absl::string_view spec, char separator);
  // The text after the first separator, or "".
  static std::string GetComponentOptions(absl::string_view spec, char separator);

  // ---- Spec lists -------------------------------------------------------------

  // Appends the non-empty items of `text` cut at `separator` outside quotes
  // and data blocks; items keep their quotes.
  static absl::Status SplitArguments(absl::string_view text, char separator,
                                     std::vector<std::string>* out);
  // The specs of a comma-separated list as an ordered set.
  static absl::StatusOr<std::set<std::string>> GetComponentSpecs(absl::string_view spec_list);
  // Appends the specs of a comma-separated list in text order.
  static absl::Status GetComponentListFromString(absl::string_view spec_list,
                                                 std::vector<std::string>* out);

  // ---- Writing options --------------------------------------------------------

  // Whether `value` must be written between quotes: it holds ",", "=" or the
  // separator and is neither empty, a data block nor already quoted. Inner
  // quotes are never doubled by the writers below.
  static bool NeedsEscaping(absl::string_view value, char separator);
  // `text` with every data block's length and bytes replaced by kReplace, for
  // logs.
  static absl::StatusOr<std::string> BinEscapedSpec(absl::string_view text);
  // The items whose key is in `keep_keys` (all when empty) and not in
  // `drop_keys`, with their raw values.
  static absl::StatusOr<std::string> ReduceOptionsString(
      absl::string_view options, char separator,
      const absl::flat_hash_set<std::string>& keep_keys,
      const absl::flat_hash_set<std::string>& drop_keys);
  // Items whose key is in `values` take the new value; keys not in the text
  // are not added.
  static absl::StatusOr<std::string> SetValuesInOptionsString(
      absl::string_view options, char separator,
      const absl::flat_hash_map<std::string, std::string>& values);
  // Applies `replacements` (as absl::StrReplaceAll) to every raw value that
  // holds no data block.
  static absl::StatusOr<std::string> ReplaceStringsInValues(
      absl::string_view options, char separator,
      const std::map<std::string, std::string>& replacements);
  // The same with a brace list; for a repeated search text the first wins.
  static absl::StatusOr<std::string> ReplaceStringsInValues(
      absl::string_view options, char separator,
      std::initializer_list<std::pair<absl::string_view, absl::string_view>> replacements);

  // Cuts `text` at any byte of `delimiters` outside double quotes and appends
  // the pieces (non-empty only when `skip_empty`). `unescape_quotes` turns ""
  // into ", `strip_quotes` removes the quotes around a piece. An unclosed
  // quotation is logged and the pieces are still returned.
  static void SplitEscapedStringUsing(absl::string_view text, absl::string_view delimiters,
                                      std::vector<std::string>* out, bool skip_empty,
                                      bool unescape_quotes, bool strip_quotes);
  static std::vector<std::string> SplitEscapedStringUsing(absl::string_view text,
                                                          absl::string_view delimiters,
                                                          bool skip_empty, bool unescape_quotes,
                                                          bool strip_quotes);

  // ---- Variables ----------------------------------------------------------------

  // The names of the ${name} references in the decoded values of `options`
  // (":"-separated); also inserted into `*variables` when given.
  static absl::StatusOr<std::set<std::string>> GetVariables(
      absl::string_view options, std::set<std::string>* variables = nullptr);
  static absl::StatusOr<bool> HasVariables(absl::string_view options);

  // ---- Spec sets and todo lists ---------------------------------------------------

  // Merges two spec sets into `*merged` (replacing it) when no short name
  // stands for two different specs; otherwise logs the conflicts, leaves
  // `*merged` alone and gives false. A malformed spec is an error.
  static absl::StatusOr<bool> MergeComponentSets(const std::set<std::string>& set1,
                                                 const std::set<std::string>& set2,
                                                 std::set<std::string>* merged);
  // True when every spec is well formed, no short name stands for two specs
  // and every operation of the ":"-separated `todo` has a spec; each problem
  // is logged as a warning.
  static bool HasValidComponentSpecs(const std::set<std::string>& specs,
                                     absl::string_view todo);
  // `todo` with operations replaced by the "shortname/replacement" pairs of
  // `override_text` (":"-separated; the first pair of a short name wins).
  static absl::StatusOr<std::string> GetOverrideTodo(absl::string_view todo,
                                                     absl::string_view override_text);
  // The specs of `spec_list` that `todo` names, in list order, the first spec
  // of each short name; an operation without spec is an error.
  static absl::StatusOr<std::string> ReduceComponentList(absl::string_view spec_list,
                                                         absl::string_view todo);
};

}  // namespace nlp

#endif  // TOLVA_NLP_COMPONENTS_COMPONENT_UTILITIES_H_
