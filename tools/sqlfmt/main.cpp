// corvella-sqlfmt: the SQL plug-in's formatter on files or standard input,
// for scripts and editors. Output is exactly what the plug-in returns, with
// LF line ends unless --crlf asks for CR LF.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "plugins/sql/sql_formatter.h"

#ifndef CORVELLA_VERSION
#define CORVELLA_VERSION "unknown"
#endif

namespace {

const char PROGRAM[] = "corvella-sqlfmt";

void Usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: %s [--crlf] [FILE...]\n"
               "Lays out Oracle SQL and PL/SQL scripts, one clause per line, keywords in\n"
               "lower case, and writes each formatted FILE to standard output in turn.\n"
               "With no FILE, or where FILE is -, reads standard input.\n"
               "\n"
               "  --crlf     end every line with CR LF (line feeds inside literals too)\n"
               "  --help     show this help and exit\n"
               "  --version  show the version and exit\n"
               "\n"
               "Exit status: 0 when every input was formatted, 1 when an input could not\n"
               "be read or the output could not be written, 2 for a wrong option.\n",
               PROGRAM);
}

// Files are bytes: no text-mode translation and no stop at a NUL.
bool ReadAll(std::FILE* f, std::vector<char>* bytes) {
  char chunk[65536];
  for (;;) {
    std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
    bytes->insert(bytes->end(), chunk, chunk + n);
    if (n < sizeof chunk) return !std::ferror(f);
  }
}

bool WriteFormatted(const rstring& text, bool crlf) {
  const char* p = text.c_str();
  std::size_t n = std::size_t(text.length());
  if (!crlf) return std::fwrite(p, 1, n, stdout) == n;
  // A line feed that already follows a carriage return (inside a literal
  // from a CR LF file) keeps its one CR.
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != '\n' || (i > 0 && p[i - 1] == '\r')) continue;
    if (std::fwrite(p + start, 1, i - start, stdout) != i - start || std::fputs("\r\n", stdout) == EOF) return false;
    start = i + 1;
  }
  return std::fwrite(p + start, 1, n - start, stdout) == n - start;
}

struct FileCloser {
  std::FILE* f;
  ~FileCloser() {
    if (f && f != stdin) std::fclose(f);
  }
};

// Formats one input; false when it could not be read or formatted.
bool FormatOne(const char* name, bool crlf, bool* outputFailed) {
  bool isStdin = std::strcmp(name, "-") == 0;
  const char* shown = isStdin ? "standard input" : name;
  FileCloser in{isStdin ? stdin : std::fopen(name, "rb")};
  if (!in.f) {
    std::fprintf(stderr, "%s: cannot open '%s': %s\n", PROGRAM, shown, std::strerror(errno));
    return false;
  }
  try {
    std::vector<char> bytes;
    if (!ReadAll(in.f, &bytes)) {
      std::fprintf(stderr, "%s: cannot read '%s': %s\n", PROGRAM, shown, std::strerror(errno));
      return false;
    }
    SqlFormatter formatter;
    rstring result = formatter.format(bytes.data(), bytes.size());
    if (!WriteFormatted(result, crlf)) *outputFailed = true;
    return true;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: '%s' is too large to format in the memory available\n", PROGRAM, shown);
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // Keep CR LF and ^Z bytes as they are, and write our own line ends.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  bool crlf = false;
  std::vector<const char*> files;
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (optionsDone || a[0] != '-' || std::strcmp(a, "-") == 0) {
      files.push_back(a);
    } else if (std::strcmp(a, "--") == 0) {
      optionsDone = true;
    } else if (std::strcmp(a, "--crlf") == 0) {
      crlf = true;
    } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      Usage(stdout);
      return 0;
    } else if (std::strcmp(a, "--version") == 0) {
      std::printf("%s %s\n", PROGRAM, CORVELLA_VERSION);
      return 0;
    } else {
      std::fprintf(stderr, "%s: unknown option '%s'\n", PROGRAM, a);
      std::fprintf(stderr, "Try '%s --help'.\n", PROGRAM);
      return 2;
    }
  }
  if (files.empty()) files.push_back("-");

  bool allRead = true;
  bool outputFailed = false;
  for (const char* name : files) {
    if (!FormatOne(name, crlf, &outputFailed)) allRead = false;
    if (outputFailed) break;
  }
  if (std::fflush(stdout) != 0) outputFailed = true;
  if (outputFailed) {
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", PROGRAM, std::strerror(errno));
    return 1;
  }
  return allRead ? 0 : 1;
}
