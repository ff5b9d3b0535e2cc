// FELParser: reads a feature-extraction-language text into descriptors.
//
//   FeatureExtractorDescriptor d;
//   FELParser parser;
//   if (!parser.Parse("input.token.capitalization(utf8=true) stack(1).hashed-word", &d)) ...
//
// A text is a list of functions: a type name, then optionally "(" argument
// and name=value parameters ")", ":" and a name of its own, and nested
// functions as ".g" or "{ g h }". "#" starts a comment. The first syntax
// error is logged as "Error in feature model, line L, position P: ..." with
// the text of the line up to where reading stopped, and Parse fails;
// descriptors added before the error stay.
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_FEL_PARSER_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_FEL_PARSER_H_

#include <string>

#include "absl/strings/string_view.h"
#include "nlp/pomar/components/common/mobile/feature_descriptors.h"

namespace nlp_pomar {
namespace mobile {

class FELParser {
 public:
  // Nested functions deeper than this are refused: model texts are read
  // recursively and must not exhaust the stack.
  static constexpr int kMaxNesting = 100;

  // Appends one descriptor per top-level function of `source` to `result`.
  bool Parse(absl::string_view source, FeatureExtractorDescriptor* result);

 private:
  // Single-character items are of the kind of their byte (0 to 255).
  enum ItemKind { END = -4, NAME = -1, NUMBER = -2, STRING = -3 };

  bool Initialize(absl::string_view source);
  void ReportError(absl::string_view message);
  int CurrentChar() const;
  void Next();
  bool NextItem();
  bool ParseFeature(FeatureFunctionDescriptor* result, int depth);
  bool ParseParameter(FeatureFunctionDescriptor* result);

  std::string source_;
  size_t current_ = 0;
  int line_number_ = 1;
  size_t line_start_ = 0;
  size_t item_start_ = 0;
  int item_line_number_ = 1;
  int item_type_ = END;
  std::string item_text_;
};

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_FEL_PARSER_H_
