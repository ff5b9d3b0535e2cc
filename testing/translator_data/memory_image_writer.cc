/*
 * Lays out a memory image as signature, length-prefixed header, length-prefixed index and aligned
 * blobs. WriteInMemoryModelImage collects the task spec and files as blobs, records their sizes in
 * the header and their positions in the index, and passes all three to WriteMemoryImage, which
 * writes them without checking that they agree.
 */
#include "testing/translator_data/memory_image_writer.h"

#include <cstdint>
#include <utility>

#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "nlp/pomar/components/common/mobile/data_store.pb.h"
#include "nlp/pomar/components/common/mobile/in_memory_model.h"
#include "nlp/pomar/components/common/mobile/memory_image_reader.h"

namespace tolva_testing {
namespace {

// The length goes first in four bytes, lowest byte first whatever the host order: 300 becomes 2C
// 01 00 00.
void AppendMemoryImageString(const std::string& bytes, std::string* image) {
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) image->push_back(static_cast<char>(size >> (8 * i)));
  image->append(bytes);
}

}  // namespace

std::string WriteMemoryImage(const nlp_pomar::mobile::MemoryImageHeader& header, const std::string& index_bytes,
                             const std::vector<std::string>& blobs) {
  std::string image(nlp_pomar::mobile::kMemoryImageSignature,
                    nlp_pomar::mobile::kMemoryImageSignatureSize);
  AppendMemoryImageString(header.SerializeAsString(), &image);
  AppendMemoryImageString(index_bytes, &image);
  const int alignment = header.blob_alignment();
  for (const std::string& blob : blobs) {
    // Zero or a negative alignment skips the padding, which also avoids a remainder by zero.
    // Positions count from the start of the image: at 45 bytes with alignment 8, three zeros are
    // added.
    if (alignment >= 1) {
      while (image.size() % alignment != 0) image.push_back('\0');
    }
    image.append(blob);
  }
  return image;
}

std::string WriteInMemoryModelImage(const nlp_pomar::mobile::TaskSpec& spec,
                                    const std::vector<std::pair<std::string, std::string>>& files,
                                    int blob_alignment) {
  nlp_pomar::mobile::MemoryImageHeader header;
  header.set_blob_alignment(blob_alignment);
  nlp_pomar::mobile::memory_image::DataStoreProto store;
  std::vector<std::string> blobs;
  auto add = [&](const std::string& key, std::string bytes) {
    (*store.mutable_entry())[key].set_blob_index(static_cast<int>(blobs.size()));
    header.add_blob_info()->set_num_bytes(bytes.size());
    blobs.push_back(std::move(bytes));
  };
  add(nlp_pomar::mobile::InMemoryModelData::kTaskSpecDataStoreEntryName, spec.SerializeAsString());
  for (const auto& [key, bytes] : files) add(key, bytes);
  // Entries in key order, so that one model always gives the same image.
  std::string index;
  {
    // The inner scope destroys the coded stream before index is used, which flushes its buffered
    // bytes and trims the string.
    google::protobuf::io::StringOutputStream stream(&index);
    google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    store.SerializeToCodedStream(&coded);
  }
  return WriteMemoryImage(header, index, blobs);
}

}  // namespace tolva_testing
