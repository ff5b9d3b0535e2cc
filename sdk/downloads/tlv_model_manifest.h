// The manifest of a custom model directory: a JSON object naming the model
// type and the model and labels files, relative to the directory.
//
//   {
//     "modelType": "IMAGE_LABELING",
//     "modelFile": "model.tflite",
//     "labelsFile": "labels.txt"
//   }
//
//   ErrorPtr error;
//   auto manifest = TLVModelManifest::initWithModelType(
//       TLVModelTypeImageLabeling, dir, "manifest.json", &error);  // read
//   manifest->modelPath();  // dir + "/model.tflite"
//
// Failures are logged (codes 17000-17011) and returned as errors.
#ifndef TOLVA_SDK_DOWNLOADS_TLV_MODEL_MANIFEST_H_
#define TOLVA_SDK_DOWNLOADS_TLV_MODEL_MANIFEST_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/object.h"

enum TLVModelType : int64_t {
  TLVModelTypeImageLabeling = 0,
};

class TLVModelManifest : public platform::foundation::Object {
 public:
  // Reads "<modelDirectoryPath>/<manifestFilename>". Null with an
  // invalid-argument error (3) when it cannot be read or parsed, or a member
  // is missing, or its type is not `modelType`'s. The files it names need
  // not exist.
  static std::shared_ptr<TLVModelManifest> initWithModelType(TLVModelType modelType,
                                                             std::string modelDirectoryPath,
                                                             const std::string& manifestFilename,
                                                             platform::foundation::ErrorPtr* error);

  // Describes files that exist: null with an invalid-argument error when the
  // directory, the model file or the labels file is missing.
  static std::shared_ptr<TLVModelManifest> initWithModelType(TLVModelType modelType,
                                                             std::string modelDirectoryPath,
                                                             std::string modelFilename,
                                                             std::string labelsFilename,
                                                             platform::foundation::ErrorPtr* error);

  // "IMAGE_LABELING" for every type.
  static std::string stringNameForModelType(TLVModelType modelType);

  // Writes the manifest, pretty-printed, atomically to
  // "<modelDirectoryPath>/<name>", replacing a file there.
  bool saveManifestToFileWithName(const std::string& name, platform::foundation::ErrorPtr* error);

  TLVModelType modelType() const { return model_type_; }
  const std::string& modelPath() const { return model_path_; }
  const std::string& labelsPath() const { return labels_path_; }
  const std::string& modelDirectoryPath() const { return model_directory_path_; }
  const std::string& modelFilename() const { return model_filename_; }
  const std::string& labelsFilename() const { return labels_filename_; }

 private:
  TLVModelType model_type_ = TLVModelTypeImageLabeling;
  std::string model_path_;
  std::string labels_path_;
  std::string model_directory_path_;
  std::string model_filename_;
  std::string labels_filename_;
};

#endif  // TOLVA_SDK_DOWNLOADS_TLV_MODEL_MANIFEST_H_
