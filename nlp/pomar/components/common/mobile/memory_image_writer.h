// Writers of memory images (the format of memory_image_reader.h): for
// building in-memory models and images to test their readers with.
//
//   std::string image = WriteInMemoryModelImage(spec, {{"tag-map", tags}});
//   ScopedInMemoryModel model("pos", image);
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_MEMORY_IMAGE_WRITER_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_MEMORY_IMAGE_WRITER_H_

#include <string>
#include <utility>
#include <vector>

#include "nlp/pomar/components/common/mobile/memory_image.pb.h"
#include "nlp/pomar/components/common/mobile/task_spec.pb.h"

namespace nlp_pomar {
namespace mobile {

// The signature, the header and the index bytes as given, then each blob
// after zero bytes up to the next multiple of the header's blob_alignment
// (none when it is below 1). The header's blob_info is written as it is.
std::string WriteMemoryImage(const MemoryImageHeader& header, const std::string& index_bytes,
                             const std::vector<std::string>& blobs);

// An image of a model: `spec` under "TASK-SPEC-#@" and each file's bytes
// under its key, one blob each, aligned to `blob_alignment`.
std::string WriteInMemoryModelImage(const TaskSpec& spec,
                                    const std::vector<std::pair<std::string, std::string>>& files,
                                    int blob_alignment = 8);

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_MEMORY_IMAGE_WRITER_H_
