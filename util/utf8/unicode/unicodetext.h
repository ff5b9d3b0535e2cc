// UnicodeText: a UTF-8 text value that owns its bytes or aliases someone
// else's, with iterators over its code points.
//
//   UnicodeText text;
//   text.PointToUTF8(buf, len);          // alias: no copy when buf is valid
//   for (char32 c : text) { ... }        // decodes in place
//   text.push_back(0x1F600);             // writes: becomes an owned copy
//
// Every validating way of putting bytes in (CopyUTF8, TakeOwnershipOfUTF8,
// PointToUTF8, push_back) keeps the text interchange-valid: bad input is
// repaired (each bad character or byte becomes a space) and the repair is
// logged at WARNING. The Unsafe* forms trust their caller. Reading never goes
// outside the text's bytes, even for text an Unsafe* form let in: iterators
// are bounded by the text they came from.
//
// An alias needs its bytes alive and unchanged while it is used. Not
// thread-safe for writes; concurrent reads are fine.
#ifndef UTIL_UTF8_UNICODE_UNICODETEXT_H_
#define UTIL_UTF8_UNICODE_UNICODETEXT_H_

#include <cstddef>
#include <iterator>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"

typedef char32_t char32;

class UnicodeText {
 public:
  class const_iterator {
   public:
    typedef std::bidirectional_iterator_tag iterator_category;
    typedef char32 value_type;
    typedef std::ptrdiff_t difference_type;
    typedef void pointer;
    typedef char32 reference;

    const_iterator() = default;

    // The code point at the iterator, decoded from the lead byte without
    // validation. A character cut off by the end of the text reads as
    // U+FFFD.
    char32 operator*() const;
    // Steps by the length that the lead byte announces, never past the end.
    const_iterator& operator++();
    const_iterator operator++(int);
    // Back one byte, then back over continuation bytes, never before the
    // start.
    const_iterator& operator--();
    const_iterator operator--(int);

    // Copies the character's bytes (1 to 4, by its lead byte, no further than
    // the end of the text) and returns their count.
    int get_utf8(char* out) const;
    std::string get_utf8_string() const;
    int utf8_length() const;
    const char* utf8_data() const { return it_; }

    std::string DebugString() const;

    // The number of characters (non-continuation bytes) from `first` up to
    // `last`; 0 when `first` is not before `last`.
    friend int distance(const const_iterator& first,
                        const const_iterator& last);

    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.it_ == b.it_;
    }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) {
      return a.it_ != b.it_;
    }
    friend bool operator<(const const_iterator& a, const const_iterator& b) {
      return a.it_ < b.it_;
    }
    friend bool operator<=(const const_iterator& a, const const_iterator& b) {
      return a.it_ <= b.it_;
    }
    friend bool operator>(const const_iterator& a, const const_iterator& b) {
      return a.it_ > b.it_;
    }
    friend bool operator>=(const const_iterator& a, const const_iterator& b) {
      return a.it_ >= b.it_;
    }

   private:
    friend class UnicodeText;
    friend class UTF8StateTableProperty;

    const_iterator(const char* it, const char* start, const char* end)
        : it_(it), start_(start), end_(end) {}
    // The bytes from the iterator to the end of its text.
    absl::string_view rest() const {
      return absl::string_view(it_, static_cast<size_t>(end_ - it_));
    }

    const char* it_ = nullptr;
    // The bytes of the text the iterator came from.
    const char* start_ = nullptr;
    const char* end_ = nullptr;
  };
  typedef std::reverse_iterator<const_iterator> const_reverse_iterator;
  typedef const_iterator iterator;

  UnicodeText() = default;
  UnicodeText(const UnicodeText& src);
  // Leaves `src` aliasing the moved bytes, no longer their owner.
  UnicodeText(UnicodeText&& src) noexcept = default;
  // An owned copy of the bytes between the iterators (fatal when `first` is
  // after `last`).
  UnicodeText(const const_iterator& first, const const_iterator& last);
  UnicodeText& operator=(const UnicodeText& src);
  UnicodeText& operator=(UnicodeText&& src) noexcept = default;
  ~UnicodeText() = default;

  const_iterator begin() const;
  const_iterator end() const;
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  // The number of code points (non-continuation bytes); linear.
  int size() const;
  bool empty() const { return repr_.size_ == 0; }
  const char* utf8_data() const { return repr_.data_; }
  int utf8_length() const { return repr_.size_; }

  // The bytes between the iterators (fatal when `first` is after `last`).
  static std::string UTF8Substring(const const_iterator& first,
                                   const const_iterator& last);

  // Deep copies into an owned buffer.
  UnicodeText& Copy(const UnicodeText& src);
  UnicodeText& CopyUTF8(const char* utf8_buffer, int byte_length);
  UnicodeText& UnsafeCopyUTF8(const char* utf8_buffer, int byte_length);

  // Adopt a buffer allocated with new[]: the text frees it.
  UnicodeText& TakeOwnershipOfUTF8(char* utf8_buffer, int byte_length,
                                   int byte_capacity);
  UnicodeText& UnsafeTakeOwnershipOfUTF8(char* utf8_buffer, int byte_length,
                                         int byte_capacity);

  // Aliases the bytes when they are interchange-valid; otherwise holds a
  // repaired owned copy (warning at most once every 600 seconds).
  UnicodeText& PointToUTF8(const char* utf8_buffer, int byte_length);
  // Aliases interchange-valid bytes; otherwise changes nothing and returns
  // INVALID_ARGUMENT naming the length of the valid prefix (or, for a buffer
  // longer than an int counts, its length).
  absl::Status PointToUTF8WithStatus(absl::string_view utf8);
  UnicodeText& UnsafePointToUTF8(const char* utf8_buffer, int byte_length);
  UnicodeText& PointTo(const UnicodeText& src);
  UnicodeText& PointTo(const const_iterator& first, const const_iterator& last);

  UnicodeText& append(const UnicodeText& u);
  UnicodeText& append(const const_iterator& first, const const_iterator& last);
  UnicodeText& UnsafeAppendUTF8(const char* utf8, int len);
  // Appends one code point; a value that is not interchange-valid becomes a
  // space (logged at WARNING).
  UnicodeText& push_back(char32 codepoint);
  void clear();

  // The first occurrence of `look` at or after `start_pos` (which must lie in
  // this text), or end().
  const_iterator find(const UnicodeText& look, const_iterator start_pos) const;
  const_iterator find(const UnicodeText& look) const;
  // find without the position checks: a position outside the text finds
  // nothing.
  const_iterator UnsafeFind(const UnicodeText& look,
                            const_iterator start_pos) const;

  // Whether U+FFFD occurs.
  bool HasReplacementChar() const;

  // An iterator at `p`, which must lie in the text at a character start (or
  // at the end).
  const_iterator MakeIterator(const char* p) const;

  std::string DebugString() const;

  friend bool operator==(const UnicodeText& a, const UnicodeText& b);
  friend bool operator!=(const UnicodeText& a, const UnicodeText& b) {
    return !(a == b);
  }

 private:
  class Repr {
   public:
    Repr() = default;
    Repr(const Repr&) = delete;
    Repr& operator=(const Repr&) = delete;
    // The source keeps pointing at the bytes as an alias.
    Repr(Repr&& src) noexcept;
    Repr& operator=(Repr&& src) noexcept;
    ~Repr();

    void reserve(int capacity);
    void resize(int size);
    void clear();
    void Copy(const char* data, int size);
    void append(const char* bytes, int byte_length);
    void AppendByte(char c);
    void TakeOwnershipOf(char* data, int size, int capacity);
    void PointTo(const char* data, int size);
    std::string DebugString() const;

    char* data_ = nullptr;
    int size_ = 0;
    int capacity_ = 0;
    bool ours_ = true;
  };

  // Repairs the owned bytes in place; see CopyUTF8.
  void ConvertToInterchangeValid();
  const_iterator IteratorAt(const char* p) const {
    return const_iterator(p, repr_.data_, repr_.data_ + repr_.size_);
  }

  Repr repr_;
};

// Each code point as "%X " (the last one too).
std::string CodepointString(const UnicodeText& t);

// Values that are not interchange-valid become spaces (nothing is logged).
UnicodeText UTF32ToUnicodeText(const std::u32string& text);
std::u32string UnicodeTextToUTF32(const UnicodeText& text);

#endif  // UTIL_UTF8_UNICODE_UNICODETEXT_H_
