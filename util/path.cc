/*
 * Joins, splits and normalises path strings by looking at characters alone. The splitting
 * functions return views into the caller's string, and SplitBasename builds on the last component
 * that SplitPath finds; joining and cleaning return new strings. JoinPathImpl and CleanPath both
 * write through a cursor into a buffer sized in advance and cut it to the written length at the
 * end.
 */
#include "util/path.h"

#include <cstring>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"

namespace file {
namespace internal {

std::string JoinPathImpl(bool restart_on_absolute,
                         absl::Span<const absl::string_view> paths) {
  if (paths.empty()) return std::string();
  // An upper bound: every part plus one separator per seam. Skipped parts, dropped slashes and
  // restarts only make the result shorter, so the raw writes below stay inside the buffer.
  size_t capacity = paths.size() - 1;
  for (absl::string_view part : paths) capacity += part.size();

  std::string result(capacity, '\0');
  char* const begin = result.data();
  char* out = begin;
  bool last_was_slash = false;
  for (absl::string_view part : paths) {
    if (part.empty()) continue;
    if (part[0] == '/') {
      if (restart_on_absolute) {
        // Moving the cursor back discards all earlier parts; later writes cover them and the final
        // resize removes what is left.
        out = begin;
      } else if (last_was_slash) {
        // Removes a single slash, so "a/" and "/b" give "a/b" while "a/" and "//b" keep two. A
        // part that was just "/" is now empty, hence the test before the copy.
        part.remove_prefix(1);
      }
    } else if (!last_was_slash && out != begin) {
      *out++ = '/';
    }
    if (!part.empty()) {
      std::memcpy(out, part.data(), part.size());
      out += part.size();
    }
    last_was_slash = out != begin && out[-1] == '/';
  }
  result.resize(out - begin);
  return result;
}

std::pair<absl::string_view, absl::string_view> SplitBasename(
    absl::string_view path) {
  absl::string_view base = Basename(path);
  size_t dot = base.rfind('.');
  if (dot == absl::string_view::npos) {
    // The empty extension points at the end of the base name, so it is still a view into the
    // caller's input.
    return {base, base.substr(base.size())};
  }
  // A leading dot counts too: ".profile" has an empty stem and the extension "profile".
  return {base.substr(0, dot), base.substr(dot + 1)};
}

}  // namespace internal

std::string JoinPath(absl::string_view a, absl::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  const bool a_slash = a.back() == '/';
  const bool b_slash = b.front() == '/';
  if (a_slash && b_slash) return absl::StrCat(a, b.substr(1));
  if (a_slash || b_slash) return absl::StrCat(a, b);
  return absl::StrCat(a, "/", b);
}

std::pair<absl::string_view, absl::string_view> SplitPath(
    absl::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == absl::string_view::npos) {
    return {path.substr(0, 0), path};
  }
  // The root slash stays in the directory part, which would otherwise be empty, as for a relative
  // name. A trailing slash gives an empty last component.
  if (slash == 0) return {path.substr(0, 1), path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string ExtensionWithDot(absl::string_view extension) {
  if (extension.empty()) return std::string();
  return absl::StrCat(".", extension);
}

bool HasStorageScheme(absl::string_view name) {
  const size_t colon = name.find(':');
  if (colon == absl::string_view::npos || colon == 0) return false;
  if (!absl::ascii_isalpha(name[0])) return false;
  // A slash before the colon fails this test, so "a/b:c" is an ordinary path.
  for (char c : name.substr(0, colon)) {
    if (!absl::ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string AddSlash(absl::string_view path) {
  if (path.empty() || path.back() == '/') return std::string(path);
  return absl::StrCat(path, "/");
}

std::string CleanPath(absl::string_view unclean) {
  // The copy is cleaned in place. That works because, at the start of each component, the write
  // position has not passed the read position.
  std::string path(unclean.substr(0, unclean.find('\0')));
  const size_t size = path.size();
  char* const p = path.data();
  size_t read = 0;
  size_t write = 0;
  if (size > 0 && p[0] == '/') {
    read = write = 1;
    while (read < size && p[read] == '/') ++read;
  }
  // ".." never removes anything at or before `root`.
  size_t root = write;
  const bool absolute = root == 1;

  auto skip_slashes = [&] {
    while (read < size && p[read] == '/') ++read;
  };
  auto component_ends_at = [&](size_t pos) {
    return pos == size || p[pos] == '/';
  };

  while (read < size) {
    if (p[read] == '.' && component_ends_at(read + 1)) {
      ++read;
      skip_slashes();
      continue;
    }
    if (p[read] == '.' && read + 1 < size && p[read + 1] == '.' &&
        component_ends_at(read + 2)) {
      read += 2;
      // Steps back over the trailing slash and then to the slash before it: "/a/b/" shrinks to
      // "/a/".
      if (write > root) {
        // Written components always end in "/" when more input follows.
        --write;
        while (write > root && p[write - 1] != '/') --write;
      } else if (!absolute) {
        p[write++] = '.';
        p[write++] = '.';
        if (read < size) p[write++] = '/';
        // Moves the barrier past the ".." just kept, so a later ".." cannot remove it: "a/../../b"
        // becomes "../b". In an absolute path, ".." at the root is simply dropped.
        root = write;
      }
      skip_slashes();
      continue;
    }
    while (read < size && p[read] != '/') p[write++] = p[read++];
    if (read < size) {
      p[write++] = '/';
      skip_slashes();
    }
  }

  // Reached for an empty input and for paths that cancel out, such as "a/..".
  if (write == 0) return ".";
  // The length test keeps the lone slash of the root.
  if (write > 1 && p[write - 1] == '/') --write;
  path.resize(write);
  return path;
}

std::string CollapseSlashes(absl::string_view path) {
  std::string result;
  result.reserve(path.size());
  char previous = '\0';
  for (char c : path) {
    // Compares with the previous input character, so the first slash of a run is kept and the
    // others are skipped.
    if (c != '/' || previous != '/') result.push_back(c);
    previous = c;
  }
  return result;
}

}  // namespace file
