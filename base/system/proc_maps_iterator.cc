/*
 * Turns the loader's callback-based dl_iterate_phdr into a pull-style iterator. Init counts the
 * images; each NextExt call then looks up one image by number, steps back through its program
 * headers and stops at the next PT_LOAD entry. The position between calls is just image_index_ and
 * segment_index_, both counting down. FormatLine is independent of that state and only turns
 * values into text.
 */
#include "base/system/proc_maps_iterator.h"

#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "absl/strings/str_format.h"
#include "base/sync/call_once.h"

namespace {

// Passed through dl_iterate_phdr's void pointer: `wanted` goes in, `index` counts the images seen,
// and `info` may be read only when `found` is true.
struct ImageLookup {
  int wanted;
  int index = 0;
  bool found = false;
  dl_phdr_info info;
};

// A nonzero return ends the walk. With `wanted` 2 the callback sees index 0 and 1, passes on, and
// copies the third image.
int FindImage(dl_phdr_info* info, size_t /*size*/, void* data) {
  auto* lookup = static_cast<ImageLookup*>(data);
  if (lookup->index++ != lookup->wanted) return 0;
  // The copy is shallow: the name and header pointers still refer to the loader's memory, which
  // goes away when the image is unloaded.
  lookup->info = *info;
  lookup->found = true;
  return 1;
}

int CountImage(dl_phdr_info* /*info*/, size_t /*size*/, void* data) {
  ++*static_cast<int*>(data);
  return 0;
}

// The loader names the main program "": report its executable's path.
std::atomic<uint32_t> executable_path_once{0};
char executable_path[PATH_MAX] = "";

void ReadExecutablePath() {
  // readlink does not terminate its result, so one byte is kept free for the NUL written below; a
  // failure (-1) leaves an empty string.
  const ssize_t length = readlink("/proc/self/exe", executable_path, sizeof(executable_path) - 1);
  executable_path[length > 0 ? length : 0] = '\0';
}

const char* ImageName(const dl_phdr_info& info) {
  if (info.dlpi_name != nullptr && info.dlpi_name[0] != '\0') return info.dlpi_name;
  base::CallOnce(&executable_path_once, ReadExecutablePath);
  return executable_path;
}

// The character at `i`, or NUL when the text is null or ends before it.
char FlagAt(const char* flags, int i) {
  if (flags == nullptr) return '\0';
  // Stepping character by character stops at the terminator, so a short text is never read past
  // its end.
  for (int k = 0; k < i; ++k) {
    if (flags[k] == '\0') return '\0';
  }
  return flags[i];
}

}  // namespace

namespace base {

ProcMapsIterator::ProcMapsIterator(int pid) { Init(pid, nullptr); }

ProcMapsIterator::ProcMapsIterator(int pid, Buffer* buffer) { Init(pid, buffer); }

ProcMapsIterator::~ProcMapsIterator() { delete dynamic_buffer_; }

void ProcMapsIterator::Init(int pid, Buffer* buffer) {
  pid_ = pid;
  dynamic_buffer_ = nullptr;
  if (buffer == nullptr) buffer = dynamic_buffer_ = new Buffer;
  ibuf_ = stext_ = etext_ = nextline_ = buffer->buf_;
  ebuf_ = buffer->buf_ + Buffer::kBufSize - 1;
  image_index_ = 0;
  // The count is one past the last image number. With 3 images the first lookup, for 3, finds
  // nothing and NextExt steps down to 2.
  dl_iterate_phdr(CountImage, &image_index_);
  segment_index_ = -1;
}

bool ProcMapsIterator::NextExt(uint64_t* start, uint64_t* end, char** flags, uint64_t* offset,
                               int64_t* inode, char** filename, int* dev) {
  while (image_index_ >= 0) {
    // Images are looked up again on every call: one may have been unloaded
    // since the last.
    ImageLookup lookup{image_index_};
    dl_iterate_phdr(FindImage, &lookup);
    if (!lookup.found) {
      --image_index_;
      segment_index_ = -1;
      continue;
    }
    // Starting at the header count and decrementing first makes the last header the first one
    // looked at: 9 headers begin at index 8. After header 0 the decrement gives -1, which moves on
    // to the previous image.
    if (segment_index_ == -1) segment_index_ = lookup.info.dlpi_phnum;
    --segment_index_;
    if (segment_index_ < 0) {
      segment_index_ = -1;
      --image_index_;
      continue;
    }
    const ElfW(Phdr)& segment = lookup.info.dlpi_phdr[segment_index_];
    if (segment.p_type != PT_LOAD) continue;

    // Rewritten for every segment because the caller gets a writable pointer to this text; the 5
    // bytes include the NUL.
    std::memcpy(stext_, "r-xp", 5);
    const uint64_t segment_start = lookup.info.dlpi_addr + segment.p_vaddr;
    if (start != nullptr) *start = segment_start;
    if (end != nullptr) *end = segment_start + segment.p_memsz;
    if (flags != nullptr) *flags = stext_;
    if (offset != nullptr) *offset = segment.p_offset;
    if (inode != nullptr) *inode = 0;
    if (filename != nullptr) *filename = const_cast<char*>(ImageName(lookup.info));
    if (dev != nullptr) *dev = 0;
    return true;
  }
  return false;
}

bool ProcMapsIterator::Next(uint64_t* start, uint64_t* end, char** flags, uint64_t* offset,
                            int64_t* inode, char** filename) {
  return NextExt(start, end, flags, offset, inode, filename, nullptr);
}

int ProcMapsIterator::FormatLine(char* buffer, int size, uint64_t start, uint64_t end,
                                 const char* flags, uint64_t offset, int64_t inode,
                                 const char* filename, int dev) {
  const char r = FlagAt(flags, 0) == 'r' ? 'r' : '-';
  const char w = FlagAt(flags, 1) == 'w' ? 'w' : '-';
  const char x = FlagAt(flags, 2) == 'x' ? 'x' : '-';
  const bool short_flags = flags == nullptr || std::strlen(flags) < 3;
  // Fewer than three characters means private, but exactly three does not: "r-x" has a NUL in
  // fourth place and gives '-'.
  const char p = short_flags || FlagAt(flags, 3) == 'p' ? 'p' : '-';
  if (size <= 0) return 0;
  const int length = absl::SNPrintF(
      buffer, static_cast<size_t>(size), "%08x-%08x %c%c%c%c %08x %02x:%02x %-11d %s\n", start, end,
      r, w, x, p, offset, dev / 256, dev % 256, inode, filename == nullptr ? "" : filename);
  // SNPrintF returns the length the whole line needs, without the NUL, so a length equal to `size`
  // already means truncation. The buffer may then hold a cut-off line although 0 is returned.
  return length >= 0 && length < size ? length : 0;
}

}  // namespace base
