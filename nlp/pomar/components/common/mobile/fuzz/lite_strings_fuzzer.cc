// Numbers, flags and model-block handles in spec texts and task parameters.
// A handle read from text reaches only a block registered as live, and a
// number that reads is what the context's typed getters give.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "nlp/pomar/components/common/mobile/lite_strings.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/pomar/components/common/mobile/task_context.h"
#include "testing/fuzz/fuzz_support.h"

namespace mobile = nlp_pomar::mobile;

TOLVA_FUZZ_TARGET(lite_strings_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string text(reinterpret_cast<const char*>(data), size);
  static const char kBlock[] = "model bytes";
  // The block is made once and never deleted, so its handle stays live across runs. Its size is
  // 12: the 11 characters and the closing zero byte.
  static const mobile::LiveModelBlock* block = new mobile::LiveModelBlock(kBlock, sizeof(kBlock));

  int value = 0;
  const bool is_int = mobile::LiteAtoi(text, &value);
  float real = 0;
  const bool is_float = mobile::LiteAtof(text, &real);
  (void)mobile::OnlyWhitespaces(text);
  for (char delimiter : {',', ';', ' '}) {
    for (const auto& piece : mobile::LiteStrSplit(text, delimiter)) {
      // The end may equal the end of the text, so an empty piece after a trailing delimiter
      // passes.
      FUZZ_CHECK(piece.data() >= text.data() &&
                 piece.data() + piece.size() <= text.data() + text.size());
    }
  }

  mobile::TaskContext context;
  context.SetParameter("p", text);
  // The default is chosen to differ from the number read, so a getter that falls back to it fails
  // the check: for 0 the default is 1, for 7 it is 0.
  if (is_int) FUZZ_CHECK(context.Get("p", value == 0 ? 1 : 0) == value);
  // A NaN is unequal to itself, so it skips a comparison that it could not pass.
  if (is_float && real == real) FUZZ_CHECK(context.Get("p", real + 1.0f) == real);
  (void)context.Get("p", false);

  void* handle = nullptr;
  if (mobile::SimpleAtop(text, &handle)) {
    absl::string_view bytes;
    if (mobile::FindLiveModelBlock(handle, &bytes)) {
      FUZZ_CHECK(handle == block->handle()) << "a handle that no block has";
      FUZZ_CHECK(bytes.data() == kBlock && bytes.size() == sizeof(kBlock));
    }
  }
  void* back = nullptr;
  // A printed handle must read back as the same pointer whatever the input was.
  FUZZ_CHECK(mobile::SimpleAtop(mobile::SimplePtoa(block->handle()), &back) &&
             back == block->handle());
  return 0;
}
