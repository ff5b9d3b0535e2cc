// Seed inputs of decoder_options_fuzzer.
#include <string>

#include "absl/strings/str_cat.h"
#include "nlp/parlux/decoder_options.pb.h"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(DecoderOptionsSeeds) {
  parlux::DecoderOptions options;
  options.set_src_lang(1);
  options.set_trg_lang(2);
  auto* text_mode = options.add_mode_options();
  text_mode->set_mode(parlux::TEXT);
  text_mode->add_lm_weight(0.5f);
  text_mode->add_lm_weight(0.25f);
  text_mode->set_preproc_todo("A/a:x=1");
  options.add_mode_options()->set_mode(parlux::CAMERA);
  const std::string message = options.SerializeAsString();
  // The count matches the bytes, so this input reaches the copying of languages and both mode
  // entries.
  Seed("nlp/parlux/decoder", "decoder_options_fuzzer", "modes",
       absl::StrCat(message.size(), ":", message));
  // The count promises five bytes more than follow, so the parser refuses this input at its size
  // check, before decoding the message.
  Seed("nlp/parlux/decoder", "decoder_options_fuzzer", "short",
       absl::StrCat(message.size() + 5, ":", message));
}
