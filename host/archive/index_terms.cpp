// The trigram tokenizer that drops a text's repeated terms; see index_terms.h.
#include "host/archive/index_terms.h"

#include <cstdint>
#include <new>
#include <vector>

namespace archive {

namespace {

// The built-in tokenizer, found before this one takes its name.
struct Module {
  fts5_tokenizer builtin;
  void* builtinData;
};

// One per index that uses the tokenizer: the built-in one's instance, and
// room for the terms seen in the text at hand (a table of open addressing,
// one slot per two bytes of text and never under 64).
struct Instance {
  Module* module;
  Fts5Tokenizer* builtin;
  struct Term {
    uint64_t head, tail;  // the term's bytes, with its length in tail's top byte; 0, 0 when free
  };
  std::vector<Term> seen;
};

// What one text's tokenizing passes along.
struct Once {
  Instance* instance;
  void* context;
  int (*token)(void*, int, const char*, int, int, int);
};

constexpr int MAX_PACKED = 15;

int PassOnce(void* p, int flags, const char* term, int bytes, int start, int end) {
  Once& once = *static_cast<Once*>(p);
  if (bytes <= 0 || bytes > MAX_PACKED || (flags & FTS5_TOKEN_COLOCATED))
    return once.token(once.context, flags, term, bytes, start, end);
  // Byte by byte: no store of a varying width to load again whole.
  Instance::Term key = {0, static_cast<uint64_t>(bytes) << 56};
  for (int i = 0; i < bytes; ++i) {
    const uint64_t b = static_cast<unsigned char>(term[i]);
    if (i < 8) {
      key.head |= b << (8 * i);
    } else {
      key.tail |= b << (8 * (i - 8));
    }
  }
  std::vector<Instance::Term>& seen = once.instance->seen;
  const std::size_t mask = seen.size() - 1;
  std::size_t slot = static_cast<std::size_t>((key.head * 0x9E3779B97F4A7C15ull ^ key.tail) >> 20) & mask;
  while (seen[slot].tail != 0) {
    if (seen[slot].head == key.head && seen[slot].tail == key.tail) return SQLITE_OK;
    slot = (slot + 1) & mask;
  }
  seen[slot] = key;
  return once.token(once.context, flags, term, bytes, start, end);
}

int Create(void* data, const char** args, int count, Fts5Tokenizer** out) {
  Module* module = static_cast<Module*>(data);
  Instance* instance = new (std::nothrow) Instance{module, nullptr, {}};
  if (!instance) return SQLITE_NOMEM;
  const int rc = module->builtin.xCreate(module->builtinData, args, count, &instance->builtin);
  if (rc != SQLITE_OK) {
    delete instance;
    return rc;
  }
  *out = reinterpret_cast<Fts5Tokenizer*>(instance);
  return SQLITE_OK;
}

void Delete(Fts5Tokenizer* tokenizer) {
  Instance* instance = reinterpret_cast<Instance*>(tokenizer);
  instance->module->builtin.xDelete(instance->builtin);
  delete instance;
}

int Tokenize(Fts5Tokenizer* tokenizer, void* context, int flags, const char* text, int bytes,
             int (*token)(void*, int, const char*, int, int, int)) {
  Instance* instance = reinterpret_cast<Instance*>(tokenizer);
  const fts5_tokenizer& builtin = instance->module->builtin;
  if (!(flags & FTS5_TOKENIZE_DOCUMENT)) return builtin.xTokenize(instance->builtin, context, flags, text, bytes, token);
  // Each trigram starts at a character of the text: at most `bytes` terms.
  std::size_t slots = 64;
  while (slots < 2 * static_cast<std::size_t>(bytes > 0 ? bytes : 0)) slots *= 2;
  try {
    instance->seen.assign(slots, Instance::Term{0, 0});
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  }
  Once once{instance, context, token};
  return builtin.xTokenize(instance->builtin, &once, flags, text, bytes, PassOnce);
}

void Destroy(void* data) { delete static_cast<Module*>(data); }

}  // namespace

bool UseEachTrigramOnce(sqlite3* db, std::string& error) {
  fts5_api* api = nullptr;
  {
    Statement s = Prepare(db, "SELECT fts5(?1)", error);
    if (!s) return false;
    sqlite3_bind_pointer(s.get(), 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(s.get());
  }
  Module* module = new (std::nothrow) Module();
  if (!api || !module || api->xFindTokenizer(api, "trigram", &module->builtinData, &module->builtin) != SQLITE_OK) {
    delete module;
    error = "the full-text index's trigram tokenizer is missing";
    return false;
  }
  fts5_tokenizer once = {Create, Delete, Tokenize};
  if (api->xCreateTokenizer(api, "trigram", module, &once, Destroy) != SQLITE_OK) {
    delete module;
    error = "the full-text index's tokenizer could not be set up";
    return false;
  }
  return true;
}

}  // namespace archive
