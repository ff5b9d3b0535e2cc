// Walks the process's mappings as the dynamic loader knows them: every
// loadable segment of every loaded image, images from the last loaded to
// the first and each image's segments from the last to the first, and
// formats them as lines of the Linux maps file.
//
//   ProcMapsIterator it(0);
//   uint64_t start, end, offset;
//   int64_t inode;
//   char *flags, *filename;
//   while (it.Next(&start, &end, &flags, &offset, &inode, &filename)) { ... }
//
// Every segment reports the flags "r-xp", inode 0 and device 0, whatever its
// protection; the main program reports the path of its executable. In
// namespace base: the CPU profiler's library exports a class of the global
// name, which ours would otherwise interpose.
#ifndef TOLVA_BASE_SYSTEM_PROC_MAPS_ITERATOR_H_
#define TOLVA_BASE_SYSTEM_PROC_MAPS_ITERATOR_H_

#include <cstddef>
#include <cstdint>

namespace base {

class ProcMapsIterator {
 public:
  struct Buffer {
    static constexpr size_t kBufSize = 2048;
    char buf_[kBufSize];
  };

  // `pid` is not used: the calling process is walked.
  explicit ProcMapsIterator(int pid);
  // Uses `buffer` (not owned) when it is not null, else a buffer of its own.
  ProcMapsIterator(int pid, Buffer* buffer);
  ~ProcMapsIterator();
  ProcMapsIterator(const ProcMapsIterator&) = delete;
  ProcMapsIterator& operator=(const ProcMapsIterator&) = delete;

  bool Valid() const { return true; }

  // The next segment; false after the last one and on every later call.
  // Any output may be null. The texts stay valid while the iterator lives
  // and the image stays loaded.
  bool NextExt(uint64_t* start, uint64_t* end, char** flags, uint64_t* offset, int64_t* inode,
               char** filename, int* dev);
  bool Next(uint64_t* start, uint64_t* end, char** flags, uint64_t* offset, int64_t* inode,
            char** filename);

  // Writes one maps-file line into `buffer`; returns its length, or 0 when
  // it does not fit in `size` bytes with its terminating NUL. A null or
  // shorter than three character `flags` counts as private.
  static int FormatLine(char* buffer, int size, uint64_t start, uint64_t end, const char* flags,
                        uint64_t offset, int64_t inode, const char* filename, int dev);

 private:
  void Init(int pid, Buffer* buffer);

  char* ibuf_;   // start of the buffer
  char* stext_;  // the flags text handed out
  char* etext_;
  char* nextline_;
  char* ebuf_;         // buffer start + kBufSize - 1
  int image_index_;    // next image to look at
  int segment_index_;  // next segment of the current image; -1: not started
  int pid_;
  Buffer* dynamic_buffer_;  // owned when the caller gave none
};

}  // namespace base

#endif  // TOLVA_BASE_SYSTEM_PROC_MAPS_ITERATOR_H_
