// Transform: a stream wrapper named in a URI's fragment (compression or the
// like), and the fragment syntax that names transforms.
//
//   JoinTransformSpecs({"zip", "crypt(k)"});   // "transform=zip+crypt(k)"
//   ParseTransformNames(uri_with_that_fragment);   // {"zip", "crypt"}
//
// The first named transform is the outermost: a caller reads what the first
// makes of what the second makes of the file. Operations a transform does not
// override answer UNIMPLEMENTED.
#ifndef TOLVA_MOBSTORE_FILE_TRANSFORM_H_
#define TOLVA_MOBSTORE_FILE_TRANSFORM_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "mobstore/file/stream.h"
#include "search/common/ostrand_uri/uri.h"

namespace mobstore {

class Transform {
 public:
  using Uri = search_common::ostrand_uri::Uri;

  // Each takes `base`; what it does not keep is destroyed on return. On
  // success `*wrapped` receives the wrapping stream.
  virtual absl::Status WrapForWrite(const Uri& uri, std::unique_ptr<OutputStream> base,
                                    std::unique_ptr<OutputStream>* wrapped) const;
  virtual absl::Status WrapForAppend(const Uri& uri, std::unique_ptr<OutputStream> base,
                                     std::unique_ptr<OutputStream>* wrapped) const;
  virtual absl::Status WrapForRead(const Uri& uri, std::unique_ptr<InputStream> base,
                                   std::unique_ptr<InputStream>* wrapped) const;
  virtual absl::Status WrapForRandomRead(const Uri& uri, std::unique_ptr<RandomAccessFile> base,
                                         std::unique_ptr<RandomAccessFile>* wrapped) const;
  virtual ~Transform() = default;
};

// Names of the transforms in the URI's encoded fragment "transform=a+b(x)":
// each spec's leading run of letters, digits and "_". A fragment without the
// prefix names none; an empty spec is INVALID_ARGUMENT "Invalid fragment spec".
absl::StatusOr<std::vector<std::string>> ParseTransformNames(
    const search_common::ostrand_uri::Uri& uri);

// "" for no specs, else "transform=" and the specs joined with "+".
std::string JoinTransformSpecs(absl::Span<const std::string> specs);

}  // namespace mobstore

#endif  // TOLVA_MOBSTORE_FILE_TRANSFORM_H_
