/*
 * Routes file operations to the backend registered for the URI's scheme and wraps opened streams
 * in the transforms the URI names. The stream-opening methods of FileStorage share
 * OpenThroughTransforms, which looks up backend and transforms, opens the file and passes the
 * stream to ChainStreams. The stream openers further down take the same path from an OpenContext
 * that already carries both. Operations such as Stat or DeleteFile go straight to the backend and
 * ignore transforms. Backends and transforms must be registered before a URI that needs them is
 * used; a missing one gives UNIMPLEMENTED.
 */
#include "mobstore/file/file_storage.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/log/check.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "search/common/ostrand_uri/uri_builder.h"
#include "util/status/status_macros.h"

namespace mobstore {
namespace {

using search_common::ostrand_uri::Uri;
using search_common::ostrand_uri::UriBuilder;

// Pointer to one of Transform's Wrap methods, which lets a single ChainStreams serve all of them.
// Writing and appending share the type for OutputStream, so the compiler does not notice if the
// two are swapped.
template <typename Stream>
using WrapMethod = absl::Status (Transform::*)(const Uri&, std::unique_ptr<Stream>,
                                               std::unique_ptr<Stream>*) const;

// Wraps from the last transform to the first; every stream of the chain,
// outermost first.
template <typename Stream>
absl::StatusOr<std::vector<Stream*>> ChainStreams(absl::Span<const Transform* const> transforms,
                                                  const Uri& uri, WrapMethod<Stream> wrap,
                                                  std::unique_ptr<Stream> stream,
                                                  std::unique_ptr<Stream>* result) {
  // For transforms [a, b] and backend stream s, the loop builds b(s) and then a(b(s)). The chain
  // grows as s, b, a and is reversed to a, b, s, while *result owns a. With no transforms, *result
  // is s itself and the chain holds just that. The returned pointers own nothing: they last only
  // as long as *result and as each wrapper keeps the stream it was given.
  std::vector<Stream*> chain = {stream.get()};
  for (auto it = transforms.rbegin(); it != transforms.rend(); ++it) {
    std::unique_ptr<Stream> wrapped;
    // The wrapper takes over the stream, so after a failure there is nothing left to hand back,
    // and *result stays untouched.
    RETURN_IF_ERROR(((*it)->*wrap)(uri, std::move(stream), &wrapped));
    // A transform may report OK and still leave the pointer null; caught here, it cannot reach the
    // next transform or the caller.
    if (wrapped == nullptr) {
      return absl::InternalError(absl::StrCat("A transform of ", uri.ToString(),
                                              " returned no stream"));
    }
    stream = std::move(wrapped);
    chain.push_back(stream.get());
  }
  std::reverse(chain.begin(), chain.end());
  *result = std::move(stream);
  return chain;
}

// Both lookups come before open, so an unknown scheme or transform name fails without the backend
// touching the file. That matters most for writing. The chain's pointers are dropped here; just
// the outermost stream is returned, and errors from any step pass through unchanged.
template <typename Stream, typename OpenFn>
absl::StatusOr<std::unique_ptr<Stream>> OpenThroughTransforms(const FileStorage& storage,
                                                              const Uri& uri, OpenFn open,
                                                              WrapMethod<Stream> wrap) {
  ASSIGN_OR_RETURN(const Backend* backend, storage.GetBackendForFile(uri));
  ASSIGN_OR_RETURN(std::vector<const Transform*> transforms, storage.GetTransformsForFile(uri));
  ASSIGN_OR_RETURN(std::unique_ptr<Stream> stream, open(*backend));
  std::unique_ptr<Stream> outer;
  RETURN_IF_ERROR(ChainStreams<Stream>(transforms, uri, wrap, std::move(stream), &outer).status());
  return outer;
}

absl::Status NoBackend(absl::string_view scheme) {
  return absl::UnimplementedError(absl::StrCat("Backend scheme ", scheme, " not implemented"));
}

// The target of /proc/self/exe, read whole however long it is.
std::string ExecutableLinkTarget() {
  // readlink cuts off silently and adds no terminator, so a result that fills the buffer may be
  // incomplete and is read again at twice the size. A 1700-byte target fills 256, 512 and 1024
  // bytes and fits at 2048; one of exactly 256 bytes also takes a second round.
  std::string target(256, '\0');
  while (true) {
    const ssize_t n = readlink("/proc/self/exe", target.data(), target.size());
    // The link's own path is still usable, since the caller passes the result to realpath, which
    // follows links.
    if (n < 0) return "/proc/self/exe";
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(n);
      return target;
    }
    target.resize(2 * target.size());
  }
}

}  // namespace

std::unique_ptr<FileStorage> FileStorage::Create() {
  return std::unique_ptr<FileStorage>(new FileStorage());
}

absl::Status FileStorage::RegisterBackend(absl::string_view scheme,
                                          std::unique_ptr<Backend> backend) {
  return backends_.Register(scheme, std::move(backend));
}

absl::Status FileStorage::RegisterBackend(absl::string_view scheme,
                                          absl::FunctionRef<std::unique_ptr<Backend>()> factory) {
  return backends_.Register(scheme, factory);
}

absl::Status FileStorage::RegisterTransform(absl::string_view name,
                                            std::unique_ptr<Transform> transform) {
  return transforms_.Register(name, std::move(transform));
}

absl::Status FileStorage::RegisterTransform(
    absl::string_view name, absl::FunctionRef<std::unique_ptr<Transform>()> factory) {
  return transforms_.Register(name, factory);
}

absl::StatusOr<std::vector<std::string>> FileStorage::GetRegisteredBackendSchemes() const {
  return backends_.Names();
}

absl::StatusOr<std::vector<std::string>> FileStorage::GetRegisteredTransformNames() const {
  return transforms_.Names();
}

absl::StatusOr<const Backend*> FileStorage::GetBackendForFile(const Uri& uri) const {
  const Backend* backend = backends_.Get(uri.scheme());
  if (backend == nullptr) return NoBackend(uri.scheme());
  return backend;
}

// Keeps the order in which ParseTransformNames gives the names; ChainStreams relies on it, the
// first becoming the outermost wrapper. One unregistered name fails the whole lookup.
absl::StatusOr<std::vector<const Transform*>> FileStorage::GetTransformsForFile(
    const Uri& uri) const {
  ASSIGN_OR_RETURN(std::vector<std::string> names, ParseTransformNames(uri));
  std::vector<const Transform*> transforms;
  transforms.reserve(names.size());
  for (const std::string& name : names) {
    const Transform* transform = transforms_.Get(name);
    if (transform == nullptr) {
      return absl::UnimplementedError(absl::StrCat("Transform ", name, " not implemented"));
    }
    transforms.push_back(transform);
  }
  return transforms;
}

absl::StatusOr<std::unique_ptr<InputStream>> FileStorage::OpenForRead(const Uri& uri) const {
  // The lambda picks the backend's open method and the member pointer the matching wrapper; the
  // two must stay paired. Capturing uri by reference is fine because the lambda runs before this
  // call returns.
  return OpenThroughTransforms<InputStream>(
      *this, uri, [&uri](const Backend& backend) { return backend.OpenForRead(uri); },
      &Transform::WrapForRead);
}

absl::StatusOr<std::unique_ptr<RandomAccessFile>> FileStorage::OpenForRandomRead(
    const Uri& uri) const {
  return OpenThroughTransforms<RandomAccessFile>(
      *this, uri, [&uri](const Backend& backend) { return backend.OpenForRandomRead(uri); },
      &Transform::WrapForRandomRead);
}

absl::StatusOr<std::unique_ptr<OutputStream>> FileStorage::OpenForWrite(const Uri& uri) const {
  return OpenThroughTransforms<OutputStream>(
      *this, uri, [&uri](const Backend& backend) { return backend.OpenForWrite(uri); },
      &Transform::WrapForWrite);
}

absl::StatusOr<std::unique_ptr<OutputStream>> FileStorage::OpenForAppend(const Uri& uri) const {
  return OpenThroughTransforms<OutputStream>(
      *this, uri, [&uri](const Backend& backend) { return backend.OpenForAppend(uri); },
      &Transform::WrapForAppend);
}

absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> FileStorage::OpenForReadOnlyMemoryMap(
    const Uri& uri) const {
  ASSIGN_OR_RETURN(const Backend* backend, GetBackendForFile(uri));
  ASSIGN_OR_RETURN(std::vector<const Transform*> transforms, GetTransformsForFile(uri));
  // A mapping exposes the stored bytes directly, leaving no stream for a transform to wrap, so a
  // URI that names one is refused instead of returning untransformed data.
  if (!transforms.empty()) {
    return absl::UnimplementedError("OpenForReadOnlyMemoryMap does not support transforms");
  }
  return backend->OpenForReadOnlyMemoryMap(uri);
}

absl::Status FileStorage::FileExists(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Backend* backend, GetBackendForFile(uri));
  return backend->FileExists(uri);
}

// Asks each backend once for all the URIs of its scheme. With statuses null, the first failing
// group ends the search; otherwise every group is visited, since each URI needs a status. An empty
// list gives true.
bool FileStorage::FilesExist(absl::Span<const Uri> uris,
                             std::vector<absl::Status>* statuses) const {
  // Groups by scheme in order of first appearance, input order inside.
  std::vector<std::vector<Uri>> groups;
  absl::flat_hash_map<std::string, size_t> group_of_scheme;
  for (const Uri& uri : uris) {
    // groups.size() is the index the new group will get, and it is stored only if the scheme is
    // new. For file:/a, fd:3, file:/b the indexes are 0, 1 and 0, giving the groups {file:/a,
    // file:/b} and {fd:3}.
    auto [it, inserted] = group_of_scheme.try_emplace(uri.scheme(), groups.size());
    if (inserted) groups.emplace_back();
    groups[it->second].push_back(uri);
  }
  // Keyed by the URI's text, so results found group by group can be put back into input order; a
  // URI listed twice shares one entry.
  absl::flat_hash_map<std::string, absl::Status> status_of_uri;
  bool all = true;
  for (const std::vector<Uri>& group : groups) {
    // A group is created together with its first URI, so front() always exists.
    const Backend* backend = backends_.Get(group.front().scheme());
    // Stays false for a scheme without a backend, which makes the overall answer false too.
    bool group_ok = false;
    if (backend == nullptr) {
      if (statuses != nullptr) {
        for (const Uri& uri : group) {
          status_of_uri[uri.ToString()] = NoBackend(uri.scheme());
        }
      }
    } else {
      std::vector<absl::Status> group_statuses;
      group_ok = backend->FilesExist(group, statuses != nullptr ? &group_statuses : nullptr);
      if (statuses != nullptr) {
        for (size_t i = 0; i < group.size(); ++i) {
          // The bounds check keeps a backend that returns too few statuses from causing a read
          // past the vector; the URIs left over get INTERNAL.
          status_of_uri[group[i].ToString()] =
              i < group_statuses.size()
                  ? group_statuses[i]
                  : absl::InternalError(absl::StrCat("No status for ", group[i].ToString()));
        }
      }
    }
    if (!group_ok) {
      all = false;
      if (statuses == nullptr) return false;
    }
  }
  if (statuses != nullptr) {
    // Appends one status per input URI, duplicates included, and leaves what the vector already
    // held in place.
    for (const Uri& uri : uris) statuses->push_back(status_of_uri[uri.ToString()]);
  }
  return all;
}

absl::StatusOr<std::vector<Uri>> FileStorage::GetChildren(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Backend* backend, GetBackendForFile(uri));
  return backend->GetChildren(uri);
}

absl::Status FileStorage::DeleteFile(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Backend* backend, GetBackendForFile(uri));
  return backend->DeleteFile(uri);
}

absl::Status FileStorage::RecursivelyCreateDirectory(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Backend* backend, GetBackendForFile(uri));
  return backend->RecursivelyCreateDirectory(uri);
}

absl::Status FileStorage::CreateDirectory(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Backend* backend, GetBackendForFile(uri));
  return backend->CreateDirectory(uri);
}

absl::Status FileStorage::DeleteDirectory(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Backend* backend, GetBackendForFile(uri));
  return backend->DeleteDirectory(uri);
}

absl::Status FileStorage::DeleteRecursively(const Uri& uri, int64_t* undeleted_files,
                                            int64_t* undeleted_dirs) const {
  ASSIGN_OR_RETURN(const Backend* backend, GetBackendForFile(uri));
  return backend->DeleteRecursively(uri, undeleted_files, undeleted_dirs);
}

absl::StatusOr<FileStatistics> FileStorage::Stat(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Backend* backend, GetBackendForFile(uri));
  return backend->Stat(uri);
}

absl::Status FileStorage::IsDirectory(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Backend* backend, GetBackendForFile(uri));
  return backend->IsDirectory(uri);
}

// The backend's size of the stored file, which can differ from the number of bytes read through
// transforms.
absl::StatusOr<uint64_t> FileStorage::GetFileSize(const Uri& uri) const {
  ASSIGN_OR_RETURN(const Backend* backend, GetBackendForFile(uri));
  return backend->GetFileSize(uri);
}

absl::Status FileStorage::RenameFile(const Uri& from, const Uri& to) const {
  ASSIGN_OR_RETURN(const Backend* from_backend, GetBackendForFile(from));
  ASSIGN_OR_RETURN(const Backend* to_backend, GetBackendForFile(to));
  // Compares backend objects, not scheme names. Both lookups have succeeded by now, so an
  // unregistered scheme on either side has already been reported as such.
  if (from_backend != to_backend) {
    return absl::UnimplementedError(
        absl::StrCat("Renaming ", from.ToString(), " to ", to.ToString(), " not implemented"));
  }
  return from_backend->RenameFile(from, to);
}

Uri FileStorage::GetExecutablePath() const {
  // Reading the link is only the first step: realpath then makes the path absolute and resolves
  // symbolic links in it. It returns malloc memory, hence std::free as the deleter.
  const std::string unresolved_path = ExecutableLinkTarget();
  // realpath allocates: a fixed buffer would overflow on paths near PATH_MAX.
  std::unique_ptr<char, decltype(&std::free)> exe_path(realpath(unresolved_path.c_str(), nullptr),
                                                        &std::free);
  // The method returns a plain Uri and has no way to report an error, so a failed realpath ends
  // the process.
  CHECK(exe_path != nullptr) << "realpath(" << unresolved_path << "): " << std::strerror(errno);
  return io::UriJoinPath(Uri("file", "", "", "", "", ""), exe_path.get());
}

// Keeps the pointers it is given without taking ownership, so the storage, backend and transform
// vector must outlive the context.
OpenContext::OpenContext(const FileStorage* file_storage, const Backend* backend,
                         const std::vector<const Transform*>* transforms, const Uri& uri)
    : file_storage_(file_storage), backend_(backend), transforms_(transforms), uri_(uri) {}

namespace {

// Lets a context without a transform vector behave like one with an empty vector. The span refers
// to the caller's vector and copies nothing.
absl::Span<const Transform* const> TransformsOf(const std::vector<const Transform*>* transforms) {
  if (transforms == nullptr) return {};
  return *transforms;
}

}  // namespace

// Returns the whole chain, outermost first, for callers that need to reach an inner stream;
// *result owns the outermost one. The three variants below differ only in stream type and Wrap
// method.
absl::StatusOr<std::vector<InputStream*>> OpenContext::ChainTransformsForRead(
    std::unique_ptr<InputStream> stream, std::unique_ptr<InputStream>* result) const {
  return ChainStreams<InputStream>(TransformsOf(transforms_), uri_, &Transform::WrapForRead,
                                   std::move(stream), result);
}

absl::StatusOr<std::vector<RandomAccessFile*>> OpenContext::ChainTransformsForRandomRead(
    std::unique_ptr<RandomAccessFile> stream, std::unique_ptr<RandomAccessFile>* result) const {
  return ChainStreams<RandomAccessFile>(TransformsOf(transforms_), uri_,
                                        &Transform::WrapForRandomRead, std::move(stream), result);
}

absl::StatusOr<std::vector<OutputStream*>> OpenContext::ChainTransformsForWrite(
    std::unique_ptr<OutputStream> stream, std::unique_ptr<OutputStream>* result) const {
  return ChainStreams<OutputStream>(TransformsOf(transforms_), uri_, &Transform::WrapForWrite,
                                    std::move(stream), result);
}

absl::StatusOr<std::vector<OutputStream*>> OpenContext::ChainTransformsForAppend(
    std::unique_ptr<OutputStream> stream, std::unique_ptr<OutputStream>* result) const {
  return ChainStreams<OutputStream>(TransformsOf(transforms_), uri_, &Transform::WrapForAppend,
                                    std::move(stream), result);
}

// No lookup by scheme happens here: the context's backend is dereferenced as it is and must not be
// null. The openers below follow the same pattern.
absl::StatusOr<std::unique_ptr<InputStream>> ReadStreamOpener::Open(
    const OpenContext& context) const {
  ASSIGN_OR_RETURN(std::unique_ptr<InputStream> stream, context.backend()->OpenForRead(context.uri()));
  std::unique_ptr<InputStream> outer;
  RETURN_IF_ERROR(context.ChainTransformsForRead(std::move(stream), &outer).status());
  return outer;
}

absl::StatusOr<std::unique_ptr<RandomAccessFile>> RandomAccessFileOpener::Open(
    const OpenContext& context) const {
  ASSIGN_OR_RETURN(std::unique_ptr<RandomAccessFile> file,
                   context.backend()->OpenForRandomRead(context.uri()));
  std::unique_ptr<RandomAccessFile> outer;
  RETURN_IF_ERROR(context.ChainTransformsForRandomRead(std::move(file), &outer).status());
  return outer;
}

absl::StatusOr<std::unique_ptr<OutputStream>> WriteStreamOpener::Open(
    const OpenContext& context) const {
  ASSIGN_OR_RETURN(std::unique_ptr<OutputStream> stream,
                   context.backend()->OpenForWrite(context.uri()));
  std::unique_ptr<OutputStream> outer;
  RETURN_IF_ERROR(context.ChainTransformsForWrite(std::move(stream), &outer).status());
  return outer;
}

absl::StatusOr<std::unique_ptr<OutputStream>> AppendStreamOpener::Open(
    const OpenContext& context) const {
  ASSIGN_OR_RETURN(std::unique_ptr<OutputStream> stream,
                   context.backend()->OpenForAppend(context.uri()));
  std::unique_ptr<OutputStream> outer;
  RETURN_IF_ERROR(context.ChainTransformsForAppend(std::move(stream), &outer).status());
  return outer;
}

absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> ReadOnlyMemoryRegionOpener::Open(
    const OpenContext& context) const {
  // Tested before the backend is asked, so nothing is mapped for a context with transforms.
  if (context.HasTransforms()) {
    return absl::UnavailableError("Transforms incompatible with memory regions");
  }
  return context.backend()->OpenForReadOnlyMemoryMap(context.uri());
}

// Uses the stored size as a first guess at the length. If a transform makes the content shorter,
// say 60 bytes from a 100-byte file, the Read ends with OUT_OF_RANGE and the string is cut to 60.
// If it makes it longer, the first 100 bytes are kept and the rest is read in chunks.
absl::StatusOr<std::string> ReadFileToString(const FileStorage& storage, const Uri& uri) {
  ASSIGN_OR_RETURN(const uint64_t size, storage.GetFileSize(uri));
  ASSIGN_OR_RETURN(std::unique_ptr<InputStream> stream, storage.OpenForRead(uri));
  std::string content(size, '\0');
  absl::string_view got;
  const absl::Status read = stream->Read(size, &got, content.data());
  // A stream may answer with a view of its own memory instead of filling scratch, so such bytes
  // are copied in. memmove also copes with a view that overlaps the buffer.
  if (got.data() != content.data() && !got.empty()) std::memmove(content.data(), got.data(), got.size());
  ASSIGN_OR_RETURN(const std::vector<std::string> transforms, ParseTransformNames(uri));
  // Running out of bytes is an expected outcome here, so it is handled before RETURN_IF_ERROR
  // would treat it as a failure.
  if (absl::IsOutOfRange(read)) {
    content.resize(got.size());
    return content;
  }
  RETURN_IF_ERROR(read);
  // Without transforms the stored size is the full length, so no further read is made.
  if (transforms.empty()) return content;
  // Transformed content may be longer than the stored file.
  ASSIGN_OR_RETURN(std::string rest, ReadInputStreamToString(std::move(stream)));
  return absl::StrCat(content, rest);
}

absl::Status WriteStringToFile(const FileStorage& storage, const Uri& uri,
                               absl::string_view data) {
  ASSIGN_OR_RETURN(std::unique_ptr<OutputStream> stream, storage.OpenForWrite(uri));
  RETURN_IF_ERROR(stream->Append(data));
  // Closing explicitly returns errors that surface when buffered data is written out; a stream
  // such as PosixOutputStream drops them if it is left to its destructor.
  return stream->Close();
}

absl::StatusOr<std::string> ReadInputStreamToString(std::unique_ptr<InputStream> stream) {
  constexpr uint64_t kChunk = 4096;
  std::string content;
  char scratch[kChunk];
  while (true) {
    absl::string_view got;
    const absl::Status read = stream->Read(kChunk, &got, scratch);
    // Appended before the status is looked at, because the last chunk arrives together with
    // OUT_OF_RANGE. 10000 bytes come as 4096, 4096 and 1808; 8192 bytes need a third, empty read
    // to find the end. On any other error the content gathered so far is discarded.
    content.append(got.data(), got.size());
    if (read.ok()) continue;
    if (absl::IsOutOfRange(read)) return content;
    return read;
  }
}

namespace io {

// The path is split at each slash, so "/usr/bin" becomes an empty piece, "usr" and "bin". A result
// that cannot be built ends the process, so the inputs must form a valid URI.
Uri UriJoinPath(const Uri& uri, absl::string_view path) {
  const std::vector<absl::string_view> pieces = absl::StrSplit(path, '/');
  absl::StatusOr<Uri> joined = UriBuilder(uri).AddPathSegments(pieces).Build();
  CHECK_OK(joined.status());
  return *std::move(joined);
}

}  // namespace io
}  // namespace mobstore
