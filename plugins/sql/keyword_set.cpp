// The keyword set and its case-insensitive ordering. Built afresh for every
// formatter, so construction and lookup are kept cheap.
#include "plugins/sql/keyword_set.h"

#include <cstdlib>
#include <cstring>

#include "plugins/sql/keyword_table.h"
#include "plugins/sql/sql_chars.h"

namespace {

// Walks two NUL-terminated byte strings, folding each side with its own
// mapping; true when a sorts before b.
template <bool FoldA, bool FoldB>
bool Before(const unsigned char* a, const unsigned char* b) {
  for (;; ++a, ++b) {
    // Neighbours in the order share long prefixes (password_reuse_max,
    // password_reuse_time): equal bytes are equal folded, too.
    if (*a == *b) {
      if (*a == 0) return false;
      continue;
    }
    unsigned char ca = FoldA ? SqlFoldLower(*a) : *a;
    unsigned char cb = FoldB ? SqlFoldLower(*b) : *b;
    if (ca != cb) return ca < cb;
    if (ca == 0) return false;
  }
}

// A probe carries a length instead of a terminator; this compares it with a
// NUL-terminated element exactly as if the probe ended in a NUL.
template <bool FoldElement>
int CompareProbe(const unsigned char* element, const KeywordProbe& probe) {
  for (int i = 0; i < probe.length; ++i) {
    unsigned char ce = FoldElement ? SqlFoldLower(element[i]) : element[i];
    unsigned char cp = probe.chars[i];
    if (ce != cp) return ce < cp ? -1 : 1;
  }
  return element[probe.length] != 0 ? 1 : 0;
}

const unsigned char* Bytes(const rstring& s) { return reinterpret_cast<const unsigned char*>(s.c_str()); }

}  // namespace

bool KeywordLess::operator()(const rstring& a, const rstring& b) const {
  return Before<true, true>(Bytes(a), Bytes(b));
}

bool KeywordLess::operator()(const rstring& a, const KeywordProbe& b) const {
  return CompareProbe<true>(Bytes(a), b) < 0;
}

bool KeywordLess::operator()(const KeywordProbe& a, const rstring& b) const {
  return CompareProbe<true>(Bytes(b), a) > 0;
}

bool KeywordLess::operator()(const rstring& a, const KeywordLowerProbe& b) const {
  return CompareProbe<false>(Bytes(a), b.word) < 0;
}

bool KeywordLess::operator()(const KeywordLowerProbe& a, const rstring& b) const {
  return CompareProbe<false>(Bytes(b), a.word) > 0;
}

// The table as the set orders it, with each word's length, and the filter
// and flags that noting every entry would leave behind: all of it fixed by
// the table, so the compiler works it out once and every set copies it.
struct KeywordSet::TableFacts {
  struct Entry {
    const char* chars;
    int length;
  };
  Entry sorted[SQL_KEYWORD_COUNT];
  std::size_t storageBytes;
  std::uint64_t filter[FILTER_BITS / 64];
  bool hasLongElement;
  bool allLower;

  static constexpr int Length(const char* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
  }

  // A keyword's block in the shared storage, rounded up so that the next
  // header is aligned.
  static constexpr std::size_t BlockBytes(int length) { return (rstring::pinned_block_size(length) + 3) & ~std::size_t(3); }

  static constexpr bool Less(const Entry& a, const Entry& b) {
    for (int i = 0;; ++i) {
      unsigned char ca = SqlFoldLower(static_cast<unsigned char>(a.chars[i]));
      unsigned char cb = SqlFoldLower(static_cast<unsigned char>(b.chars[i]));
      if (ca != cb) return ca < cb;
      if (ca == 0) return false;
    }
  }

  static constexpr TableFacts Make() {
    TableFacts t{};
    t.allLower = true;
    Entry from[SQL_KEYWORD_COUNT] = {};
    for (int i = 0; i < SQL_KEYWORD_COUNT; ++i) from[i] = Entry{SqlKeywordTable[i], Length(SqlKeywordTable[i])};
    // A bottom-up merge sort: a few thousand comparisons, well inside what
    // either compiler allows a constant evaluation.
    Entry* a = from;
    Entry* b = t.sorted;
    for (int width = 1; width < SQL_KEYWORD_COUNT; width *= 2) {
      for (int lo = 0; lo < SQL_KEYWORD_COUNT; lo += 2 * width) {
        int mid = lo + width < SQL_KEYWORD_COUNT ? lo + width : SQL_KEYWORD_COUNT;
        int hi = lo + 2 * width < SQL_KEYWORD_COUNT ? lo + 2 * width : SQL_KEYWORD_COUNT;
        int i = lo, j = mid, k = lo;
        while (i < mid && j < hi) b[k++] = Less(a[j], a[i]) ? a[j++] : a[i++];
        while (i < mid) b[k++] = a[i++];
        while (j < hi) b[k++] = a[j++];
      }
      Entry* swap = a;
      a = b;
      b = swap;
    }
    if (a != t.sorted)
      for (int i = 0; i < SQL_KEYWORD_COUNT; ++i) t.sorted[i] = a[i];

    for (const Entry& e : t.sorted) {
      t.storageBytes += BlockBytes(e.length);
      for (int i = 0; i < e.length; ++i)
        if (e.chars[i] >= 'A' && e.chars[i] <= 'Z') t.allLower = false;
      if (e.length > PROBE_MAX) {
        t.hasLongElement = true;
        continue;
      }
      unsigned char folded[PROBE_MAX] = {};
      for (int i = 0; i < e.length; ++i) folded[i] = SqlFoldLower(static_cast<unsigned char>(e.chars[i]));
      unsigned h = Hash(folded, e.length);
      unsigned bits[2] = {FilterBit(h, 0), FilterBit(h, 1)};
      for (unsigned bit : bits) t.filter[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
    return t;
  }
};

constexpr KeywordSet::TableFacts KeywordSet::TABLE = KeywordSet::TableFacts::Make();

namespace {

// The perfect hash, built by the compiler: the words go into buckets by
// their hash's top bits, and each bucket, the fullest first, gets the
// smallest displacement that puts all its words into slots still free. With
// half the slots left empty a few tries do. A table whose words cannot be
// placed so stops the build: the evaluation reaches the throw.
constexpr KeywordHash MakeKeywordHash() {
  KeywordHash t{};
  const int buckets = 1 << KeywordHash::BUCKET_BITS;
  std::uint32_t hash[SQL_KEYWORD_COUNT] = {};
  int size[buckets] = {};
  for (int k = 0; k < SQL_KEYWORD_COUNT; ++k) {
    const char* w = SqlKeywordTable[k];
    int n = 0;
    while (w[n]) ++n;
    t.length[k] = static_cast<unsigned char>(n);
    if (n > t.longest) t.longest = n;
    std::uint32_t lanes[4] = {};
    for (int i = 0; i < n && i < KeywordHash::HEAD; ++i) {
      t.head[k][i] = SqlFoldLower(static_cast<unsigned char>(w[i]));
      lanes[i / 4] |= std::uint32_t(t.head[k][i]) << (8 * (i % 4));
    }
    hash[k] = KeywordHash::Of(lanes[0], lanes[1], lanes[2], lanes[3], n);
    ++size[hash[k] >> (32 - KeywordHash::BUCKET_BITS)];
  }
  for (std::int16_t& slot : t.word) slot = SQL_KEYWORD_COUNT;
  for (int want = SQL_KEYWORD_COUNT; want > 0; --want) {
    for (int b = 0; b < buckets; ++b) {
      if (size[b] != want) continue;
      for (unsigned d = 0;; ++d) {
        if (d > 255) throw "no displacement places the bucket's keywords";
        int placed = 0;
        bool fits = true;
        for (int k = 0; k < SQL_KEYWORD_COUNT && fits; ++k) {
          if (int(hash[k] >> (32 - KeywordHash::BUCKET_BITS)) != b) continue;
          std::int16_t& slot = t.word[KeywordHash::Slot(hash[k], d)];
          if (slot != SQL_KEYWORD_COUNT) {
            fits = false;
          } else {
            slot = static_cast<std::int16_t>(k);
            ++placed;
          }
        }
        if (fits) {
          t.displacement[b] = static_cast<unsigned char>(d);
          break;
        }
        // Take back what this try placed.
        for (int k = 0; k < SQL_KEYWORD_COUNT && placed > 0; ++k) {
          if (int(hash[k] >> (32 - KeywordHash::BUCKET_BITS)) != b) continue;
          std::int16_t& slot = t.word[KeywordHash::Slot(hash[k], d)];
          if (slot == k) {
            slot = SQL_KEYWORD_COUNT;
            --placed;
          }
        }
      }
    }
  }
  return t;
}

}  // namespace

constexpr KeywordHash KeywordSet::HASH = MakeKeywordHash();

struct KeywordSet::Storage {
  int holders;
  // The blocks follow, in the order of TABLE.sorted.
  unsigned char* Blocks() { return reinterpret_cast<unsigned char*>(this + 1); }
};

void KeywordSet::Release(Storage* storage) noexcept {
  if (!storage || --storage->holders > 0) return;
  // A copy of a keyword that outlives every set still points into the
  // storage: it stays, rather than leave that string dangling.
  unsigned char* at = storage->Blocks();
  for (const TableFacts::Entry& e : TABLE.sorted) {
    std::int32_t references;
    std::memcpy(&references, at + 8, sizeof references);
    if (references != 1) return;
    at += TableFacts::BlockBytes(e.length);
  }
  std::free(storage);
}

KeywordSet::KeywordSet()
    : nodes_(arena_, sizeof arena_),
      tree_(KeywordLess(), KeywordNodeAllocator<rstring>(&nodes_)),
      hasLongElement_(TABLE.hasLongElement),
      allLower_(TABLE.allLower) {
  std::memcpy(filter_, TABLE.filter, sizeof filter_);
}

const KeywordSet::Tree& KeywordSet::Built() const {
  if (!built_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> hold(building_);
    // A Fill() that fails changes nothing and leaves the flag unset: the
    // next use tries again.
    if (!built_.load(std::memory_order_relaxed)) {
      Fill();
      built_.store(true, std::memory_order_release);
    }
  }
  return tree_;
}

void KeywordSet::Fill() const {
  static_assert(sizeof(Storage) % 4 == 0, "the blocks after the storage header are aligned");
  void* memory = rstring::allocate_storage(sizeof(Storage) + TABLE.storageBytes);
  storage_.storage = static_cast<Storage*>(memory);
  storage_.storage->holders = 1;
  // In sorted order every entry belongs behind the last one, which the end
  // hint checks with a single comparison instead of a descent.
  unsigned char* at = storage_.storage->Blocks();
  for (const TableFacts::Entry& e : TABLE.sorted) {
    tree_.emplace_hint(tree_.end(), rstring::pinned(at, e.chars, e.length));
    at += TableFacts::BlockBytes(e.length);
  }
}

KeywordSet::KeywordSet(const KeywordSet& other)
    : nodes_(arena_, sizeof arena_), tree_(KeywordLess(), KeywordNodeAllocator<rstring>(&nodes_)) {
  *this = other;
}

KeywordSet& KeywordSet::operator=(const KeywordSet& other) {
  if (this == &other) return *this;
  const Tree& source = other.Built();
  tree_.clear();
  for (const rstring& word : source) tree_.insert(tree_.end(), word);
  // Whatever this set held, its tree is filled now: nothing is left for a
  // first use to build.
  built_.store(true, std::memory_order_release);
  std::memcpy(filter_, other.filter_, sizeof filter_);
  hasLongElement_ = other.hasLongElement_;
  allLower_ = other.allLower_;
  onlyTable_ = other.onlyTable_;
  Storage* old = storage_.storage;
  storage_.storage = other.storage_.storage;
  if (storage_.storage) ++storage_.storage->holders;
  Release(old);
  return *this;
}

void KeywordSet::NoteElement(const rstring& word) {
  const unsigned char* p = Bytes(word);
  // The ordering ends a word at its first NUL.
  const void* nul = std::memchr(p, 0, std::size_t(word.length()));
  int n = nul ? int(static_cast<const unsigned char*>(nul) - p) : word.length();
  for (int i = 0; i < n; ++i)
    if (p[i] >= 'A' && p[i] <= 'Z') allLower_ = false;
  if (n > PROBE_MAX) {
    hasLongElement_ = true;
    return;
  }
  unsigned char folded[PROBE_MAX];
  for (int i = 0; i < n; ++i) folded[i] = SqlFoldLower(p[i]);
  unsigned h = Hash(folded, n);
  unsigned a = FilterBit(h, 0);
  unsigned b = FilterBit(h, 1);
  filter_[a / 64] |= std::uint64_t(1) << (a % 64);
  filter_[b / 64] |= std::uint64_t(1) << (b % 64);
}

std::pair<KeywordSet::const_iterator, bool> KeywordSet::insert(const rstring& word) {
  Built();
  std::pair<const_iterator, bool> r = tree_.insert(word);
  if (r.second) {
    NoteElement(*r.first);
    onlyTable_ = false;
  }
  return r;
}

KeywordSet::const_iterator KeywordSet::find(const rstring& word) const { return Built().find(word); }

bool KeywordSet::contains(const rstring& word) const { return Contains(word.c_str(), word.length(), &word); }

bool KeywordSet::contains(const char* p, int n) const { return Contains(p, n, nullptr); }

bool KeywordSet::Contains(const char* chars, int limit, const rstring* whole) const {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(chars);
  unsigned char folded[PROBE_MAX];
  int n = 0;
  // The ordering stops at the first NUL, so the probe does too.
  for (; n < limit && p[n] != 0; ++n) {
    if (n == PROBE_MAX) {
      if (!hasLongElement_) return false;
      const Tree& tree = Built();
      return tree.find(whole ? *whole : rstring(chars, chars + limit)) != tree.end();
    }
    folded[n] = SqlFoldLower(p[n]);
  }
  unsigned h = Hash(folded, n);
  unsigned a = FilterBit(h, 0);
  unsigned b = FilterBit(h, 1);
  if (!(filter_[a / 64] >> (a % 64) & 1) || !(filter_[b / 64] >> (b % 64) & 1)) return false;
  if (onlyTable_) {
    unsigned char head[KeywordHash::HEAD] = {};
    std::memcpy(head, folded, std::size_t(n < KeywordHash::HEAD ? n : KeywordHash::HEAD));
    return TableIndex(head, n, folded) != SQL_KEYWORD_COUNT;
  }
  KeywordProbe probe = {folded, n};
  const Tree& tree = Built();
  if (allLower_) return tree.find(KeywordLowerProbe{probe}) != tree.end();
  return tree.find(probe) != tree.end();
}
