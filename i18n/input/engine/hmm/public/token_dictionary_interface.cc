/*
 * Supplies one shared set of default iterator options, built on first use and never freed, so
 * references stay valid.
 */
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

const DictionaryIteratorOptions& DictionaryIteratorOptions::Defaults() {
  static const DictionaryIteratorOptions* const defaults = new DictionaryIteratorOptions();
  return *defaults;
}

}  // namespace i18n_input::engine::hmm
