// Seed inputs of input_schemas_fuzzer: each message empty, fully set, and
// cut short.
#include <cstddef>
#include <memory>
#include <string>

#include "absl/strings/ascii.h"
#include "i18n/input/schemas/fuzz/input_schemas_messages.h"
#include "testing/fuzz/seed_support.h"
#include "testing/protos/proto_fill.h"

TOLVA_FUZZ_SEEDS(InputSchemasSeeds) {
  const auto messages = i18n_input_fuzz::InputSchemaMessages();
  for (size_t i = 0; i < messages.size(); ++i) {
    std::unique_ptr<google::protobuf::Message> full(messages[i]->New());
    tolva_testing::FillEveryField(full.get());
    const std::string bytes = tolva_fuzz::DeterministicBytes(*full);
    // The first input byte selects the message by its index in InputSchemaMessages(). With 19
    // messages each index fits a byte and passes the fuzzer's modulo unchanged.
    const std::string choice(1, static_cast<char>(i));
    const std::string name = absl::AsciiStrToLower(messages[i]->GetDescriptor()->name());
    auto seed = [](const std::string& seed_name, const std::string& input) {
      tolva_fuzz::Seed("i18n/input/schemas", "input_schemas_fuzzer", seed_name, input);
    };
    seed(name + "_full", choice + bytes);
    // Half the bytes can end inside a field, which exercises a failed parse; 15 bytes would keep
    // 7.
    seed(name + "_cut", choice + bytes.substr(0, bytes.size() / 2));
  }
  // Lacks even the byte that chooses a message.
  tolva_fuzz::Seed("i18n/input/schemas", "input_schemas_fuzzer", "empty", "");
}
