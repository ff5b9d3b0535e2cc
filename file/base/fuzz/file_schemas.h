// The message types that file_schemas_fuzzer reads, in the order of the
// input byte that selects one, for the target and its seed writer.
#ifndef FILE_BASE_FUZZ_FILE_SCHEMAS_H_
#define FILE_BASE_FUZZ_FILE_SCHEMAS_H_

#include <string>
#include <vector>

#include "file/base/options/file_options.pb.h"
#include "file/base/options/file_properties.pb.h"
#include "file/base/options/operation_options.pb.h"
#include "file/base/options/stat.pb.h"
#include "google/protobuf/message.h"
#include "net/base/traffic_class.pb.h"
#include "testing/fuzz/proto_schemas.h"

namespace file_schemas_fuzz {

inline const std::vector<const google::protobuf::Message*>& Prototypes() {
  static const auto* prototypes = new std::vector<const google::protobuf::Message*>{
      &file::Options::default_instance(),
      &file::SetStatOptions::default_instance(),
      &tech::file::StatProto::default_instance(),
      &tech::file::FSStat::default_instance(),
      &net_base::qos::TrafficClassValue::default_instance(),
      &file::FileProperties::default_instance(),
      &file::EncryptionOptions::default_instance(),
      &file::DeleteRecursed::default_instance(),
  };
  return *prototypes;
}

// The selecting byte followed by the message's wire form.
inline std::string Input(const google::protobuf::Message& message) {
  return tolva_fuzz::SchemaInput(Prototypes(), message);
}

}  // namespace file_schemas_fuzz

#endif  // FILE_BASE_FUZZ_FILE_SCHEMAS_H_
