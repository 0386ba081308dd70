// Each input read, formatted (a long script in parts at once when it is the
// only one) and its outcome handed to the writer, which keeps the inputs'
// order whatever order the workers finish in.
#include "tools/sqlfmt/jobs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "plugins/sql/sql_formatter.h"
#include "tools/sqlfmt/files.h"
#include "tools/sqlfmt/messages.h"
#include "tools/sqlfmt/unified_diff.h"

namespace {

// One formatter for each set of settings in use, made at its first use and
// shared by the workers, which only read it.
class Formatters {
 public:
  const SqlFormatter& For(const Settings& s, bool crlf) {
    const int key = ((int(s.keywordCase.value) * 3 + int(s.identifierCase.value)) * 2 +
                     int(s.breakControlKeywords.value)) * 2 + int(crlf);
    std::lock_guard<std::mutex> hold(lock_);
    std::unique_ptr<SqlFormatter>& f = made_[key];
    if (!f) {
      f.reset(new SqlFormatter);
      f->keywordCase = s.keywordCase.value;
      f->identifierCase = s.identifierCase.value;
      f->breakOnControlKeywords = s.breakControlKeywords.value;
      f->crlfLineBreaks = crlf;
      // A file never ends in an empty line, so that --check, -i and an
      // editor that trims trailing blank lines agree.
      f->emptyLastLine = false;
    }
    return *f;
  }

 private:
  std::mutex lock_;
  std::map<int, std::unique_ptr<SqlFormatter>> made_;
};

// The outcome of one input, handed from the worker that did it to the
// thread that reports in order.
struct Outcome {
  bool done = false;
  bool failed = false;
  bool changed = false;
  bool crlf = false;  // the line breaks the formatter made
  std::string message;
  std::vector<SqlPiece> text;  // the formatted text, kept only for standard output
  std::string diff;            // with --diff
};

bool Same(const std::vector<SqlPiece>& text, const Bytes& bytes) {
  std::size_t at = 0;
  for (const SqlPiece& p : text) {
    std::size_t n = std::size_t(p.text.length() - p.from);
    if (n > bytes.size() - at || std::memcmp(p.text.c_str() + p.from, bytes.data() + at, n) != 0) return false;
    at += n;
  }
  return at == bytes.size();
}

// Long scripts are cut at slash lines and their parts formatted at once.
const std::size_t PARTS_FROM = std::size_t(256) << 10;
const std::size_t PART_BYTES = std::size_t(16) << 10;

std::vector<SqlPiece> Format(const SqlFormatter& formatter, const Bytes& bytes, unsigned threads) {
  if (threads <= 1 || bytes.size() < PARTS_FROM)
    return {SqlPiece{formatter.format(bytes.data(), bytes.size()), 0}};
  int parts = int(std::min<std::size_t>(threads * 4u, bytes.size() / PART_BYTES));
  return formatter.format_in_parts(bytes.data(), bytes.size(), parts,
                                   [threads](int count, const std::function<void(int)>& task) {
                                     std::atomic<int> next{0};
                                     auto work = [&] {
                                       for (int k; (k = next++) < count;) task(k);
                                     };
                                     std::vector<std::thread> helpers;
                                     for (unsigned h = 1; h < threads && int(h) < count; ++h) helpers.emplace_back(work);
                                     work();
                                     for (std::thread& t : helpers) t.join();
                                   });
}

// Whether the formatter's line breaks are CR LF for this text: as its
// first line break, unless the settings say.
bool UsesCrlf(LineEndings setting, const Bytes& bytes) {
  if (setting != LineEndings::Auto) return setting == LineEndings::Crlf;
  const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
  return lf && lf != bytes.data() && static_cast<const char*>(lf)[-1] == '\r';
}

void Process(Mode mode, Formatters& formatters, const Input& in, unsigned threads, Outcome* out) {
  Bytes bytes;
  struct stat info {};
  if (!ReadInput(in.name, in.isStdin, &bytes, &info, &out->message)) {
    out->failed = true;
    return;
  }
  try {
    std::vector<SqlPiece> text;
    out->crlf = UsesCrlf(in.settings->lineEndings.value, bytes);
    if (in.leftAlone) {
      if (bytes.size() > std::size_t(RSTRING_MAX_LENGTH)) throw rstring_too_long();
      text.push_back(SqlPiece{rstring(bytes.data(), bytes.data() + bytes.size()), 0});
    } else {
      text = Format(formatters.For(*in.settings, out->crlf), bytes, threads);
    }
    out->changed = !Same(text, bytes);
    if (mode == Mode::InPlace) {
      if (out->changed && !Replace(in.name, text, info, &out->message)) out->failed = true;
    } else if (mode == Mode::Print) {
      out->text = text;
    } else if (mode == Mode::Diff && out->changed) {
      std::string after;
      for (const SqlPiece& p : text) after.append(p.text.c_str() + p.from, std::size_t(p.text.length() - p.from));
      out->diff = UnifiedDiff(bytes.data(), bytes.size(), after.data(), after.size(), in.name);
    }
  } catch (const rstring_too_long&) {
    out->message = "the formatted text of '" + in.name + "' would pass the " + FormatterLimit() + "; left as it was";
    out->failed = true;
  } catch (const std::bad_alloc&) {
    out->message = "'" + in.name + "' is too large to format in the memory available";
    out->failed = true;
  }
}

}  // namespace

int FormatInputs(const Options& opt, const std::vector<Input>& inputs) {
  unsigned jobs = opt.Jobs();
  jobs = unsigned(std::min<std::size_t>(jobs, std::max<std::size_t>(inputs.size(), 1)));
  // Workers run ahead of the writer by a few files at most, so that the
  // formatted texts waiting for their turn stay few.
  const std::size_t ahead = 2 * std::size_t(jobs);
  std::vector<Outcome> outcomes(inputs.size());
  Formatters formatters;
  std::mutex lock;
  std::condition_variable changed;
  std::size_t next = 0;
  std::size_t reported = 0;
  auto work = [&] {
    for (;;) {
      std::size_t k;
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return next >= inputs.size() || next < reported + ahead; });
        if (next >= inputs.size()) return;
        k = next++;
      }
      Outcome result;
      Process(opt.mode, formatters, inputs[k], 1, &result);
      {
        std::lock_guard<std::mutex> hold(lock);
        outcomes[k] = std::move(result);
        outcomes[k].done = true;
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  if (jobs > 1)
    for (unsigned w = 0; w < jobs; ++w) workers.emplace_back(work);

  bool trouble = false;
  bool anyChanged = false;
  bool outputFailed = false;
  bool endsLine = true;
  bool lastCrlf = false;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    Outcome o;
    if (jobs > 1) {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return outcomes[k].done; });
      o = std::move(outcomes[k]);
      outcomes[k] = Outcome();
    } else {
      Process(opt.mode, formatters, inputs[k], opt.Jobs(), &o);
    }
    if (!o.message.empty()) Complain(o.message);
    if (o.failed) trouble = true;
    if (!o.failed && o.changed) anyChanged = true;
    if (!o.failed && opt.mode == Mode::Check && o.changed) std::printf("%s\n", inputs[k].name.c_str());
    if (!o.failed && opt.mode == Mode::Print && !outputFailed) {
      // One file's text ends before the next one's begins.
      if (!endsLine) {
        const char* br = lastCrlf ? "\r\n" : "\n";
        if (!WriteAll(1, br, std::strlen(br))) outputFailed = true;
      }
      for (const SqlPiece& p : o.text) {
        int n = p.text.length() - p.from;
        if (n <= 0) continue;
        if (!WriteAll(1, p.text.c_str() + p.from, std::size_t(n))) outputFailed = true;
        endsLine = p.text.c_str()[p.text.length() - 1] == '\n';
        lastCrlf = o.crlf;
      }
    }
    if (!o.failed && opt.mode == Mode::Diff && !o.diff.empty() && !outputFailed)
      if (!WriteAll(1, o.diff.data(), o.diff.size())) outputFailed = true;
    {
      std::lock_guard<std::mutex> hold(lock);
      reported = k + 1;
    }
    changed.notify_all();
  }
  for (std::thread& t : workers) t.join();
  if (std::fflush(stdout) != 0) outputFailed = true;
  if (outputFailed) {
    Complain(std::string("cannot write standard output: ") + std::strerror(errno));
    return EXIT_TROUBLE;
  }
  if (trouble) return EXIT_TROUBLE;
  return (opt.mode == Mode::Check || opt.mode == Mode::Diff) && anyChanged ? EXIT_CHANGED : 0;
}
