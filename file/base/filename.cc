/*
 * Splits a path into wrapper marks, prefix, cell, directory and basename, and joins these back
 * into text without the basename. Parse resets the object, then peels the canonical path from the
 * left, asking for the factory again after a zip or remote wrapper comes off, since what remains
 * may belong to another one. The other methods read the fields it sets, so their answers hold for
 * the last name parsed.
 */
#include "file/base/filename.h"

#include <algorithm>
#include <string>

#include "absl/strings/str_cat.h"
#include "file/base/file.h"
#include "file/base/file_factory.h"

namespace {

// Cut `text` at the first `c`, if any.
void CutAt(std::string* text, char c) {
  const size_t at = text->find(c);
  if (at != std::string::npos) text->resize(at);
}

std::string FactoryNameOf(absl::string_view path) {
  return FileFactory::FindFileFactoryName(path, false, nullptr);
}

}  // namespace

bool FileName::CarriesCell() const {
  return is_legacy_cluster() || prefix_ == "/vk/" || is_namespace() || is_cluster_store_ ||
         is_cluster_store_v2_ || is_cluster_names_ || is_cluster_proxy();
}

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
    // The search starts at 1 to step over the leading slash: "/zeb/ab/d/f" gives prefix_ "/zeb/"
    // and leaves "ab/d/f".
    const size_t slash = rest.find('/', 1);
    if (slash != std::string::npos) {
      prefix_ = rest.substr(0, slash + 1);
      rest.erase(0, slash + 1);
      is_cluster_store_ = prefix_ == "/zeb/";
      is_cluster_store_v2_ = prefix_ == "/zeb2/";
      is_cluster_names_ = prefix_ == "/xul/";
    }
  }
  if (CarriesCell()) {
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) {
      cell_ = rest;
      rest.clear();
    } else {
      cell_ = rest.substr(0, slash);
      rest.erase(0, slash);
    }
    const size_t at = cell_.find('@');
    if (is_cluster_store_) {
      // For the cell "ab@xul", at is 2, the two flags swap and cell_ becomes "ab".
      if (at != std::string::npos && cell_.compare(at, std::string::npos, "@xul") == 0) {
        is_cluster_store_ = false;
        is_cluster_names_ = true;
        cell_.resize(at);
      }
    } else if (is_cluster_store_v2_) {
      CutAt(&cell_, '@');
    } else if (is_cluster_proxy()) {
      if (at != std::string::npos) {
        if (cell_.compare(at, std::string::npos, "@zeb") == 0) {
          is_cluster_store_ = true;
        } else {
          is_cluster_names_ = true;
        }
        // A colon wins over the '@', so "ab:1@zeb" ends as "ab".
        cell_.resize(cell_.find(':') != std::string::npos ? cell_.find(':') : at);
      } else {
        is_cluster_names_ = true;
        CutAt(&cell_, ':');
      }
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
  // Runs last because the prefix has to be cut from a finished dirname_: with length 4, "/pfx/x/f"
  // gives prefix_ "/pfx/" and turns dirname_ "/pfx/x" into "x".
  if (is_local_ && FileFactory::FindPrefixFactory(canonical, &length) != nullptr) {
    prefix_ = absl::StrCat(absl::string_view(canonical).substr(0, length), "/");
    is_prefix_factory_ = true;
    is_local_ = false;
    dirname_.erase(0, std::min(prefix_.size(), dirname_.size()));
  }
}

bool FileName::is_root_directory() const {
  if (!basename_.empty()) return false;
  if (is_cluster_store_v2_) {
    const size_t at = dirname_.find('@');
    return at != std::string::npos && at + 1 == dirname_.size();
  }
  // Outside local files the prefix and cell are already cut off, so an empty directory is the root
  // there too.
  return dirname_ == "/" || (dirname_.empty() && !is_local_);
}

std::string FileName::strip_basename() const {
  std::string out;
  if (is_zip_) out += "/zip";
  if (is_remote_) absl::StrAppend(&out, "/remote/", remote_host_);
  out += prefix_;
  // Proxy names need no test of their own, as Parse sets a store or names flag when it cuts a cell
  // off one.
  if (is_cluster_store_ || is_cluster_names_ || is_cluster_store_v2_ || is_legacy_cluster() ||
      prefix_ == "/vk/" || is_namespace()) {
    out += cell_;
  }
  out += dirname_;
  return out;
}
