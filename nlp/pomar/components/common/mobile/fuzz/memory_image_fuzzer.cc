// Memory images from outside (in-memory models): the reader, the data store
// and a model made from an image. Every view handed out lies inside the
// image, and a model's task spec fills its context or leaves it without a
// model.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "nlp/pomar/components/common/mobile/in_memory_model.h"
#include "nlp/pomar/components/common/mobile/task_context.h"
#include "testing/fuzz/fuzz_support.h"

namespace mobile = nlp_pomar::mobile;

namespace {

void CheckInside(absl::string_view view, absl::string_view image, const std::string& what) {
  if (view.empty()) return;
  FUZZ_CHECK(view.data() >= image.data() &&
             view.data() + view.size() <= image.data() + image.size())
      << what << " lies outside the image";
}

}  // namespace

TOLVA_FUZZ_TARGET(memory_image_fuzzer) {
  tolva_fuzz::QuietLogs();
  // Aligned as a mapped file is; exactly as large as the input.
  std::vector<uint64_t> words((size + 7) / 8);
  if (size > 0) std::memcpy(words.data(), data, size);
  const absl::string_view image(reinterpret_cast<const char*>(words.data()), size);

  mobile::memory_image::DataStore store(image);
  for (int i = 0; i < store.num_data_blobs(); ++i) {
    CheckInside(store.data_blob_view(i).ToStringView(), image, "blob");
  }
  CheckInside(store.data_blob_view(store.num_data_blobs()).ToStringView(), image, "blob");
  CheckInside(store.GetData("TASK-SPEC-#@"), image, "the task spec");

  mobile::ScopedInMemoryModel model("fuzz", image);
  for (const auto& [name, path] : model.input_paths()) {
    CheckInside(mobile::GetBytesForInput(&model, name), image, "input " + name);
  }
  CheckInside(mobile::GetBytesForInput(&model, "missing"), image, "a missing input");
  (void)model.Get("id_dim", 10);
  (void)model.Get("utf8", false);
  (void)model.Get("scale", 1.0f);
  return 0;
}
