// Mounts the embedded transliteration configurations under
// "/memfile/nlp/quend/translit/api/config" at process initialisation, once
// the in-memory file system exists.
#include "base/init/ostrand_initializer.h"
#include "file/memfile/memfile.h"
#include "nlp/quend/translit/api/nlp_quend_translit_api_config_embed.h"

REGISTER_MODULE_INITIALIZER(builtin_file__memfiles_embed_internal, {
  file::memfile::RegisterBuiltInFile("/", memfiles_embed_internal_create());
});
REGISTER_MODULE_INITIALIZER_SEQUENCE(mem, builtin_file__memfiles_embed_internal);
