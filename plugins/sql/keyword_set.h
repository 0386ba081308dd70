// KeywordSet: the formatter's keyword lookup, an ordered set of rstring values
// compared without regard to the case of ASCII letters (KeywordLess).
#ifndef CORVELLA_SQL_KEYWORD_SET_H
#define CORVELLA_SQL_KEYWORD_SET_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <set>
#include <utility>

#include "plugins/sql/keyword_table.h"
#include "plugins/sql/rstring.h"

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

 private:
  // Lookups fold the word once into a buffer of this size; longer words go
  // the slow way through the two-sided comparison.
  static const int PROBE_MAX = 32;
  static const int FILTER_BITS = 4096;

  // What the build derives from the keyword table (keyword_set.cpp): the
  // entries in the set's order, and the filter and flags they produce.
  struct TableFacts;
  static const TableFacts TABLE;

  void NoteElement(const rstring& word);
  const Tree& Built() const;
  void Fill() const;
  bool TableContains(const KeywordProbe& probe) const;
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
