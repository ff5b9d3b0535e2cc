// TaskContext: the named parameters and input paths of one model, from
// which its feature functions and the model itself read their settings.
//
//   TaskContext context;
//   context.SetParameter("id_dim", "0x10");
//   int dim = context.Get("id_dim", 10000);        // 16
//   bool utf8 = context.Get("utf8", false);        // absent: false
//   std::string path = context.GetInputPath("tag-map");
//
// Filled once, then only read; several threads may read it.
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_TASK_CONTEXT_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_TASK_CONTEXT_H_

#include <map>
#include <string>

namespace nlp_pomar {
namespace mobile {

class TaskContext {
 public:
  // The input's path (or data-store key); empty when absent.
  std::string GetInputPath(const std::string& name) const;
  void SetInputPath(const std::string& name, const std::string& path);

  // The value text; the default only when the parameter is absent.
  std::string Get(const std::string& name, const char* default_value) const;
  // LiteAtoi / LiteAtof of the value text; the default when that fails,
  // also when the parameter is absent.
  int Get(const std::string& name, int default_value) const;
  float Get(const std::string& name, float default_value) const;
  // The default for an absent or empty value; otherwise true exactly for
  // "true".
  bool Get(const std::string& name, bool default_value) const;

  void SetParameter(const std::string& name, const std::string& value);

  const std::map<std::string, std::string>& parameters() const { return parameters_; }
  const std::map<std::string, std::string>& input_paths() const { return input_paths_; }

 private:
  std::map<std::string, std::string> input_paths_;
  std::map<std::string, std::string> parameters_;
};

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_TASK_CONTEXT_H_
