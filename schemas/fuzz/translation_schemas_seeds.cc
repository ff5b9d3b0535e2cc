// Seed inputs of translation_schemas_fuzzer: each message fully set, and
// cut short; the extension holders with their extension; messages missing a
// required field.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>

#include "absl/strings/ascii.h"
#include "schemas/fuzz/translation_schemas_messages.h"
#include "testing/fuzz/seed_support.h"
#include "testing/protos/proto_fill.h"

namespace {

// The directory and the fuzzer's name are fixed here, so the callers below differ just in seed
// name and input.
void TranslationSchemaSeed(const std::string& name, const std::string& input) {
  tolva_fuzz::Seed("schemas", "translation_schemas_fuzzer", name, input);
}

// The index of `message`'s type among the fuzzed ones, as the choosing byte.
std::string Choice(const google::protobuf::Message& message) {
  const auto messages = translation_schemas_fuzz::TranslationSchemaMessages();
  // Descriptors are compared by address, since one type has one descriptor whatever the instance.
  // The position becomes a raw byte and not a digit: the type at position 3 gives a byte of value
  // 3. With more than 256 types, positions would start to share a byte.
  for (size_t i = 0; i < messages.size(); ++i) {
    if (messages[i]->GetDescriptor() == message.GetDescriptor()) {
      return std::string(1, static_cast<char>(i));
    }
  }
  // A type that is not in the list stops the run, rather than yielding a seed that would select
  // another message.
  std::abort();
}

}  // namespace

TOLVA_FUZZ_SEEDS(TranslationSchemasSeeds) {
  for (const google::protobuf::Message* type :
       translation_schemas_fuzz::TranslationSchemaMessages()) {
    std::unique_ptr<google::protobuf::Message> full(type->New());
    tolva_testing::FillEveryField(full.get());
    const std::string bytes = Choice(*type) + tolva_fuzz::DeterministicBytes(*full);
    const std::string name = absl::AsciiStrToLower(type->GetDescriptor()->name());
    TranslationSchemaSeed(name + "_full", bytes);
    // The cut is half of the whole string, rounded down and counting the choosing byte: 9 bytes
    // leave that byte and 3 of the message.
    TranslationSchemaSeed(name + "_cut", bytes.substr(0, bytes.size() / 2));
  }

  // Just the extension is filled here; the holder's own fields stay unset.
  translating::frontend::ExperimentalFeatureConfig config;
  tolva_testing::FillEveryField(
      config.MutableExtension(translating::frontend::experimental_rewriter_context));
  TranslationSchemaSeed("rewriter_feature", Choice(config) + tolva_fuzz::DeterministicBytes(config));

  translate::text_translation::TranslateRequestExtensionSet set;
  tolva_testing::FillEveryField(set.MutableExtension(translate::text_translation::retranslation));
  TranslationSchemaSeed("retranslation", Choice(set) + tolva_fuzz::DeterministicBytes(set));

  translate::aligner::AlignRequestExtensionSet align_request;
  // A bool extension has no sub-message to fill, so its value is set directly.
  align_request.SetExtension(translate::aligner::return_sentence_alignment, true);
  TranslationSchemaSeed("return_sentence_alignment",
                        Choice(align_request) + tolva_fuzz::DeterministicBytes(align_request));
  translate::aligner::AlignResponseExtensionSet align_response;
  tolva_testing::FillEveryField(
      align_response.MutableExtension(translate::aligner::sentence_alignment));
  TranslationSchemaSeed("sentence_alignment",
                        Choice(align_response) + tolva_fuzz::DeterministicBytes(align_response));

  TranslationHealthRequest health;
  // The added pair has none of its fields set. The partial serializer writes it without the check
  // for required fields that the ordinary one makes in debug builds.
  health.add_language_pair();
  TranslationSchemaSeed("empty_language_pair", Choice(health) + health.SerializePartialAsString());

  translating::TranslationContext context;
  // The gap sits two levels down, in an entry of the gender context.
  context.mutable_gender_context()->add_preceding_text();
  TranslationSchemaSeed("missing_required_text",
                        Choice(context) + context.SerializePartialAsString());
}
