// KeywordSet: the formatter's keyword lookup, an ordered set of rstring values
// compared without regard to the case of ASCII letters (KeywordLess).
#ifndef CORVELLA_SQL_KEYWORD_SET_H
#define CORVELLA_SQL_KEYWORD_SET_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <utility>

#include "plugins/sql/keyword_table.h"
#include "plugins/sql/rstring.h"
#include "plugins/sql/sql_chars.h"

// A word already folded to lower case, with no NUL inside: what a lookup
// compares against the tree so that only the element side needs folding.
struct KeywordProbe {
  const unsigned char* chars;
  int length;
};

// The same, for a tree whose elements hold no upper-case ASCII letter (the
// keyword table's): the element side then needs no folding either.
struct KeywordLowerProbe {
  KeywordProbe word;
};

// Orders words byte by byte after mapping 'A'-'Z' to 'a'-'z', bytes compared
// unsigned, up to the terminating NUL; a word that is a prefix of another
// comes first.
struct KeywordLess {
  using is_transparent = void;
  bool operator()(const rstring& a, const rstring& b) const;
  bool operator()(const rstring& a, const KeywordProbe& b) const;
  bool operator()(const KeywordProbe& a, const rstring& b) const;
  bool operator()(const rstring& a, const KeywordLowerProbe& b) const;
  bool operator()(const KeywordLowerProbe& a, const rstring& b) const;
};

// The tree's node storage: a buffer inside the set, handed out front to back,
// and the heap once the buffer is used up. Buffer nodes go back only with the
// set itself. The bump is inline, where a memory resource costs a virtual
// call for each of the table's nodes on every construction.
class KeywordNodeArena {
 public:
  KeywordNodeArena(unsigned char* buffer, std::size_t size) noexcept
      : next_(reinterpret_cast<std::uintptr_t>(buffer)), begin_(next_), end_(next_ + size) {}
  KeywordNodeArena(const KeywordNodeArena&) = delete;
  KeywordNodeArena& operator=(const KeywordNodeArena&) = delete;

  void* allocate(std::size_t bytes, std::size_t align) {
    std::uintptr_t at = (next_ + (align - 1)) & ~std::uintptr_t(align - 1);
    if (at <= end_ && bytes <= end_ - at) {
      next_ = at + bytes;
      return reinterpret_cast<void*>(at);
    }
    return ::operator new(bytes);
  }
  void deallocate(void* p) noexcept {
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
    if (at < begin_ || at >= end_) ::operator delete(p);
  }

 private:
  std::uintptr_t next_;
  const std::uintptr_t begin_;
  const std::uintptr_t end_;
};

template <class T>
struct KeywordNodeAllocator {
  using value_type = T;
  explicit KeywordNodeAllocator(KeywordNodeArena* a) noexcept : arena(a) {}
  template <class U>
  KeywordNodeAllocator(const KeywordNodeAllocator<U>& other) noexcept : arena(other.arena) {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(arena->allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { arena->deallocate(p); }
  friend bool operator==(const KeywordNodeAllocator& a, const KeywordNodeAllocator& b) { return a.arena == b.arena; }
  friend bool operator!=(const KeywordNodeAllocator& a, const KeywordNodeAllocator& b) { return a.arena != b.arena; }

  KeywordNodeArena* arena;
};

// A perfect hash of SqlKeywordTable's words: each word of the table has a
// slot of its own, so that a lookup is one hash and one compare. A word's
// hash is taken from its length and its head: its first sixteen bytes (or
// fewer), ASCII letters in lower case, zero past the word.
struct KeywordHash {
  static const int BUCKET_BITS = 8;
  static const int SLOT_BITS = 10;
  // How many bytes of a word the hash and the first compare take.
  static const int HEAD = 16;

  // What a bucket's words are moved by in the slots, found when the table
  // is built (keyword_set.cpp).
  unsigned char displacement[1 << BUCKET_BITS];
  // The table's index of the word in each slot, SQL_KEYWORD_COUNT for none:
  // that entry's length is 0, which no word has, so that a lookup compares
  // the same way whether the slot is taken or not.
  std::int16_t word[1 << SLOT_BITS];
  // Each table word's head and length.
  alignas(16) unsigned char head[SQL_KEYWORD_COUNT + 1][HEAD];
  unsigned char length[SQL_KEYWORD_COUNT + 1];
  int longest;

  // The head read as four little-endian 32-bit numbers, and the length.
  static constexpr std::uint32_t Of(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, int n) {
    std::uint32_t x = a * 0x9E3779B1u + b * 0x85EBCA77u + c * 0xC2B2AE3Du + d * 0x27D4EB2Fu + std::uint32_t(n) * 0x165667B1u;
    x ^= x >> 15;
    return x * 0x2C1B3C6Du;
  }
  static constexpr unsigned Slot(std::uint32_t h, unsigned displacement) {
    return ((h ^ displacement * 0x9E3779B9u) * 0x85EBCA6Bu) >> (32 - SLOT_BITS);
  }
};

class KeywordSet {
 public:
  using Tree = std::set<rstring, KeywordLess, KeywordNodeAllocator<rstring>>;
  using const_iterator = Tree::const_iterator;

  // Holds the words of SqlKeywordTable. The tree of them is built the first
  // time something needs it (insert, find, iteration, a copy), once even
  // when several threads ask at once; until then contains() answers from the
  // table itself. A formatter built for one call and asked only whether
  // words are keywords (what the plug-in does) never builds it.
  KeywordSet();
  // A copy has its own tree; its elements share their blocks with the
  // original's, as copies of rstring do.
  KeywordSet(const KeywordSet& other);
  KeywordSet& operator=(const KeywordSet& other);

  std::pair<const_iterator, bool> insert(const rstring& word);
  const_iterator find(const rstring& word) const;
  const_iterator begin() const { return Built().begin(); }
  const_iterator end() const { return Built().end(); }
  std::size_t size() const { return onlyTable_ ? std::size_t(SQL_KEYWORD_COUNT) : tree_.size(); }
  bool contains(const rstring& word) const;
  // The same answer for the n bytes at p as for an rstring of them, without
  // making one (but for a word longer than any probe, when the set has such
  // elements).
  bool contains(const char* p, int n) const;
  // Whether the set holds the table's words and no others, so that
  // TableIndex answers for it.
  bool table_only() const { return onlyTable_; }
  // Which word of SqlKeywordTable the word of n bytes at `word` is, letter
  // case ignored, or SQL_KEYWORD_COUNT for none; `head` is the word's head
  // (KeywordHash). Inline: the formatter asks it for every word.
  static int TableIndex(const unsigned char* head, int n, const unsigned char* word) {
    if (n > HASH.longest) return SQL_KEYWORD_COUNT;
    std::uint32_t lanes[4];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(lanes, head, sizeof lanes);
#else
    for (int i = 0; i < 4; ++i)
      lanes[i] = std::uint32_t(head[4 * i]) | std::uint32_t(head[4 * i + 1]) << 8 |
                 std::uint32_t(head[4 * i + 2]) << 16 | std::uint32_t(head[4 * i + 3]) << 24;
#endif
    const std::uint32_t h = KeywordHash::Of(lanes[0], lanes[1], lanes[2], lanes[3], n);
    const int k = HASH.word[KeywordHash::Slot(h, HASH.displacement[h >> (32 - KeywordHash::BUCKET_BITS)])];
    if (HASH.length[k] != n || std::memcmp(HASH.head[k], head, KeywordHash::HEAD) != 0) return SQL_KEYWORD_COUNT;
    for (int i = KeywordHash::HEAD; i < n; ++i)
      if (SqlFoldLower(word[i]) != static_cast<unsigned char>(SqlKeywordTable[k][i])) return SQL_KEYWORD_COUNT;
    return k;
  }

 private:
  // Lookups fold the word once into a buffer of this size; longer words go
  // the slow way through the two-sided comparison.
  static const int PROBE_MAX = 32;
  static const int FILTER_BITS = 4096;

  // What the build derives from the keyword table (keyword_set.cpp): the
  // entries in the set's order, and the filter and flags they produce.
  struct TableFacts;
  static const TableFacts TABLE;
  static const KeywordHash HASH;

  void NoteElement(const rstring& word);
  const Tree& Built() const;
  void Fill() const;
  // `whole` is the word as an rstring when the caller has one.
  bool Contains(const char* p, int n, const rstring* whole) const;
  static constexpr unsigned Hash(const unsigned char* folded, int n) {
    // Length and the outer bytes tell the table's words apart well
    // enough for a filter, at the cost of one multiplication.
    unsigned edges = n == 0 ? 0
                            : unsigned(folded[0]) << 24 | unsigned(folded[n > 1]) << 16 | unsigned(folded[n - 1]) << 8 |
                                  unsigned(folded[n > 2 ? n - 2 : 0]);
    return (edges ^ unsigned(n) * 0x9E3779B1u) * 0x85EBCA6Bu;
  }
  // Two filter bits from the well-mixed high bits of the hash.
  static constexpr unsigned FilterBit(unsigned h, int which) {
    return which == 0 ? h >> 20 : (h >> 8) & (FILTER_BITS - 1);
  }

  // The tree's nodes come from an arena inside the set, sized for the
  // table (a node is four pointer-sized fields and the rstring), so that
  // building the set allocates nothing on the heap but the keywords' own
  // blocks. Elements inserted beyond the table spill to the heap.
  static const std::size_t ARENA_BYTES = SQL_KEYWORD_COUNT * (4 * sizeof(void*) + sizeof(void*));
  alignas(std::max_align_t) unsigned char arena_[ARENA_BYTES];
  KeywordNodeArena nodes_;
  // The table's keyword blocks, all in one heap allocation that holds one
  // reference on each (rstring::pinned): 505 allocations and releases per
  // set were most of the cost of building one. A set and its copies share
  // it; the last of them frees it, after the tree has let go of its
  // elements. Declared before the tree, so that it goes after it.
  struct Storage;
  struct StorageHold {
    Storage* storage = nullptr;
    StorageHold() = default;
    StorageHold(const StorageHold&) = delete;
    StorageHold& operator=(const StorageHold&) = delete;
    ~StorageHold() { Release(storage); }
  };
  static void Release(Storage* storage) noexcept;
  // Both filled by the first Built(), from a const set too: under the lock,
  // and by one thread only. (No std::call_once: an exhausted heap while
  // filling would have to unwind through the C library's once.)
  mutable StorageHold storage_;
  mutable Tree tree_;
  mutable std::mutex building_;
  mutable std::atomic<bool> built_{false};
  // Nothing has been added to the table's words: the table answers.
  bool onlyTable_ = true;
  // A Bloom filter over the folded elements, two bits each: most words that
  // are no keyword are turned away here without a descent. It only ever
  // says "maybe", so the table or the tree stays the one source of truth.
  std::uint64_t filter_[FILTER_BITS / 64];
  bool hasLongElement_ = false;
  bool allLower_ = true;
};

#endif
