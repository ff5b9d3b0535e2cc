#include "translating/native_app/dictionary/dictionary.h"

#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "nlp/parlux/language_helpers.h"
#include "schemas/dict_spec_util.h"
#include "translating/native_app/dictionary/dictionary_util.h"

namespace translating::native_app::mergeddict {

using ::translating::offline::service::DictSpec;
using ::translating::offline::service::RESULT_ERROR_NOT_READY;
using ::translating::offline::service::TranslateRequest;
using ::translating::offline::service::TranslateResponse;

namespace {

TranslateResponse NotReadyResponse() {
  TranslateResponse response;
  response.set_result(RESULT_ERROR_NOT_READY);
  return response;
}

}  // namespace

MergedDictionary::MergedDictionary(const DictSpec& spec) : dict_spec_(spec) {
  source_lang_ =
      DictionaryUtil::DictSpecLangToMergedDictLang(spec.source_language());
  target_lang_ =
      DictionaryUtil::DictSpecLangToMergedDictLang(spec.target_language());
  lang1_ = GetLang1(source_lang_, target_lang_);
  lang2_ = GetLang2(source_lang_, target_lang_);

  std::string dir = spec.dictionary_dir();
  const google::protobuf::Map<std::string, std::string>* file_map = nullptr;
  if (dir.empty() && spec.has_packages() &&
      spec.packages().has_merged_dict_package()) {
    const DictSpec::PackageInfo& package =
        spec.packages().merged_dict_package();
    if (package.has_package_dir()) dir = package.package_dir();
    if (dir.empty() && package.has_mobstore_file_uri_map()) {
      file_map = &package.mobstore_file_uri_map().file_name_to_uri();
    }
  }
  const bool optional =
      spec.has_packages() && spec.packages().has_offline_dictionary_package();

  const std::string dlc1 = parlux::GetDLCNameForParluxLang(lang1_);
  const std::string dlc2 = parlux::GetDLCNameForParluxLang(lang2_);
  const std::string from_suffix =
      absl::StrCat(kMergedDictFrom, parlux::GetDLCNameForParluxLang(source_lang_),
                   kDictFileExtension);
  const std::string suffixes[] = {kMergedDictBoth, from_suffix, "",
                                  kMergedDictUpdate};
  for (int type = PACKAGE_FILE_BOTH; type <= PACKAGE_FILE_UPDATE; ++type) {
    std::string path;
    std::string checksum;
    if (type != PACKAGE_FILE_RESERVED) {
      const std::string base = GetPackageFileBaseName(
          kMergedDictPrefix, dlc1, dlc2, spec.variant(), suffixes[type]);
      if (!dir.empty()) {
        path = GetPackageFileName(dir, base);
      } else if (file_map != nullptr) {
        auto it = file_map->find(base);
        if (it != file_map->end()) path = it->second;
      }
      auto it = spec.package_file_checksums().find(base);
      if (it != spec.package_file_checksums().end()) checksum = it->second;
    }
    package_files_.push_back(std::make_unique<PackageFile>(
        static_cast<PackageFileType>(type), std::move(path), optional,
        std::move(checksum)));
  }
}

DictErr MergedDictionary::Load() {
  if (fully_loaded_) {
    LOG(WARNING) << "Loading dictionary when it is already fully loaded.";
  }
  return LoadExistingFiles();
}

DictErr MergedDictionary::LoadExistingFiles() {
  // Every load starts the hand-over to the cross-check afresh.
  memory_areas_.clear();

  std::vector<size_t> ids;
  for (size_t i = 0; i < package_files_.size(); ++i) {
    PackageFile& file = *package_files_[i];
    if (!file.IsEmpty()) {
      ids.push_back(i);
      continue;
    }
    if (file.path().empty()) continue;
    if (file.FileExists()) {
      const DictErr code = file.Load();
      if (code != DICT_ERR_OK) {
        LOG(ERROR) << "Failed to load: " << file.path();
        LOG(ERROR) << "Dictionary build date: " << GetBuildDateCarefully();
        return code;
      }
      ids.push_back(i);
      continue;
    }
    if (!file.IsOptional()) {
      LOG(ERROR) << "Failed to load a new file: " << file.path();
      LOG(ERROR) << "Dictionary build date: " << GetBuildDateCarefully();
      return DICT_ERR_FILE_NOT_FOUND;
    }
    ids.push_back(i);
  }

  const DictErr code = InitAndCrosscheckLoadedDictForPkgFileIds(std::move(ids));
  if (code != DICT_ERR_OK) {
    LOG(ERROR) << "Error when initializing a dictionary: " << code;
    return code;
  }
  LOG(INFO) << "Dictionary build date: " << GetBuildDateCarefully();
  fully_loaded_ = true;
  return DICT_ERR_OK;
}

DictErr MergedDictionary::InitAndCrosscheckLoadedDictForPkgFileIds(
    std::vector<size_t> ids) {
  for (size_t id : ids) {
    const PackageFile& file = *package_files_[id];
    if (file.IsEmpty()) continue;
    memory_areas_.push_back(
        {file.data().data(), static_cast<uint32_t>(file.data().size())});
  }
  // The cross-check builds the engines of the pair; without them a loaded
  // set can never be accepted.
  LOG(ERROR) << "No translation engine in this build; cannot set up "
             << source_lang_ << " -> " << target_lang_ << ".";
  fully_loaded_ = false;
  LOG(ERROR) << "Failed to cross-check loaded dict.";
  return DICT_ERR_BAD_FILE;
}

bool MergedDictionary::IsFullyLoaded(const std::string& from,
                                     const std::string& to) const {
  if (!fully_loaded_) {
    LOG(INFO) << from << " -> " << to << " is not fully loaded.";
    return false;
  }
  const std::string wanted_source =
      from.empty() ? source_lang_
                   : DictionaryUtil::DictSpecLangToMergedDictLang(
                         parlux::GetParluxLangFromServerLang(from));
  const std::string wanted_target =
      to.empty() ? target_lang_
                 : DictionaryUtil::DictSpecLangToMergedDictLang(
                       parlux::GetParluxLangFromServerLang(to));
  const std::string wanted1 = GetLang1(wanted_source, wanted_target);
  const std::string wanted2 = GetLang2(wanted_source, wanted_target);
  LOG(INFO) << "IsFullyLoaded " << from << " -> " << to << " is called.";
  LOG(INFO) << lang1_ << " -> " << lang2_ << " is loaded.";
  LOG(INFO) << wanted1 << " -> " << wanted2 << " is wanted.";
  return wanted1 == lang1_ && wanted2 == lang2_;
}

DictErr MergedDictionary::Unload() {
  fully_loaded_ = false;
  // The areas point into the bytes released below.
  memory_areas_.clear();
  DictErr result = DICT_ERR_OK;
  for (auto& file : package_files_) {
    const DictErr code = file->Unload();
    if (result == DICT_ERR_OK) result = code;
  }
  return result;
}

uint32_t MergedDictionary::GetBuildDateCarefully() const {
  const std::vector<uint8_t>& data =
      package_files_[PACKAGE_FILE_BOTH]->data();
  return DictionaryUtil::ReadBuildDateFromFileHeader(data.data(), data.size());
}

PackageFile* MergedDictionary::GetPackageFile(PackageFileType type) const {
  DCHECK(type >= PACKAGE_FILE_BOTH && type <= PACKAGE_FILE_UPDATE);
  return package_files_[type].get();
}

TranslateResponse MergedDictionary::DoTranslate(
    const TranslateRequest& request) const {
  if (!fully_loaded_) {
    LOG(ERROR) << "Got a translate request without fully loaded dictionary.";
    return NotReadyResponse();
  }
  // A load completes only once the engines exist, so this is not reached.
  LOG(ERROR) << "No translation engine in this build.";
  return NotReadyResponse();
}

DictionaryManager::DictionaryManager() = default;
DictionaryManager::~DictionaryManager() = default;

DictErr DictionaryManager::LoadDictionary(const DictSpec& spec) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const DictErr code = LoadDictionaryUnsafe(spec, 0);
  bridged_ = false;
  fully_loaded_ = code == DICT_ERR_OK;
  return code;
}

DictErr DictionaryManager::LoadDictionaryBridged(const DictSpec& to_english,
                                                 const DictSpec& from_english) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  DictErr code = LoadDictionaryUnsafe(to_english, 0);
  if (code == DICT_ERR_OK) code = LoadDictionaryUnsafe(from_english, 1);
  if (code == DICT_ERR_OK) {
    bridged_ = true;
    fully_loaded_ = true;
  } else {
    // The failed slot is empty now; translating with it must not happen.
    fully_loaded_ = false;
  }
  return code;
}

DictErr DictionaryManager::LoadDictionaryUnsafe(const DictSpec& spec,
                                                int slot) {
  CHECK(slot == 0 || slot == 1) << "slot " << slot;
  std::shared_ptr<MergedDictionary>& held = merged_dicts_[slot];
  if (held != nullptr &&
      translating::offline::service::DictSpecEquivalent(held->dict_spec(),
                                                        spec)) {
    return DICT_ERR_OK;
  }
  // The old dictionary goes before the new one is built, so two of one slot
  // never coexist.
  held.reset();
  held = std::make_shared<MergedDictionary>(spec);
  const DictErr code = held->Load();
  if (code != DICT_ERR_OK) held.reset();
  return code;
}

bool DictionaryManager::FullyLoaded() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return fully_loaded_;
}

bool DictionaryManager::FullyLoaded(const std::string& from,
                                    const std::string& to) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!fully_loaded_) return false;
  if (!bridged_) return merged_dicts_[0]->IsFullyLoaded(from, to);
  return merged_dicts_[0]->IsFullyLoaded(from, "") &&
         merged_dicts_[1]->IsFullyLoaded("", to);
}

int DictionaryManager::UnloadDictionary() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  merged_dicts_[0].reset();
  if (bridged_) merged_dicts_[1].reset();
  fully_loaded_ = false;
  return 0;
}

int DictionaryManager::UnloadDictionaryUnsafe(int slot) {
  CHECK(slot == 0 || slot == 1) << "slot " << slot;
  merged_dicts_[slot].reset();
  return 0;
}

TranslateResponse DictionaryManager::DoTranslate(
    const TranslateRequest& request) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!fully_loaded_) return NotReadyResponse();
  if (!bridged_) return merged_dicts_[0]->DoTranslate(request);

  TranslateRequest first_request = request;
  first_request.set_produce_lexicon(false);
  const TranslateResponse first = merged_dicts_[0]->DoTranslate(first_request);

  TranslateRequest second_request = request;
  second_request.set_produce_lexicon(false);
  second_request.set_text(first.translation());
  TranslateResponse result = merged_dicts_[1]->DoTranslate(second_request);
  // The source transliteration belongs to the user's text, not to the
  // English in between.
  if (request.produce_transliteration()) {
    result.set_source_transliteration(first.source_transliteration());
  }
  return result;
}

}  // namespace translating::native_app::mergeddict
