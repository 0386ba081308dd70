// KeywordSet: the formatter's keyword lookup, an ordered set of rstring values
// compared without regard to the case of ASCII letters (KeywordLess).
#ifndef CORVELLA_SQL_KEYWORD_SET_H
#define CORVELLA_SQL_KEYWORD_SET_H

#include <cstddef>
#include <cstdint>
#include <memory_resource>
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

class KeywordSet {
 public:
  using Tree = std::pmr::set<rstring, KeywordLess>;
  using const_iterator = Tree::const_iterator;

  // Fills the set from SqlKeywordTable, last entry first.
  KeywordSet();
  // A copy has its own tree; its elements share their blocks with the
  // original's, as copies of rstring do.
  KeywordSet(const KeywordSet& other);
  KeywordSet& operator=(const KeywordSet& other);

  std::pair<const_iterator, bool> insert(const rstring& word);
  const_iterator find(const rstring& word) const;
  const_iterator begin() const { return tree_.begin(); }
  const_iterator end() const { return tree_.end(); }
  std::size_t size() const { return tree_.size(); }
  bool contains(const rstring& word) const;

 private:
  // Lookups fold the word once into a buffer of this size; longer words go
  // the slow way through the two-sided comparison.
  static const int PROBE_MAX = 32;
  static const int FILTER_BITS = 4096;

  void NoteElement(const rstring& word);
  static unsigned Hash(const unsigned char* folded, int n) {
    // Length and the outer bytes tell the table's words apart well
    // enough for a filter, at the cost of one multiplication.
    unsigned edges = n == 0 ? 0
                            : unsigned(folded[0]) << 24 | unsigned(folded[n > 1]) << 16 | unsigned(folded[n - 1]) << 8 |
                                  unsigned(folded[n > 2 ? n - 2 : 0]);
    return (edges ^ unsigned(n) * 0x9E3779B1u) * 0x85EBCA6Bu;
  }
  // Two filter bits from the well-mixed high bits of the hash.
  static unsigned FilterBit(unsigned h, int which) { return which == 0 ? h >> 20 : (h >> 8) & (FILTER_BITS - 1); }

  // The tree's nodes come from an arena inside the set, sized for the
  // table (a node is four pointer-sized fields and the rstring), so that
  // building the set allocates nothing on the heap but the keywords' own
  // blocks. Elements inserted beyond the table spill to the heap.
  static const std::size_t ARENA_BYTES = SQL_KEYWORD_COUNT * (4 * sizeof(void*) + sizeof(void*));
  alignas(std::max_align_t) unsigned char arena_[ARENA_BYTES];
  std::pmr::monotonic_buffer_resource nodes_;
  Tree tree_;
  // A Bloom filter over the folded elements, two bits each: most words that
  // are no keyword are turned away here without a descent. It only ever
  // says "maybe", so the tree stays the one source of truth.
  std::uint64_t filter_[FILTER_BITS / 64] = {};
  bool hasLongElement_ = false;
  bool allLower_ = true;
};

#endif
