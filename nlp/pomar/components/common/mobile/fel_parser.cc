/*
 * Turns feature-model text into a tree of descriptors by recursive descent, holding one item of
 * lookahead. Parse loads the text through Initialize; ParseFeature and ParseParameter then test
 * item_type_ and call NextItem to move past what they accept. NextItem replaces item_text_, so
 * text needed later has to be copied before the call. The scanning methods share the cursor and
 * line fields, from which ReportError works out where an error lies. A false result is passed
 * straight up, which ends parsing at the first error.
 */
#include "nlp/pomar/components/common/mobile/fel_parser.h"

#include "nlp/pomar/components/common/mobile/lite_strings.h"
#include "nlp/pomar/components/common/mobile/pomar_logging.h"

namespace nlp_pomar {
namespace mobile {
namespace {

// C-locale classes: only ASCII counts.
bool IsFelSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsFelDigit(int c) { return c >= '0' && c <= '9'; }
bool IsFelLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// Resets the scanning state, so one parser can read several texts in turn, and loads the first
// item. It fails when that item is an unterminated string.
bool FELParser::Initialize(absl::string_view source) {
  source_ = std::string(source);
  current_ = 0;
  line_number_ = 1;
  line_start_ = 0;
  item_start_ = 0;
  item_line_number_ = 1;
  item_type_ = END;
  item_text_.clear();
  return NextItem();
}

void FELParser::ReportError(absl::string_view message) {
  // Both offsets count from the start of source_, so an item at offset 13 on a line starting at 9
  // is at position 5.
  const int position = static_cast<int>(item_start_) - static_cast<int>(line_start_) + 1;
  const std::string line = source_.substr(line_start_, current_ - line_start_);
  POMAR_LOG(ERROR) << "Error in feature model, line " << item_line_number_ << ", position "
                   << position << ": " << message << "\n    " << line << " <--HERE";
}

int FELParser::CurrentChar() const {
  if (current_ >= source_.size()) {
    POMAR_LOG(ERROR) << "Unsafe char read";
    return 0;
  }
  // The cast keeps high bytes positive: 0xFF gives 255, where a signed char would give -1, the
  // value of NAME.
  return static_cast<unsigned char>(source_[current_]);
}

// Once a text is loaded the cursor moves only through here, so line feeds inside comments and
// strings are counted too.
void FELParser::Next() {
  if (current_ >= source_.size()) return;
  if (source_[current_] == '\n') {
    ++line_number_;
    line_start_ = current_ + 1;
  }
  ++current_;
}

// Classifies the next item by its first byte and leaves the cursor just past it. END and
// single-character items do not set item_text_, so it is meaningful only for NAME, NUMBER and
// STRING.
bool FELParser::NextItem() {
  // White space and comments.
  while (current_ < source_.size()) {
    const int c = CurrentChar();
    if (IsFelSpace(c)) {
      Next();
    } else if (c == '#') {
      while (current_ < source_.size() && CurrentChar() != '\n') Next();
    } else {
      break;
    }
  }
  item_start_ = current_;
  item_line_number_ = line_number_;
  if (current_ >= source_.size()) {
    item_type_ = END;
    return true;
  }

  const int c = CurrentChar();
  if (IsFelDigit(c) || c == '-' || c == '+') {
    Next();
    // The scan is loose: "-" and "1.5" also become numbers. LiteAtoi refuses them as an argument,
    // while a parameter value keeps the text as written.
    while (current_ < source_.size() && (IsFelDigit(CurrentChar()) || CurrentChar() == '.')) {
      Next();
    }
    item_text_ = source_.substr(item_start_, current_ - item_start_);
    item_type_ = NUMBER;
  } else if (c == '"') {
    Next();
    const size_t start = current_;
    // There are no escapes, so the next quote ends the string. At the end of the text CurrentChar
    // returns 0, which is no quote, so the check in the body is reached and stops the loop.
    while (CurrentChar() != '"') {
      if (current_ >= source_.size()) {
        ReportError("Unterminated string");
        return false;
      }
      Next();
    }
    item_text_ = source_.substr(start, current_ - start);
    item_type_ = STRING;
    Next();
  } else if (IsFelLetter(c) || c == '_' || c == '/') {
    Next();
    while (current_ < source_.size()) {
      const int d = CurrentChar();
      if (!IsFelLetter(d) && !IsFelDigit(d) && d != '-' && d != '/' && d != '_') break;
      Next();
    }
    item_text_ = source_.substr(item_start_, current_ - item_start_);
    item_type_ = NAME;
  } else {
    // A NUL byte gets kind 0, which differs from END (-4), so it cannot pass for the end of the
    // text.
    item_type_ = c;
    Next();
  }
  return true;
}

bool FELParser::Parse(absl::string_view source, FeatureExtractorDescriptor* result) {
  if (!Initialize(source)) return false;
  while (item_type_ == NAME) {
    const std::string type = item_text_;
    if (!NextItem()) return false;
    // Tested before add_feature, so "a=1" leaves no descriptor behind.
    if (item_type_ == '=') {
      ReportError("Invalid syntax: feature expected");
      return false;
    }
    FeatureFunctionDescriptor* descriptor = result->add_feature();
    descriptor->set_type(type);
    if (!ParseFeature(descriptor, 1)) return false;
  }
  if (item_type_ != END) {
    ReportError("Feature type name expected");
    return false;
  }
  return true;
}

// Expects the item after the function's type name to be loaded already. The optional parts are
// accepted in one order only: parameter list, name, nested functions.
bool FELParser::ParseFeature(FeatureFunctionDescriptor* result, int depth) {
  if (depth > kMaxNesting) {
    ReportError("Feature functions nested too deeply");
    return false;
  }
  if (item_type_ == '(') {
    if (!NextItem()) return false;
    if (!ParseParameter(result)) return false;
    while (item_type_ == ',') {
      if (!NextItem()) return false;
      if (!ParseParameter(result)) return false;
    }
    if (item_type_ != ')') {
      ReportError(") expected");
      return false;
    }
    if (!NextItem()) return false;
  }

  if (item_type_ == ':') {
    if (!NextItem()) return false;
    if (item_type_ != NAME && item_type_ != STRING) {
      ReportError("Feature name expected");
      return false;
    }
    const std::string name = item_text_;
    if (!NextItem()) return false;
    result->set_name(name);
  }

  if (item_type_ == '{') {
    if (!NextItem()) return false;
    while (item_type_ == NAME) {
      const std::string type = item_text_;
      if (!NextItem()) return false;
      FeatureFunctionDescriptor* nested = result->add_feature();
      nested->set_type(type);
      if (!ParseFeature(nested, depth + 1)) return false;
    }
    if (item_type_ != '}') {
      ReportError("Feature type name expected");
      return false;
    }
    return NextItem();
  }
  if (item_type_ == '.') {
    if (!NextItem()) return false;
    if (item_type_ != NAME) {
      ReportError("Feature type name expected");
      return false;
    }
    const std::string type = item_text_;
    if (!NextItem()) return false;
    FeatureFunctionDescriptor* nested = result->add_feature();
    nested->set_type(type);
    // What follows belongs to the innermost function: in "a.b { c }" the block goes to b.
    return ParseFeature(nested, depth + 1);
  }
  return true;
}

bool FELParser::ParseParameter(FeatureFunctionDescriptor* result) {
  if (item_type_ == NUMBER) {
    int argument = 0;
    if (!LiteAtoi(item_text_, &argument)) {
      ReportError("Unable to parse number");
      return false;
    }
    if (!NextItem()) return false;
    // A later argument replaces an earlier one, so "h(1,2)" ends with 2.
    result->set_argument(argument);
    return true;
  }
  if (item_type_ == NAME) {
    const std::string name = item_text_;
    if (!NextItem()) return false;
    if (item_type_ != '=') {
      ReportError("= expected");
      return false;
    }
    if (!NextItem()) return false;
    if (item_type_ != NAME && item_type_ != NUMBER && item_type_ != STRING) {
      ReportError("Parameter value expected");
      return false;
    }
    const std::string value = item_text_;
    if (!NextItem()) return false;
    // Added only after the value and the item behind it were read, so a failure leaves no
    // half-filled parameter.
    Parameter* parameter = result->add_parameter();
    parameter->set_name(name);
    parameter->set_value(value);
    return true;
  }
  ReportError("Syntax error in parameter list");
  return false;
}

}  // namespace mobile
}  // namespace nlp_pomar
