// What the RTF and HTML case changers share: the result written front to
// back as the input with some stretches replaced (unchanged stretches move
// in one copy each), the plain reading filled beside it, and the case rules
// applied unit by unit with the word state carried across the markup.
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

// The result: the input from `pending` on is still to be copied. Room is
// reserved up front for the input and an eighth more (changed letters that
// need a longer form), and grows by doubling when that is not enough.
class Output {
 public:
  Output(const char* in, size_t size) : pending_(in) {
    cap_ = size + size / 8 + 64;
    data_ = static_cast<char*>(HeapAllocate(cap_));
  }
  ~Output() { free(data_); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool Ok() const { return data_ != nullptr; }

  // Copies the input up to `to`; the written copy of [from, to) is returned
  // for changing in place (null when no memory).
  char* Through(const char* from, const char* to) {
    const size_t n = static_cast<size_t>(to - pending_);
    if (!Room(n)) return nullptr;
    memcpy(data_ + size_, pending_, n);
    size_ += n;
    pending_ = to;
    return data_ + size_ - static_cast<size_t>(to - from);
  }

  // The input's [from, to) replaced by `n` bytes.
  bool Replace(const char* from, const char* to, const char* bytes, size_t n) {
    if (!Through(from, from) || !Room(n)) return false;
    memcpy(data_ + size_, bytes, n);
    size_ += n;
    pending_ = to;
    return true;
  }

  // Where the input's `at` (not inside a replaced stretch) lands.
  size_t Position(const char* at) const { return size_ + static_cast<size_t>(at - pending_); }

  // The whole result, the input's rest copied and a NUL after it; the
  // caller owns it from then on.
  bool Finish(const char* end, RichBytes* result) {
    if (!Through(end, end) || !Room(1)) return false;
    data_[size_] = 0;
    result->data = data_;
    result->size = size_;
    data_ = nullptr;
    return true;
  }

  char* Data() { return data_; }
  size_t Size() const { return size_; }

 private:
  bool Room(size_t n) {
    if (data_ == nullptr) return false;
    if (cap_ - size_ > n) return true;
    size_t cap = cap_ * 2;
    if (cap - size_ <= n) cap = size_ + n + 1;
    auto* grown = static_cast<char*>(HeapAllocate(cap));
    if (grown == nullptr) return false;
    memcpy(grown, data_, size_);
    free(data_);
    data_ = grown;
    cap_ = cap;
    return true;
  }

  const char* pending_;
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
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
  // Whether runs of ASCII text go through AsciiRun: not where the system's
  // table gives ASCII a case outside it, which only units can write.
  bool Runs() const { return runs_; }

  // A unit of text: its new value (the same when only reading), added to
  // the reading; false when the reading overflows.
  bool Unit(char16_t c, char16_t* changed) {
    *changed = changing_ ? ChangeCaseUnit(change_, c, afterLetter_) : c;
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
  // result (changed in place) or, when only reading, the input.
  bool AsciiRun(char* at, size_t n) {
    if (changing_ && !ChangeAsciiRun(change_, at, n, afterLetter_)) return false;
    return reading_ == nullptr || reading_->AddAscii(at, n);
  }

 private:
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

// Decimal digits of `value` into `out` (room for 11), the count returned.
inline size_t WriteDecimal(long value, char* out) {
  char digits[12];
  size_t n = 0;
  const bool negative = value < 0;
  unsigned long v = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  size_t k = 0;
  if (negative) out[k++] = '-';
  while (n > 0) out[k++] = digits[--n];
  return k;
}

}  // namespace rich
