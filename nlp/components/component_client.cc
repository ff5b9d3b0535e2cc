#include "nlp/components/component_client.h"

#include "absl/log/check.h"
#include "util/status/status_builder.h"

DEFINE_NLP_COMPONENT_REGISTRAR_GROUP(nlp::ComponentClient, "nlp::ComponentClient");

namespace nlp {

ComponentClient::~ComponentClient() = default;

absl::Status ComponentClient::Initialize(absl::string_view options) { return absl::OkStatus(); }

absl::Status ComponentClient::BatchLookup(absl::string_view key, std::vector<std::string>* results,
                                          bool* flag) {
  return util::UnimplementedErrorBuilder()
         << "MUST BE IMPLEMENTED:" << (spec_ == nullptr ? std::string() : spec_->GetName());
}

void ComponentClient::Wait() {}

absl::Status ComponentClient::Lookup(absl::string_view key, std::vector<std::string>* results) {
  bool flag = false;
  const absl::Status looked_up = BatchLookup(key, results, &flag);
  Wait();
  return looked_up;
}

std::string ComponentClient::GetName() const {
  CHECK(spec_ != nullptr);
  return spec_->GetName();
}

std::string ComponentClient::GetShortName() const {
  CHECK(spec_ != nullptr);
  return spec_->GetShortName();
}

bool ComponentClient::IsSequentialClient() const {
  CHECK(spec_ != nullptr);
  return spec_->IsSequentialClient();
}

bool ComponentClient::IsStartCondition() const {
  CHECK(spec_ != nullptr);
  return spec_->IsStartCondition();
}

}  // namespace nlp
