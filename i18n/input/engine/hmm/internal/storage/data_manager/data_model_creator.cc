/*
 * Turns a DataInfo into a loaded model in two steps: settle which class the data needs, then
 * create that class and load it. Some data types name their class in a header at the start of the
 * bytes, so both steps happen together for them; the others go through a fixed type table or the
 * DataInfo's own type name. The bytes come from a callback, so a file is mapped only when a step
 * needs them. A path takes precedence over a file descriptor, and a descriptor over the chunk in
 * memory.
 */
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_model_creator.h"

#include <cstdint>
#include <functional>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/storage_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {
namespace {

using ChunkFactory = std::function<MemoryChunk()>;

// Data type -> registered model name. Several names have no class here;
// their data then yields no model.
const absl::flat_hash_map<int32_t, std::string>& TypeNames() {
  // Built once and never freed or changed, so pointers to its strings stay valid for the life of
  // the process. Several types may share a class, as 2 and 3 do, and a type that is not listed,
  // such as 34, resolves to no name.
  static const auto* const table = new absl::flat_hash_map<int32_t, std::string>{
      {1, "StaticDictionary"},
      {2, "DoubleTrieUserDictionary"},
      {3, "DoubleTrieUserDictionary"},
      {7, "TrigramModel"},
      {8, "FixtableNgramModel"},
      {9, "ComposedNGramModelReader"},
      {10, "rail"},
      {11, "LSAModel"},
      {12, "LDAModel"},
      {13, "TNGModel"},
      {14, "Context"},
      {15, "StaticDictionary"},
      {16, "LetterNgramModel"},
      {17, "PhoneticMappings"},
      {18, "DoubleLevelLanguageModel"},
      {19, "ConstFstNgramModel"},
      {20, "ConstFst32NgramModel"},
      {21, "VectorFstNgramModel"},
      {22, "SingleTrieStaticDictionary"},
      {23, "SingleTrieUserDictionary"},
      {24, "SingleTrieUserDictionary"},
      {25, "EncodedSingleTrieStaticDictionary"},
      {26, "ArrayBigramModel"},
      {27, "ClassNGramModel"},
      {28, "WordIDTable"},
      {29, "SimpleBigramModel"},
      {30, "Louds8NgramModel"},
      {31, "Louds16NgramModel"},
      {32, "CompactLoudsNgramModel"},
      {33, "TensorFlowLstmModel"},
      {36, "TensorFlowLstmLM"},
      {37, "TFPieLstmLM"},
      {38, "LoudsReverse8NgramModel"},
      {39, "LoudsReverse16NgramModel"},
      {40, "CompactLoudsReverseNgramModel"},
      {42, "TFLiteLstmLM"},
      {43, "CharIDTable"},
  };
  return *table;
}

// Either a model made from the data's own name header, or the class name to
// create by (empty when the type has none).
struct Resolved {
  // May be null even when the class was read from the data: the header or the load can fail.
  DataModelInterface* model = nullptr;
  std::string class_name;
};

// Calls chunk_factory only for the types whose class stands in a name header. For the rest it
// leaves the source untouched, so the caller can still choose between loading from bytes and
// loading from a file.
Resolved CreateModelFromChunkWithNameOrResolveType(int32_t data_type,
                                                   const std::string& type_name,
                                                   const ChunkFactory& chunk_factory,
                                                   const std::string& load_options) {
  Resolved resolved;
  switch (data_type) {
    case proto::TOKEN_DICTIONARY_DATA:
    case proto::TOKEN_EXPANDER_DICTIONARY_DATA:
    case proto::AUTOMATIC_DATA_TYPE:
    case proto::POLYPHONE_DICTIONARY_DATA:
      // The header names the class and the model's bytes follow it, so the model is made here and
      // class_name stays empty to tell the caller that nothing is left to create.
      resolved.model =
          storage_utils::CreateModelWithNameHeader(chunk_factory(), load_options, nullptr);
      return resolved;
    case proto::SPECIFIED_TYPE_NAME:
      resolved.class_name = type_name;
      return resolved;
    default:
      if (const std::string* name = GenericDataModelCreator::TypeName(data_type)) {
        resolved.class_name = *name;
      }
      return resolved;
  }
}

DataModelInterface* CreateModel(int32_t data_type, const std::string& type_name,
                                const ChunkFactory& chunk_factory,
                                const std::string& load_options) {
  Resolved resolved =
      CreateModelFromChunkWithNameOrResolveType(data_type, type_name, chunk_factory, load_options);
  // An empty class name means the outcome is already final: a model from a name header, or null.
  // Returning here also keeps the source from being opened for a type without a class.
  if (resolved.class_name.empty()) return resolved.model;
  return storage_utils::CreateModelFromMemoryChunkByName(chunk_factory(), resolved.class_name,
                                                         load_options, nullptr);
}

}  // namespace

GenericDataModelCreator::GenericDataModelCreator(Delegate* delegate)
    : DataModelCreatorInterface(delegate) {
  // Builds the table at construction, so later look-ups find it ready.
  TypeNames();
}

const std::string* GenericDataModelCreator::TypeName(int32_t data_type) {
  const auto& table = TypeNames();
  auto it = table.find(data_type);
  return it == table.end() ? nullptr : &it->second;
}

// Neither the data id nor the delegate plays a part in the choice. A null result covers an unknown
// type, an unsupported file type and a failed load alike.
DataModelInterface* GenericDataModelCreator::Create(const std::string&, const DataInfo* info) {
  if (info == nullptr) return nullptr;
  if (!info->data_path.empty()) {
    const std::string& path = info->data_path;
    if (info->file_type == DataInfo::MMAP_FILE) {
      DataModelInterface* model = CreateModel(
          info->data_type, info->type_name,
          [&path] { return engine::storage_utils::CreateMemoryChunkFromFileNameByMMap(path); },
          info->load_options);
      // A failed mapped load is not final: control falls through to the class's own file loader
      // below, the same route NON_MMAP_FILE takes directly.
      if (model != nullptr) return model;
    }
    if (info->file_type != DataInfo::MMAP_FILE && info->file_type != DataInfo::NON_MMAP_FILE) {
      return nullptr;
    }
    // Files are not read into memory here: that source holds nothing, so
    // only a class that loads from the file by itself gets a model.
    Resolved resolved = CreateModelFromChunkWithNameOrResolveType(
        info->data_type, info->type_name, [] { return MemoryChunk(); }, info->load_options);
    if (resolved.class_name.empty()) return resolved.model;
    return storage_utils::CreateModelFromFileByName(resolved.class_name, path,
                                                    info->load_options);
  }
  // A descriptor of -1 marks data held in memory; any other value is mapped from offset for length
  // bytes. The lambdas capture by reference, which holds because CreateModel calls them before it
  // returns.
  if (info->fd == -1) {
    const MemoryChunk& chunk = info->memory_chunk;
    return CreateModel(
        info->data_type, info->type_name, [&chunk] { return chunk; }, info->load_options);
  }
  const DataInfo& range = *info;
  return CreateModel(
      info->data_type, info->type_name,
      [&range] {
        return engine::storage_utils::CreateMemoryChunkFromFileFdByMMap(range.fd, range.offset,
                                                                        range.length);
      },
      info->load_options);
}

TOLVA_REGISTER_CLASS(DataModelCreatorInterfaceRegisterer, GenericDataModelCreator,
                     GenericDataModelCreator::kName);

}  // namespace i18n_input::engine::hmm
