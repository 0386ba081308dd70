// What the RTF and HTML case changers share: the result as a copy of the
// input changed in place with the few replacements of another length put in
// at the end, the plain reading filled beside it, and the case rules applied
// unit by unit with the word state carried across the markup.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "hook/heap.h"
#include "hook/transform_blocks.h"
#include "hook/transform_rich.h"
#include "hook/transforms.h"
#include "platform/wide_case.h"

namespace rich {

// The first byte in [p, end) that is one of STOPS or 128 or above, `end`
// when none: where a run of plain ASCII text ends. 16 bytes at a time where
// the accelerated path has lanes.
template <char... STOPS>
inline const char* RunEnd(const char* p, const char* end) {
#if defined(CORVELLA_TRANSFORM_SSE2)
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i stops = _mm_setzero_si128();
    ((stops = _mm_or_si128(stops, _mm_cmpeq_epi8(v, _mm_set1_epi8(STOPS)))), ...);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(stops, v)));
    if (mask != 0) return p + transform::LowestBit(static_cast<uint32_t>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const char c = *p;
    if (static_cast<unsigned char>(c) >= 0x80 || ((c == STOPS) || ...)) return p;
  }
  return end;
}

// `n` bytes from `from` to `to`, which do not overlap: the few bytes of an
// escape or a character in moves of fixed sizes, without a call.
inline void CopyFew(char* to, const char* from, size_t n) {
  if (n >= 16) {
    memcpy(to, from, n);
    return;
  }
  if (n & 8) {
    memcpy(to, from, 8);
    to += 8;
    from += 8;
  }
  if (n & 4) {
    memcpy(to, from, 4);
    to += 4;
    from += 4;
  }
  if (n & 2) {
    memcpy(to, from, 2);
    to += 2;
    from += 2;
  }
  if (n & 1) *to = *from;
}

// The bytes after the result's copy of its input that a run of text's last
// lanes may read and write back as they are (transform::ChangeRun).
constexpr size_t ASCII_RUN_ROOM = 16;

// A block from HeapAllocate that grows by doubling.
class Bytes {
 public:
  Bytes() = default;
  ~Bytes() { free(data_); }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;

  bool Append(const void* from, size_t n) {
    if (cap_ - size_ < n) {
      size_t cap = cap_ < 256 ? 256 : cap_ * 2;
      if (cap - size_ < n) cap = size_ + n;
      auto* grown = static_cast<char*>(HeapAllocate(cap));
      if (grown == nullptr) return false;
      if (size_ != 0) memcpy(grown, data_, size_);
      free(data_);
      data_ = grown;
      cap_ = cap;
    }
    memcpy(data_ + size_, from, n);
    size_ += n;
    return true;
  }
  const char* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

// The result: a copy of the input, made in one piece up front and changed
// in place, letters and every replacement of the same length; a
// replacement of another length (a longer escape, a letter whose case has
// more UTF-8 bytes) is kept aside and put in when the result is finished,
// the only time the result is then copied again. Replacements come in the
// order of the input and never overlap.
class Output {
 public:
  // The copy has ASCII_RUN_ROOM bytes after the input's (one for the NUL):
  // a run of text changes its last bytes in one window of lanes.
  Output(const char* in, size_t size) : in_(in), size_(size) {
    copy_ = static_cast<char*>(HeapAllocate(size + ASCII_RUN_ROOM));
    if (copy_ != nullptr) {
      memcpy(copy_, in, size);
      memset(copy_ + size, 0, ASCII_RUN_ROOM);
    }
  }
  ~Output() { free(copy_); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool Ok() const { return copy_ != nullptr; }

  // The copy of the input's `from`, to change in place.
  char* At(const char* from) { return copy_ + (from - in_); }

  // The input's [from, to) replaced by `n` bytes.
  bool Replace(const char* from, const char* to, const char* bytes, size_t n) {
    const size_t length = static_cast<size_t>(to - from);
    if (n == length) {
      CopyFew(At(from), bytes, n);
      return true;
    }
    const Edit edit{static_cast<size_t>(from - in_), length, n};
    if (!edits_.Append(&edit, sizeof edit) || !inserted_.Append(bytes, n)) return false;
    delta_ += static_cast<ptrdiff_t>(n) - static_cast<ptrdiff_t>(length);
    return true;
  }

  // Where the `n` new bytes of the input's [from, to) are to be written: in
  // place when they are as many as the old ones, else into `spare` (room for
  // them), which Put then keeps aside. Written in place they need no copy
  // (a copy of bytes just written one by one waits for each of them).
  char* Room(const char* from, const char* to, size_t n, char* spare) {
    return n == static_cast<size_t>(to - from) ? At(from) : spare;
  }
  bool Put(const char* from, const char* to, const char* written, size_t n) {
    return written == At(from) || Replace(from, to, written, n);
  }

  // Where the input's `at` (after every replacement so far, inside none)
  // lands in the result.
  size_t Position(const char* at) const { return static_cast<size_t>(static_cast<ptrdiff_t>(at - in_) + delta_); }

  // The whole result with a NUL after it; the caller owns it from then on.
  bool Finish(RichBytes* result) {
    const size_t size = static_cast<size_t>(static_cast<ptrdiff_t>(size_) + delta_);
    if (edits_.Size() == 0) {
      copy_[size_] = 0;
      *result = RichBytes{copy_, size_};
      copy_ = nullptr;
      return true;
    }
    auto* out = static_cast<char*>(HeapAllocate(size + 1));
    if (out == nullptr) return false;
    const auto* edits = reinterpret_cast<const Edit*>(edits_.Data());
    const size_t count = edits_.Size() / sizeof(Edit);
    const char* inserted = inserted_.Data();
    size_t from = 0;
    char* o = out;
    for (size_t i = 0; i < count; ++i) {
      memcpy(o, copy_ + from, edits[i].at - from);
      o += edits[i].at - from;
      memcpy(o, inserted, edits[i].n);
      o += edits[i].n;
      inserted += edits[i].n;
      from = edits[i].at + edits[i].length;
    }
    memcpy(o, copy_ + from, size_ - from);
    out[size] = 0;
    *result = RichBytes{out, size};
    return true;
  }

 private:
  struct Edit {
    size_t at;
    size_t length;
    size_t n;
  };

  const char* const in_;
  const size_t size_;
  char* copy_ = nullptr;
  Bytes edits_;
  Bytes inserted_;
  ptrdiff_t delta_ = 0;
};

// The plain reading. No reader here gives more units than its block has
// bytes, so it is allocated once at that size.
class Reading {
 public:
  explicit Reading(size_t bytes) : cap_(bytes + 1) {
    text_ = static_cast<char16_t*>(HeapAllocate(cap_ * sizeof(char16_t)));
  }
  ~Reading() { free(text_); }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

  bool Ok() const { return text_ != nullptr; }
  // False (the block then refused) if a reader ever gave more.
  bool Add(char16_t c) {
    if (length_ + 1 >= cap_) return false;
    text_[length_++] = c;
    return true;
  }
  bool AddAscii(const char* p, size_t n) {
    if (cap_ - 1 - length_ < n) return false;
    char16_t* out = text_ + length_;
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(p[i]);
    length_ += n;
    return true;
  }
  void Finish(RichReading* reading) {
    text_[length_] = 0;
    reading->text = text_;
    reading->length = length_;
    text_ = nullptr;
  }

 private:
  char16_t* text_ = nullptr;
  size_t length_ = 0;
  size_t cap_;
};

// The case rules over the text as the walk meets it: `changing` false only
// reads. Each unit is added to the reading as it reads after the change.
class Letters {
 public:
  Letters(bool changing, CaseChange change, Reading* reading)
      : changing_(changing),
        runs_(!changing || plat::WideCharTable().asciiCaseOnly),
        change_(change),
        reading_(reading) {}

  bool Changing() const { return changing_; }
  // Whether runs of ASCII text go through AsciiRun, in lanes: not where the
  // system's table gives ASCII a case outside it, which only units can write.
  bool Runs() const { return runs_; }

  // A unit of text: its new value (the same when only reading), added to
  // the reading; false when the reading overflows.
  bool Unit(char16_t c, char16_t* changed) {
    *changed = changing_ ? Changed(c) : c;
    return reading_ == nullptr || reading_->Add(*changed);
  }

  // A unit the markup stands for, which is written as markup and so must not
  // change (a break, a dash, an escaped brace); false if a case rule would
  // change it.
  bool Fixed(char16_t c) {
    char16_t changed = 0;
    return Unit(c, &changed) && changed == c;
  }

  // A run of ASCII text bytes where Runs(), `at` the run's copy in the
  // result (changed in place, the room after it Output's) or, when only
  // reading, the input.
  bool AsciiRun(char* at, size_t n) {
    using transform::Case;
    using transform::ChangeRun;
    if (changing_) {
      switch (change_) {
        case CaseChange::UPPER: ChangeRun<Case::Upper>(at, n, afterLetter_, true); break;
        case CaseChange::LOWER: ChangeRun<Case::Lower>(at, n, afterLetter_, true); break;
        case CaseChange::INVERT: ChangeRun<Case::Invert>(at, n, afterLetter_, true); break;
        case CaseChange::CAPITALIZE: ChangeRun<Case::Capitalize>(at, n, afterLetter_, true); break;
      }
    }
    return reading_ == nullptr || reading_->AddAscii(at, n);
  }

 private:
  // ChangeCaseUnit's rules (hook/transforms.h) here in line, over the table
  // looked up once: a call per escaped letter costs more than its change.
  char16_t Changed(char16_t c) {
    using transform::Case;
    using transform::ChangeUnits;
    switch (change_) {
      case CaseChange::UPPER: ChangeUnits<Case::Upper>(chars_, &c, &c + 1, afterLetter_); break;
      case CaseChange::LOWER: ChangeUnits<Case::Lower>(chars_, &c, &c + 1, afterLetter_); break;
      case CaseChange::INVERT: ChangeUnits<Case::Invert>(chars_, &c, &c + 1, afterLetter_); break;
      case CaseChange::CAPITALIZE: ChangeUnits<Case::Capitalize>(chars_, &c, &c + 1, afterLetter_); break;
    }
    return c;
  }

  const transform::WideChars chars_;
  const bool changing_;
  const bool runs_;
  const CaseChange change_;
  Reading* const reading_;
  bool afterLetter_ = false;
};

// ASCII case-insensitive comparison of `n` bytes with a lower-case word.
inline bool SameWord(const char* p, const char* lower, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != lower[i]) return false;
  }
  return true;
}

// The number of characters of `value` in decimal, its sign counted: nine
// comparisons, without a branch.
inline size_t DecimalLength(long value) {
  const unsigned long v = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  size_t n = 1;
  for (unsigned long power = 10; power <= 1000000000ul; power *= 10) n += v >= power;
  return n + (value < 0 ? 1 : 0);
}

// The decimal digits of 0 to 99, two by two.
struct DigitPairs {
  char pair[200];
  constexpr DigitPairs() : pair() {
    for (int i = 0; i < 100; ++i) {
      pair[2 * i] = static_cast<char>('0' + i / 10);
      pair[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs DIGIT_PAIRS;

// Decimal digits of `value` into `out` (room for 11), the count returned:
// written from the last one back, two at a time, in place (bytes written
// one by one and then copied wait for each of them).
inline size_t WriteDecimal(long value, char* out) {
  const size_t length = DecimalLength(value);
  unsigned long v = static_cast<unsigned long>(value);
  const size_t first = value < 0 ? 1 : 0;
  if (value < 0) {
    out[0] = '-';
    v = 0ul - v;
  }
  size_t i = length;
  for (; i - first >= 2; i -= 2) {
    const unsigned long rest = v / 100;
    const unsigned long pair = v - rest * 100;
    out[i - 2] = DIGIT_PAIRS.pair[2 * pair];
    out[i - 1] = DIGIT_PAIRS.pair[2 * pair + 1];
    v = rest;
  }
  if (i > first) out[first] = static_cast<char>('0' + v);
  return length;
}

}  // namespace rich
