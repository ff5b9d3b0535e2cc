// Seed inputs of file_schemas_fuzzer: options with every kind of operation
// sub-message, a set-stat request, a stat record with its nested messages,
// a file-system stat, a traffic class, file properties, an encryption
// request and a recursive-deletion marker.
#include <string>

#include "file/base/fuzz/file_schemas.h"
#include "testing/fuzz/seed_support.h"

namespace {

// The input starts with a byte that selects the message type by its place in Prototypes(), so
// reordering that list changes what stored seeds mean.
void FileSchemaSeed(const std::string& name, const google::protobuf::Message& message) {
  tolva_fuzz::Seed("file/base", "file_schemas_fuzzer", name, file_schemas_fuzz::Input(message));
}

}  // namespace

// Each of the eight types in Prototypes() gets one seed; a type added there needs its own here to
// start from a well-formed message.
TOLVA_FUZZ_SEEDS(FileSchemaSeeds) {
  file::Options options;
  // Calling a mutable_ accessor on a sub-message marks it present, even when the field set inside
  // holds its default, so the nested message still reaches the wire form.
  options.mutable_rename_options()->set_overwrite(true);
  options.mutable_rename_options()->mutable_destination_user_token()->add_bytes_1("r");
  options.mutable_create_dir()->set_recursive(true);
  // The mode is octal, 420 in decimal: read and write for the owner, read for group and others.
  options.mutable_open_file()->mutable_stat()->set_mode(0644);
  options.mutable_open_file()->set_integrity(tech::file::INTEGRITY_GUARANTEED);
  options.mutable_open_file()->mutable_encryption_key()->set_bytes_3("k");
  options.mutable_read()->set_allow_partial_read(true);
  options.mutable_write()->set_data_crc(0xFFFFFFFF);
  options.mutable_user_token()->set_string_2("u");
  options.mutable_match()->set_match_dot_files(true);
  options.mutable_stat()->set_mask(tech::file::STAT_OWNER | tech::file::STAT_MODE);
  options.mutable_delete_()->set_recursive(true);
  options.set_traffic_class(net_base::qos::LLQ3);
  options.set_priority(50);
  options.mutable_copy()->mutable_source_open_file()->set_bool_9(false);
  options.mutable_flush()->set_flush_type(tech::file::FlushOptions::FROM_MACHINE);
  options.mutable_snapshot()->set_int32_3(0);
  options.mutable_close()->set_mutability(tech::file::CloseOptions::IMMUTABLE);
  options.mutable_resources()->mutable_network()->set_traffic_class(net_base::qos::NC1);
  options.mutable_resources()->mutable_disk_time()->set_priority(
      tech::file::DiskTimeBucket::LOW_LATENCY);
  options.mutable_set_stat()->mutable_verification()->set_string_3("v");
  options.mutable_rpc_authority()->mutable_legacy()->set_string_1("l");
  options.mutable_security()->add_allowed_factory_prefixes("/memfile");
  options.mutable_security()->set_reject_parent_traversal(true);
  FileSchemaSeed("options", options);

  file::SetStatOptions set_stat;
  set_stat.set_owner("o");
  // This is the largest signed 32-bit value, a boundary for decoding, set beside a negative ttl.
  set_stat.set_attributes(2147483647);
  set_stat.set_ttl_secs(-1);
  set_stat.mutable_blob_v2_object()->set_state(tech::file::BlobV2ObjectStat::CURRENT);
  // Only the type URL is filled in, so the entry names a type but carries no payload.
  set_stat.add_extended_attributes()->set_type_url("type.googleapis.com/x");
  FileSchemaSeed("set_stat", set_stat);

  // The fuzzer parses whatever follows the selecting byte as a StatProto, whichever type was
  // selected, and converts it to FileStat and back twice. This seed is written as that type, so
  // the conversions start from fields meant for them.
  tech::file::StatProto stat;
  stat.set_version("0");
  stat.set_length(3);
  stat.set_file_type(tech::file::DIRECTORY);
  stat.mutable_encryption_properties()->set_encryption_mode(tech::file::AES_GCM);
  stat.mutable_blob_v2_bucket()->mutable_custom_placement_config()->add_string_1("p");
  stat.mutable_space_usage()->add_partitions()->set_partition("a");
  FileSchemaSeed("stat", stat);

  tech::file::FSStat fs;
  // One message has only its high half set and the other only a low half of 0, so each half is
  // seen without its partner.
  fs.mutable_used_bytes()->set_high64(1);
  fs.mutable_free_bytes()->set_low64(0);
  FileSchemaSeed("fs_stat", fs);

  net_base::qos::TrafficClassValue value;
  value.set_traffic_class_1(net_base::qos::AF4);
  FileSchemaSeed("traffic_class", value);

  file::FileProperties properties;
  properties.set_ttl_secs(60);
  properties.set_mtime_nsecs(-1);
  properties.mutable_blob_v2_object()->set_int64_1(3);
  properties.add_extended_results()->set_type_url("type.googleapis.com/x");
  FileSchemaSeed("file_properties", properties);

  file::EncryptionOptions encryption;
  encryption.add_string_3("k");
  encryption.set_encryption_access(file::EncryptionOptions::RAW_CIPHERTEXT_ACCESS);
  encryption.set_bool_10(false);
  FileSchemaSeed("encryption_options", encryption);

  // This type is last in Prototypes(), so its seed covers the end of the selection order.
  file::DeleteRecursed deleted;
  deleted.set_undeleted_files(2);
  FileSchemaSeed("delete_recursed", deleted);
}
