// Seed inputs of phrase_tablet_fuzzer: serialized phrase tablets, sound and
// with faults the reader must refuse.
#include <string>

#include "nlp/kestrin/mt/phrase_tablet.pb.h"
#include "testing/fuzz/seed_support.h"

// Writes an empty tablet, a full one, the full one with a damaged configuration, and a small one
// whose reordering position is out of range.
TOLVA_FUZZ_SEEDS(PhraseTabletSeeds) {
  auto seed = [](const std::string& name, const kestrin_mt::PhraseTabletPB& pb) {
    tolva_fuzz::Seed("nlp/kestrin/mt", "phrase_tablet_fuzzer", name,
                     pb.SerializePartialAsString());
  };
  kestrin_mt::PhraseTabletPB pb;
  seed("empty", pb);
  pb.set_config("mttrain_srclang=en,mttrain_trglang=fr");
  pb.set_sentence("a b");
  // The first token's text contains a space, so the number of tokens and the number of words can
  // differ.
  for (const char* word : {"a b", "c"}) {
    nlp::Token* token = pb.mutable_preproc()->add_token();
    token->set_raw(word);
    token->set_surface(word);
    nlp::TokenAnnotation* reordering = token->add_annotation();
    reordering->set_type(nlp::TokenAnnotation::REORDERING);
    // The labels swap the two tokens: "a b" gets position 1 and "c" gets position 0, which
    // together use each position once.
    reordering->add_label()->set_value(word[0] == 'c' ? 0 : 1);
    token->add_annotation()->set_type(nlp::TokenAnnotation::RIFT_GROUPS);
  }
  kestrin_mt::FF* ff = pb.add_ffs();
  ff->set_name("OFFLINE_PHRASE");
  ff->add_weights(1);
  // Both items have the same source and target words, so the reader meets a repeated source
  // phrase. They differ in dense value and score (0.5, then 1.5), sparse id (9, then 8) and filter
  // reason.
  for (int i = 0; i < 2; ++i) {
    kestrin_mt::PhraseTabletPB::Item* item = pb.add_item();
    item->mutable_src_phrase()->add_words("a");
    kestrin_mt::TrgPhrasePB* trg = item->add_trg_phrases();
    trg->add_words("x");
    trg->add_source_words("a");
    trg->mutable_ffs()->add_dense(0.5 + i);
    kestrin_base::HybridVectorPB_SparsePB* sparse = trg->mutable_ffs()->add_sparse();
    sparse->set_id(9 - i);
    sparse->set_value(0.25);
    trg->set_alignment_s2t(1);
    trg->set_alignment_t2s(1);
    trg->set_score(0.5 + i);
    trg->set_filter_reason(i == 0 ? kestrin_mt::TrgPhrasePB::NOT_FILTERED
                                  : kestrin_mt::TrgPhrasePB::REACTIVATED);
  }
  seed("tablet", pb);
  // Only the target language is dropped; the rest of the tablet stays as in the previous seed.
  pb.set_config("mttrain_srclang=en");
  seed("bad_config", pb);
  kestrin_mt::PhraseTabletPB out_of_range;
  // This configuration names both languages, which leaves the label below as the intended fault.
  out_of_range.set_config("mttrain_srclang=de,mttrain_trglang=en");
  nlp::Token* token = out_of_range.mutable_preproc()->add_token();
  token->set_raw("a");
  token->set_surface("a");
  nlp::TokenAnnotation* reordering = token->add_annotation();
  reordering->set_type(nlp::TokenAnnotation::REORDERING);
  // With a single token 0 is the only position, so 5 lies outside.
  reordering->add_label()->set_value(5);
  seed("position_out_of_range", out_of_range);
}
