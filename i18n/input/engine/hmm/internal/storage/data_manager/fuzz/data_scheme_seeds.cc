// Seed inputs of data_scheme_fuzzer: a scheme with every kind of location
// (relative ones inside and outside the base directory, linked-in symbols,
// unsupported types), its version refused, cut short; a model behind a name
// header; the generic creator by type name and by name header.
#include <cstdint>
#include <string>

#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(DataSchemeSeeds) {
  namespace proto = ::i18n_input::engine::hmm::proto;
  // The mode is the first byte of the input, which the fuzzer takes modulo 3 to choose between
  // scheme, name header and generic creator.
  auto seed = [](const std::string& name, char mode, const std::string& bytes) {
    tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "data_scheme_fuzzer", name,
                     std::string(1, mode) + bytes);
  };
  proto::DataScheme scheme;
  scheme.set_base_directory("/models/hi-en");
  scheme.set_format_version(2);
  auto add = [&scheme](const std::string& id, proto::DataLocationType type,
                       const std::string& location) {
    proto::DataInfo* entry = scheme.add_data_info();
    entry->set_data_id(id);
    entry->set_data_type(proto::SPECIFIED_TYPE_NAME);
    entry->set_type_name("DataSchemeFuzzModel");
    entry->set_location_type(type);
    entry->set_location(location);
  };
  add("absolute", proto::ABSOLUTE_PATH_LOCATION, "/models/lm.bin");
  add("relative", proto::RELATIVE_PATH_LOCATION, "lm/model.bin");
  // Joined to the base directory this is /models/hi-en/lm/../../etc/passwd, which comes out as
  // /models/etc/passwd, outside /models/hi-en.
  add("escaping", proto::RELATIVE_PATH_LOCATION, "lm/../../etc/passwd");
  add("rooted", proto::RELATIVE_PATH_LOCATION, "/etc/passwd");
  add("symbol", proto::SYMBOL_NAME_LOCATION, "data_scheme_blob");
  add("memory", proto::MEMORY_FILE_LOCATION, "m");
  // The fuzzer enrols its own entry under this id first, so this one collides with it.
  add("before", proto::ABSOLUTE_PATH_LOCATION, "/replaced");
  // Entries are addressed by the order of the add calls: 0 is "absolute" and 1 is "relative".
  scheme.mutable_data_info(0)->mutable_load_option()->set_default_token_category(2);
  scheme.mutable_data_info(1)->set_creator_type_name("GenericDataModelCreator");
  const std::string bytes = tolva_fuzz::DeterministicBytes(scheme);
  seed("scheme", 0, bytes);
  seed("scheme_cut", 0, bytes.substr(0, bytes.size() / 2));
  scheme.set_format_version(3);
  seed("scheme_version_3", 0, tolva_fuzz::DeterministicBytes(scheme));
  // The fuzzer treats a scheme without a version as readable, just like version 2.
  scheme.clear_format_version();
  scheme.set_bundle_library_file("libbundle.so");
  seed("scheme_bundle_library", 0, tolva_fuzz::DeterministicBytes(scheme));

  const std::string name = "DataSchemeFuzzModel";
  const uint32_t length = static_cast<uint32_t>(name.size());
  std::string header(reinterpret_cast<const char*>(&length), 4);
  header += name;
  header.append(1, '\0');  // 4 + 19 bytes padded to 24
  // The body is a length byte of 3 and three bytes, so the model reads 4 and consumed is 24 + 4 =
  // 28; "tail" stays unread.
  seed("name_header", 1, header + std::string("\x03xyz", 4) + "tail");
  // The length byte asks for 9 bytes but 3 follow, so the load fails: 4 is less than 1 + 9.
  seed("name_header_short_body", 1, header + std::string("\x09xyz", 4));
  seed("create_by_type_name", 2,
       std::string(1, proto::SPECIFIED_TYPE_NAME) + tolva_fuzz::EncodeField(name) +
           std::string("\x02zz", 3));
  // The type-name field is not consulted for this data type; the class comes from the header, and
  // the model then reads 2 bytes.
  seed("create_by_name_header", 2,
       std::string(1, proto::TOKEN_DICTIONARY_DATA) + tolva_fuzz::EncodeField("") + header +
           std::string("\x01q", 2));
}
