// The package files of a language pair's merged dictionary. Input: one byte
// of switches, then the bytes of the "both", "from" and "update" files as
// fields (a file is absent when its switch is off). A package file holds
// exactly the bytes on disk once loaded and passes its check exactly when
// the expected SHA-256 is its own; loading a direction never succeeds in
// this build, and neither it nor asking whether the files name the
// direction crashes on what the files hold.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/escaping.h"
#include "absl/strings/string_view.h"
#include "schemas/offline_service.pb.h"
#include "security/util/sha256.h"
#include "testing/fuzz/fuzz_support.h"
#include "translating/native_app/dictionary/dictionary.h"
#include "translating/native_app/dictionary/package.h"

namespace {

namespace md = translating::native_app::mergeddict;

std::string Sha256Hex(absl::string_view bytes) {
  security::SHA256 hash;
  hash.Update(bytes.data(), static_cast<int>(bytes.size()));
  return absl::BytesToHexString(hash.Digest());
}

}  // namespace

TOLVA_FUZZ_TARGET(dictionary_package_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  const std::string files[] = {in.Field(), in.Field(), in.Field()};
  const char* names[] = {"merged_dict_de_en_25_both.bin", "merged_dict_de_en_25_from_de.bin",
                         "merged_dict_de_en_25_update.bin"};
  const std::string dir = tolva_fuzz::ScratchDir() + "/dict";
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  std::filesystem::create_directories(dir);

  translating::offline::service::DictSpec spec;
  spec.set_source_language("de");
  spec.set_target_language("en");
  spec.set_dictionary_dir(dir);
  if (switches & 0x08) spec.mutable_packages()->mutable_offline_dictionary_package();
  for (int i = 0; i < 3; ++i) {
    if (!(switches & (1 << i))) continue;
    tolva_fuzz::WriteFileOrDie(dir + "/" + names[i], files[i]);
    // Half the files carry their own checksum, some a wrong one.
    if (switches & (0x10 << i)) {
      (*spec.mutable_package_file_checksums())[names[i]] =
          (switches & 0x80) ? Sha256Hex(files[i] + "x") : Sha256Hex(files[i]);
    }
  }

  for (int i = 0; i < 3; ++i) {
    if (!(switches & (1 << i))) continue;
    const std::string checksum =
        (switches & (0x10 << i)) ? spec.package_file_checksums().at(names[i]) : "";
    md::PackageFile file(md::PACKAGE_FILE_BOTH, dir + "/" + names[i], false, checksum);
    FUZZ_CHECK(file.FileExists());
    const md::DictErr code = file.Load();
    const bool right = checksum.empty() || checksum == Sha256Hex(files[i]);
    FUZZ_CHECK(code == ((files[i].empty() || !right) ? md::DICT_ERR_BAD_FILE : md::DICT_ERR_OK))
        << "load answered " << code;
    // A refused file is left empty.
    FUZZ_CHECK(std::string(file.data().begin(), file.data().end()) ==
               (code == md::DICT_ERR_OK ? files[i] : ""));
    file.Unload();
    FUZZ_CHECK(file.IsEmpty());
  }

  // Whether the files name the direction: an answer, or an error that
  // counts as naming it.
  const absl::StatusOr<bool> named = md::MergedDictionary(spec).NamesDirection();
  FUZZ_CHECK(named.ok() || md::DeclaresDirection(spec)) << named.status();

  md::MergedDictionary direction(spec);
  const md::DictErr loaded = direction.Load();
  FUZZ_CHECK(loaded == md::DICT_ERR_BAD_FILE || loaded == md::DICT_ERR_FILE_NOT_FOUND) << loaded;
  direction.GetBuildDateCarefully();
  direction.DoTranslate({});
  direction.Unload();

  md::DictionaryManager manager;
  FUZZ_CHECK(manager.LoadDictionary(spec) != md::DICT_ERR_OK);
  translating::offline::service::DictSpec back = spec;
  back.set_source_language("en");
  back.set_target_language("de");
  manager.LoadDictionaryBridged(spec, back);
  manager.DoTranslate({});
  manager.UnloadDictionary();
  return 0;
}
