// The engine's stored data as the tools and tests that write or inspect it
// see it: token dictionaries and their expanders, static and user
// dictionaries, tries, Korean token data, language-model readers and the
// generation model, with the helpers their formats use (the score
// quantizer, the tagged counted pointer, the UTF-8 helpers).
//
// Code outside this folder includes this header, never internal/.
#ifndef I18N_INPUT_ENGINE_HMM_STORAGE_H_
#define I18N_INPUT_ENGINE_HMM_STORAGE_H_

#include "i18n/input/engine/hmm/internal/storage/base/quantizer.h"
#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/internal/storage/generation/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_data_utils.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_jamo_combiner.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_pronunciation_generator.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/direct_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/forward_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/korean_sm_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_coding_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_parts.h"
#include "i18n/input/engine/hmm/internal/storage/token_expanders/token_expander_interface.h"
#include "i18n/input/engine/hmm/internal/storage/tries/minimal_perfect_hash.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_builder.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/dictionary_builder_factory.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/payload_encoder.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"

#endif  // I18N_INPUT_ENGINE_HMM_STORAGE_H_
