/*
 * Takes a file name apart by peeling pieces off its front. Parse resets the object, canonicalizes
 * the name, strips a zip marker and then a remote host, looking up the factory of what remains
 * after each, and then cuts off the prefix. is_root_directory and strip_basename only read the
 * fields it leaves.
 */
#include "file/base/interface/filename.h"

#include <algorithm>
#include <string>

#include "absl/strings/str_cat.h"
#include "file/base/interface/file.h"
#include "file/base/interface/file_factory.h"

namespace {

std::string FactoryNameOf(absl::string_view path) {
  return FileFactory::FindFileFactoryName(path, false, nullptr);
}

}  // namespace

void FileName::Parse(absl::string_view name) {
  *this = FileName();
  const std::string canonical = File::CanonicalizeFileName(name);
  std::string rest = canonical;
  factory_ = FactoryNameOf(rest);
  if (factory_ == FileFactory::zip_file) {
    is_zip_ = true;
    rest.erase(0, std::min<size_t>(4, rest.size()));
    factory_ = FactoryNameOf(rest);
  }
  if (factory_ == FileFactory::remote_file) {
    rest = std::string(ParseRemoteName(rest, -1, &remote_host_, nullptr));
    is_remote_ = true;
    factory_ = FactoryNameOf(rest);
  }
  if (factory_ != FileFactory::local_file && factory_ != FileFactory::zip_file) {
    // The search starts at 1 to pass the leading slash: "/memfile/x/y.txt" has its next slash at
    // 8, giving prefix "/memfile/" and rest "x/y.txt".
    const size_t slash = rest.find('/', 1);
    if (slash != std::string::npos) {
      prefix_ = rest.substr(0, slash + 1);
      rest.erase(0, slash + 1);
    }
  }
  is_local_ = factory_ == FileFactory::local_file && !is_remote_;
  const size_t last = rest.rfind('/');
  if (last == std::string::npos) {
    basename_ = rest;
  } else {
    dirname_ = last == 0 ? "/" : rest.substr(0, last);
    basename_ = rest.substr(last + 1);
  }
  size_t length = 0;
  if (is_local_ && FileFactory::FindPrefixFactory(canonical, &length) != nullptr) {
    prefix_ = absl::StrCat(absl::string_view(canonical).substr(0, length), "/");
    is_prefix_factory_ = true;
    is_local_ = false;
    // For "/fake/deep/" the directory "/fake/deep" is one character shorter than the prefix, so
    // the count is capped and the directory becomes empty, which is_root_directory needs.
    dirname_.erase(0, std::min(prefix_.size(), dirname_.size()));
  }
}

bool FileName::is_root_directory() const {
  if (!basename_.empty()) return false;
  return dirname_ == "/" || (dirname_.empty() && !is_local_);
}

std::string FileName::strip_basename() const {
  std::string out;
  if (is_zip_) out += "/zip";
  if (is_remote_) absl::StrAppend(&out, "/remote/", remote_host_);
  absl::StrAppend(&out, prefix_, dirname_);
  return out;
}
