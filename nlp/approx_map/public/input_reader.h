// Readers of approximate-map byte streams: items are read front to back, in
// little-endian order, and a reader over memory lets loaded arrays point
// straight into its bytes instead of copying them.
//
//   nlp::approx_map::MemReader reader(bytes.data(), bytes.size());
//   uint32_t n;
//   if (!reader.Read(&n, sizeof(n))) return false;  // warns, moves nothing
//   if (!reader.Advance(4)) return false;           // silent
//
// A short read, string read or skip answers false and leaves the position
// where it was, so the count of loaded bytes tells how far a load got.
#ifndef TOLVA_NLP_APPROX_MAP_PUBLIC_INPUT_READER_H_
#define TOLVA_NLP_APPROX_MAP_PUBLIC_INPUT_READER_H_

#include <cstdint>
#include <string>

namespace nlp {
namespace approx_map {

class InputReader {
 public:
  virtual ~InputReader() = default;

  // Copies the next n bytes to dst and moves past them.
  virtual bool Read(void* dst, uint64_t n) = 0;
  // Assigns the next n bytes to *out and moves past them.
  virtual bool ReadToString(std::string* out, uint64_t n) = 0;
  // Bytes not yet consumed.
  virtual uint64_t GetNumAvailableBytes() const = 0;
  // Bytes consumed so far by reads and skips.
  virtual uint64_t GetNumLoadedBytes() const = 0;
  // Skips n bytes.
  virtual bool Advance(uint64_t n) = 0;
  // True when the bytes stay in memory at fixed addresses for as long as
  // the reader's owner keeps them, so that loaded data may point into them.
  virtual bool SupportUseDataInPlace() const = 0;
  // The address of the next unread byte; meaningful only when data may be
  // used in place.
  virtual const char* GetCurrent() const = 0;
};

// Reads a memory block that the caller keeps alive (and unchanged) for as
// long as anything loaded through the reader points into it. The block is
// never written. A null block must have size 0.
class MemReader : public InputReader {
 public:
  MemReader(const void* data, uint64_t size);

  bool Read(void* dst, uint64_t n) override;
  bool ReadToString(std::string* out, uint64_t n) override;
  uint64_t GetNumAvailableBytes() const override { return available_; }
  uint64_t GetNumLoadedBytes() const override { return loaded_; }
  bool Advance(uint64_t n) override;
  bool SupportUseDataInPlace() const override { return true; }
  const char* GetCurrent() const override { return current_; }

 private:
  const char* current_;
  uint64_t available_;
  uint64_t loaded_ = 0;
};

}  // namespace approx_map
}  // namespace nlp

#endif  // TOLVA_NLP_APPROX_MAP_PUBLIC_INPUT_READER_H_
