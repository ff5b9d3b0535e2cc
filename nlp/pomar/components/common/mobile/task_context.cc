/*
 * Looks named settings up in two string maps and converts their text only when they are read. The
 * getters share one lookup that tells absent from empty; the parameter getters then apply their
 * own rule for falling back to the default. The setters overwrite an earlier value under the same
 * name.
 */
#include "nlp/pomar/components/common/mobile/task_context.h"

#include "nlp/pomar/components/common/mobile/lite_strings.h"

namespace nlp_pomar {
namespace mobile {
namespace {

const std::string* FindTaskContextEntry(const std::map<std::string, std::string>& map,
                             const std::string& name) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

std::string TaskContext::GetInputPath(const std::string& name) const {
  const std::string* path = FindTaskContextEntry(input_paths_, name);
  return path == nullptr ? std::string() : *path;
}

void TaskContext::SetInputPath(const std::string& name, const std::string& path) {
  input_paths_[name] = path;
}

std::string TaskContext::Get(const std::string& name, const char* default_value) const {
  const std::string* value = FindTaskContextEntry(parameters_, name);
  if (value != nullptr) return *value;
  // Building a std::string from a null pointer is undefined, so a null default becomes the empty
  // text.
  return default_value == nullptr ? std::string() : std::string(default_value);
}

int TaskContext::Get(const std::string& name, int default_value) const {
  const std::string* text = FindTaskContextEntry(parameters_, name);
  int value = 0;
  return text != nullptr && LiteAtoi(*text, &value) ? value : default_value;
}

float TaskContext::Get(const std::string& name, float default_value) const {
  const std::string* text = FindTaskContextEntry(parameters_, name);
  // A separate variable is needed: LiteAtof may store a number and still fail, as for "2.5x", and
  // the default must win then.
  float value = 0;
  return text != nullptr && LiteAtof(*text, &value) ? value : default_value;
}

bool TaskContext::Get(const std::string& name, bool default_value) const {
  const std::string* text = FindTaskContextEntry(parameters_, name);
  if (text == nullptr || text->empty()) return default_value;
  return *text == "true";
}

void TaskContext::SetParameter(const std::string& name, const std::string& value) {
  parameters_[name] = value;
}

}  // namespace mobile
}  // namespace nlp_pomar
