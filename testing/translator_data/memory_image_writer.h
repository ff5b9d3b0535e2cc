// Writers of memory images (the format of
// nlp/pomar/components/common/mobile/memory_image_reader.h) for tests: whole
// in-memory models, and images with any header, index and blobs so that
// tests can damage each part.
//
//   std::string image = WriteInMemoryModelImage(spec, {{"tags", tag_map_text}});
//   nlp_pomar::mobile::ScopedInMemoryModel model("pos", image);
#ifndef TESTING_MEMORY_IMAGE_WRITER_H_
#define TESTING_MEMORY_IMAGE_WRITER_H_

#include <string>
#include <utility>
#include <vector>

#include "nlp/pomar/components/common/mobile/memory_image.pb.h"
#include "nlp/pomar/components/common/mobile/task_spec.pb.h"

namespace tolva_testing {

// The signature, the header and the index bytes as given, then each blob
// after zero bytes up to the next multiple of the header's blob_alignment
// (none when it is below 1). The header's blob_info is written as it is.
std::string WriteMemoryImage(const nlp_pomar::mobile::MemoryImageHeader& header,
                             const std::string& index_bytes,
                             const std::vector<std::string>& blobs);

// An image of a model: `spec` under "TASK-SPEC-#@" and each file's bytes
// under its key, one blob each, aligned to `blob_alignment`.
std::string WriteInMemoryModelImage(const nlp_pomar::mobile::TaskSpec& spec,
                                    const std::vector<std::pair<std::string, std::string>>& files,
                                    int blob_alignment = 8);

}  // namespace tolva_testing

#endif  // TESTING_MEMORY_IMAGE_WRITER_H_
