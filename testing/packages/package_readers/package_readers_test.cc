// Every reader that takes file names from package data, through the one
// package-directory rule (file/package_dir.h): a name that leaves the
// package (a ".." component, an absolute path, a storage scheme, a symbolic
// link out of it) is refused, although the file it reaches outside would
// load; an honest name with dots in it ("a..b.bin") loads.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "file/unique_fd.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/engine.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "i18n/input/schemas/transliteration.pb.h"
#include "i18n/input/transliteration/content_provider.h"
#include "nlp/quend/translit/api/fst_model_options.pb.h"
#include "nlp/quend/translit/api/uniform_model.h"
#include "nlp/word_piece/word_piece_model_testing.h"
#include "sdk/downloads/tlv_model_manifest.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/inference/pipeline_file_writer.h"
#include "testing/packages/tiny_translator_package.h"
#include "testing/translator_data/fst_writer.h"
#include "translating/offline/prepostprocessor/spm_processor.h"
#include "translating/offline/prepostprocessor/wpm_processor.h"
#include "translating/offline/translator/api/translator.h"
#include "translating/offline/translator/hybrid/model_files.h"
#include "translating/offline/translator/vnmtv2/tflite_driver_register.h"
#include "vantor/device/inference/scheduling/scheduler.h"
#include "vantor/device/inference/session/inference_session_encoder.h"
#include "vantor/device/inference/session/inference_session_encoder_util.h"

namespace {

namespace fs = std::filesystem;
namespace hmm = ::i18n_input::engine::hmm;

// Lets the readers that answer with a bool or a pointer be checked through ok(), like those that
// return a status.
absl::Status Loaded(bool loaded) {
  return loaded ? absl::OkStatus() : absl::UnknownError("not loaded");
}

// Creates missing parent directories and replaces a file already at `path`. Loaders that put the
// tried name into a scheme, options file or manifest need the replacement, since they write the
// same path again for each name.
void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A data scheme naming `name` as its one file.
std::string SchemeNaming(const std::string& name) {
  hmm::proto::DataScheme scheme;
  hmm::proto::DataInfo* entry = scheme.add_data_info();
  entry->set_data_id("data");
  entry->set_data_type(hmm::proto::STATIC_DICTIONARY_DATA);
  // The location is relative to a base directory that the scheme leaves out here. Each user
  // supplies the package as that base in its own way: as an argument, as a field of the scheme or
  // as the model directory.
  entry->set_location_type(hmm::proto::RELATIVE_PATH_LOCATION);
  entry->set_location(name);
  return scheme.SerializeAsString();
}

// Accepts any content and keeps none of it, so storing content cannot be what makes a
// SetHmmDecoderData call fail.
class KeepingContentProvider : public i18n_input::transliteration::ContentProviderInterface {
 public:
  absl::string_view GetContent(const std::string&) const override { return {}; }
  bool SetContent(const std::string&, std::string) override { return true; }
};

// One reader of names from package data.
struct Reader {
  // Traced with each failure, since the tried names are the same for all readers and would not
  // tell them apart.
  std::string label;
  // Writes the package's other files into the directory; returns the bytes
  // the named file must hold for the reader to load it.
  std::function<std::string(const std::string& package)> prepare;
  // Has the reader load the file `name` of the package.
  std::function<absl::Status(const std::string& package, const std::string& name)> load;
};

// Builds one entry per reader. The test calls `prepare` once on an empty package directory and
// then `load` once per tried name on that same directory, so a loader has to set up whatever
// depends on the name itself.
std::vector<Reader> Readers() {
  using namespace translating::offline;  // NOLINT: the readers of one layer
  // Content for the readers that load a file whatever bytes it holds. The lambdas copy the string
  // rather than refer to it, because they outlive this function.
  const std::string any_bytes = "model bytes";
  auto any = [any_bytes](const std::string&) { return any_bytes; };
  return {
      {"hybrid model files", any,
       [](const std::string& package, const std::string& name) {
         // The name is the only entry in the map, so the status of the call depends on this one
         // file.
         translator::hybrid::HybridModelParams params;
         (*params.mutable_model_files())["encode"] = name;
         return translator::hybrid::OpenModelFiles(package, params).status();
       }},
      {"SentencePiece model",
       [](const std::string& package) {
         // Writes a whole translator package just to get the bytes of a real SentencePiece model,
         // which the test then stores under the names it tries.
         tolva_testing::WriteTinyTranslatorPackage(package, {});
         return ReadFileBytes(package + "/spm.model");
       },
       [](const std::string& package, const std::string& name) {
         prepostprocessor::SentencePieceModelParams params;
         params.set_model_file(name);
         return prepostprocessor::SpmProcessor::Create(params, package).status();
       }},
      {"word-piece model",
       [](const std::string& package) {
         // The vocabulary keeps a plain name inside the package, so a refusal can only come from
         // the model file's name.
         Write(package + "/vocab", "<unk>\n<s>\n</s>\n");
         return HelloWordPieceModel().Serialized();
       },
       [](const std::string& package, const std::string& name) {
         vantor::device::ops::WpmProcessorParams params;
         params.set_model_file(name);
         params.set_vocab_file("vocab");
         return prepostprocessor::WpmProcessor().Load(params, package);
       }},
      {"translator",
       [](const std::string& package) {
         // Besides supplying the model bytes, this leaves the graph files in the package, which
         // the specs name and the translator needs in order to load.
         tolva_testing::WriteTinyTranslatorPackage(package, {});
         return ReadFileBytes(package + "/spm.model");
       },
       [](const std::string& package, const std::string& name) {
         // Written a second time, beside the package, only to obtain fresh specs. The translator
         // is still given `package`, so the names in the specs are looked up there and not in this
         // copy.
         tolva_testing::TinyTranslatorPackage tiny =
             tolva_testing::WriteTinyTranslatorPackage(package + "/../spec", {});
         auto* params = tiny.model_spec.mutable_hybrid_model_params();
         // Both sides get the tried name; if one kept "spm.model", it would load from the package
         // whatever became of the other.
         params->mutable_source_spm_params()->set_model_file(name);
         params->mutable_target_spm_params()->set_model_file(name);
         return translator::Translator::Create(tiny.model_spec, tiny.processor_spec, package, "",
                                               1)
             .status();
       }},
      {"pipeline file",
       [](const std::string&) {
         return tolva_testing::WritePipelineFile(tolva_testing::AddPipeline("add"));
       },
       [](const std::string& package, const std::string& name) {
         using namespace vantor::device::inference;  // NOLINT: one call's types
         // The driver is registered before the session encoders that run the pipeline are created.
         translator::vnmtv2::RegisterTfliteDriver(1);
         Scheduler scheduler;
         PipelineRef ref;
         // The same "p" is the key in `targets` below, which ties the created session to this
         // reference.
         ref.set_name("p");
         ref.set_path(name);
         const PipelineRef* refs[] = {&ref};
         std::unique_ptr<InferenceSessionEncoder> session;
         PipelineSessionTargets targets = {{"p", &session}};
         return CreatePipelineSessionEncoders(scheduler.device_manager(), package, refs, &targets);
       }},
      {"input-method data scheme", any,
       [](const std::string& package, const std::string& name) {
         // The scheme file itself lies beside the package at a path the caller picks. Only the
         // location inside it is package data, resolved against the `package` argument.
         Write(package + "/../scheme/data_scheme.jpg", SchemeNaming(name));
         hmm::HmmEngineFactory factory;
         return Loaded(hmm::EnrollDataSchemeFromFile(package + "/../scheme/data_scheme.jpg",
                                                     hmm::AUTO_SCHEME_FILE, package, &factory));
       }},
      {"input-method data manager", any,
       [](const std::string& package, const std::string& name) {
         // This entry point takes a serialized scheme and no directory, so the scheme is parsed
         // again, given the package as its base directory and serialized once more.
         hmm::proto::DataScheme scheme;
         scheme.ParseFromString(SchemeNaming(name));
         scheme.set_base_directory(package);
         hmm::DataManager manager;
         return Loaded(manager.EnrollDataScheme(scheme.SerializeAsString()));
       }},
      {"romanizer content provider",
       [any_bytes](const std::string& package) {
         // The options name this file as well, so it has to exist for the honest name to load.
         Write(package + "/setting_scheme.jpg", "settings");
         return any_bytes;
       },
       [](const std::string& package, const std::string& name) {
         // Written anew on every load, because the tried name travels inside the scheme and not in
         // the options.
         Write(package + "/data_scheme.jpg", SchemeNaming(name));
         i18n_input::transliteration::proto::HmmDecoderOptions options;
         options.set_model_dir(package);
         options.set_data_scheme_file_name("data_scheme.jpg");
         options.set_data_scheme_file_format("binary");
         options.set_setting_scheme_file_name("setting_scheme.jpg");
         return Loaded(KeepingContentProvider().SetHmmDecoderData(options));
       }},
      {"FST romanizer",
       [](const std::string&) { return tolva_testing::MappingFstBytes({{'a', 'b'}}); },
       [](const std::string& package, const std::string& name) {
         // The name reaches the builder only through the options file written into the package;
         // the builder itself is told just the directory.
         translit::api::FstTranslitModelOptions options;
         options.add_model_filenames(name);
         Write(package + "/fst_model_options.pb", options.SerializeAsString());
         return translit::api::ModelBuilder()
             .SetLanguage("hi")
             .SetMethodType(translit::api::METHOD_FST)
             .SetModelPath(package)
             .Build()
             .status();
       }},
      {"custom model manifest",
       [any_bytes](const std::string& package) {
         Write(package + "/labels.txt", "label");
         return any_bytes;
       },
       [](const std::string& package, const std::string& name) {
         // The name is put into the JSON without escaping, so a tried name must not contain a
         // quote or a backslash.
         Write(package + "/manifest.json",
               absl::StrCat(R"({"modelType": "IMAGE_LABELING", "modelFile": ")", name,
                            R"(", "labelsFile": "labels.txt"})"));
         // Failure shows as a null manifest, and the details in `error` are not looked at.
         platform::foundation::ErrorPtr error;
         return Loaded(TLVModelManifest::initWithModelType(TLVModelTypeImageLabeling, package,
                                                           "manifest.json", &error) != nullptr);
       }},
  };
}

// Gives each reader a fresh scratch directory holding "pkg" and, beside it, "outside" with the
// same loadable bytes, then tries one honest name and several that lead out.
TEST(PackageReadersTest, EveryReaderKeepsNamesInsideThePackage) {
  for (const Reader& reader : Readers()) {
    SCOPED_TRACE(reader.label);
    tolva_testing::ScratchDir dir;
    const std::string package = dir.Path("pkg");
    // The directory has to exist before `prepare`, as some loaders go through "pkg/..", which
    // resolves only if "pkg" is there.
    fs::create_directories(package);
    const std::string bytes = reader.prepare(package);
    // What each refused name would reach is a file the reader would load.
    const std::string target = dir.Path("outside/target.bin");
    Write(target, bytes);
    Write(package + "/a..b.bin", bytes);
    // A relative link target is resolved from the directory that holds the link, so from "pkg"
    // this leads to "outside/target.bin". One link stands for the file and the next for its
    // directory, which covers a link as the last component and as an earlier one.
    fs::create_symlink("../outside/target.bin", package + "/link.bin");
    fs::create_directory_symlink("../outside", package + "/out");
    // Kept open until all the names are tried, so the number in the "fd:" name refers to the
    // target file throughout.
    const file::UniqueFd target_fd(open(target.c_str(), O_RDONLY | O_CLOEXEC));
    // With an invalid descriptor the "fd:" name would be refused for the wrong reason and the case
    // would prove nothing.
    ASSERT_TRUE(target_fd.valid());

    struct Case {
      std::string name;
      bool loads;
    };
    // The honest name holds the same bytes as the outside file. That it loads shows that the bytes
    // are good, so the refusals below it come from the name. It also shows that ".." inside a
    // component is not taken for a parent directory.
    const Case cases[] = {
        {"a..b.bin", true},
        {"../outside/target.bin", false},
        {target, false},
        {absl::StrCat("fd:", target_fd.get()), false},
        {"link.bin", false},
        {"out/target.bin", false},
    };
    for (const Case& c : cases) {
      const absl::Status status = reader.load(package, c.name);
      // A mismatch is reported without stopping, so the remaining names and readers are still
      // tried.
      EXPECT_EQ(status.ok(), c.loads) << c.name << ": " << status;
    }
  }
}

}  // namespace
