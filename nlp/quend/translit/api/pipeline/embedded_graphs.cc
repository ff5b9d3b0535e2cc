// Mounts the embedded execution graphs under
// "/memfile/nlp/quend/translit/api/pipeline/config" at process
// initialisation, once the in-memory file system exists.
#include "base/init/ostrand_initializer.h"
#include "file/memfile/memfile.h"
#include "nlp/quend/translit/api/pipeline/nlp_quend_translit_api_pipeline_graphs_embed.h"

REGISTER_MODULE_INITIALIZER(builtin_file__translit_pipeline_graphs, {
  file::memfile::RegisterBuiltInFile("/", translit_pipeline_graphs_create());
});
REGISTER_MODULE_INITIALIZER_SEQUENCE(mem, builtin_file__translit_pipeline_graphs);
