/*
 * Builds the descriptor tree and writes it back as FEL text. The add_feature methods grow the tree
 * one node at a time, and both DebugString methods pass it to ToFEL. ToFEL relies on ToFELFunction
 * for a single node and itself follows the nesting.
 */
#include "nlp/pomar/components/common/mobile/feature_descriptors.h"

namespace nlp_pomar {
namespace mobile {

FeatureFunctionDescriptor* FeatureFunctionDescriptor::add_feature() {
  feature_.push_back(std::make_unique<FeatureFunctionDescriptor>());
  // The vector holds pointers to heap nodes, so this one stays valid when later additions grow the
  // vector; the parent still owns it.
  return feature_.back().get();
}

std::string FeatureFunctionDescriptor::DebugString() const {
  std::string text;
  ToFEL(*this, &text);
  return text;
}

FeatureFunctionDescriptor* FeatureExtractorDescriptor::add_feature() {
  feature_.push_back(std::make_unique<FeatureFunctionDescriptor>());
  return feature_.back().get();
}

std::string FeatureExtractorDescriptor::DebugString() const {
  std::string text;
  ToFEL(*this, &text);
  return text;
}

void ToFELFunction(const FeatureFunctionDescriptor& function, std::string* output) {
  output->append(function.type());
  if (function.argument() == 0 && function.parameter_size() == 0) return;
  output->append("(");
  // Tracks whether a comma is due: argument 2 with parameter x of value 5 gives (2,x="5").
  bool first = true;
  if (function.argument() != 0) {
    output->append(std::to_string(function.argument()));
    first = false;
  }
  for (int i = 0; i < function.parameter_size(); ++i) {
    if (!first) output->append(",");
    first = false;
    const Parameter& parameter = function.parameter(i);
    output->append(parameter.name());
    output->append("=\"");
    output->append(parameter.value());
    output->append("\"");
  }
  output->append(")");
}

void ToFEL(const FeatureFunctionDescriptor& function, std::string* output) {
  ToFELFunction(function, output);
  const FeatureFunctionDescriptor* current = &function;
  // Walks a chain of single children without recursion; only a branching node recurses. If a nests
  // b, and b nests c and d, the text is "a.b { c d } ", trailing space included.
  while (current->feature_size() == 1) {
    current = &current->feature(0);
    output->append(".");
    ToFELFunction(*current, output);
  }
  if (current->feature_size() > 1) {
    output->append(" { ");
    for (int i = 0; i < current->feature_size(); ++i) {
      if (i > 0) output->append(" ");
      ToFEL(current->feature(i), output);
    }
    output->append(" } ");
  }
}

void ToFEL(const FeatureExtractorDescriptor& descriptor, std::string* output) {
  for (int i = 0; i < descriptor.feature_size(); ++i) {
    ToFEL(descriptor.feature(i), output);
    output->append("\n");
  }
}

}  // namespace mobile
}  // namespace nlp_pomar
