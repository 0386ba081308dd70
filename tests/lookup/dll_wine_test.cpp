// WebSearchLookup.dll and DictLookup.dll on the real platform, loaded as a
// host loads them, by name. The URL the shell receives is caught by
// registering a logging program as the open command of http and https.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "plugins/contract/plugin_contract.h"
#include "tests/support/plugin_dll.h"
#include "tests/support/text_convert.h"
#include "tests/support/url_log.h"
#include "tests/support/wine_desktop.h"

namespace {

struct Plugin {
  const char* file;
  const char* title;
  const char* urlHead;  // scheme, host and head
  const char* urlTail;
};

const Plugin PLUGINS[] = {
    {"WebSearchLookup.dll", "Google Lookup",
     "https://www.google.com/search?sourceid=navclient&ie=UTF-8&oe=UTF-8&q=", ""},
    {"DictLookup.dll", "LEO translate english->german", "https://dict.leo.org/?search=",
     "&searchLoc=0&relink=on&spellToler=std&sectHdr=on&tableBorder=1&cmpType=relaxed&lang=de"},
};

using wintest::LoadPluginDll;
using wintest::PluginDll;

const IMAGE_DATA_DIRECTORY& Directory(HMODULE module, int entry) {
  auto* base = reinterpret_cast<const BYTE*>(module);
  auto* nt =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  return nt->OptionalHeader.DataDirectory[entry];
}

std::vector<std::string> ExportNames(HMODULE module) {
  auto* base = reinterpret_cast<const BYTE*>(module);
  auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(
      base + Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress);
  auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::vector<std::string> out;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) out.emplace_back(reinterpret_cast<const char*>(base + names[i]));
  return out;
}

// The DLLs the module imports from, upper-cased.
std::vector<std::string> ImportedDlls(HMODULE module) {
  auto* base = reinterpret_cast<const BYTE*>(module);
  auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(
      base + Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress);
  std::vector<std::string> out;
  for (; entry->Name != 0; ++entry) {
    std::string name = reinterpret_cast<const char*>(base + entry->Name);
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    out.push_back(name);
  }
  return out;
}

std::wstring FolderOfThisProgram() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L"\\/") + 1);
}

// An 8-bit text in the code page (1252 here) as the system widens it.
std::wstring Widened1252(const std::string& text) {
  const int n = MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

// Points the open command of one URL scheme at the logger, in HKCR itself:
// the shell does not look at an override under HKCU\Software\Classes.
class SchemeHandler {
 public:
  SchemeHandler(const wchar_t* scheme, const std::wstring& command) {
    key_ = std::wstring(scheme) + L"\\shell\\open\\command";
    HKEY key;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return;
    wchar_t old[1024];
    DWORD size = sizeof old;
    DWORD type = 0;
    if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      hadOld_ = true;
      old_.assign(old, size / sizeof(wchar_t));
    }
    ok_ = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                         static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  ~SchemeHandler() {
    HKEY key;
    if (!ok_ || RegOpenKeyExW(HKEY_CLASSES_ROOT, key_.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    if (hadOld_)
      RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(old_.c_str()),
                     static_cast<DWORD>(old_.size() * sizeof(wchar_t)));
    else
      RegDeleteValueW(key, nullptr);
    RegCloseKey(key);
  }
  bool ok() const { return ok_; }

 private:
  std::wstring key_;
  std::wstring old_;
  bool hadOld_ = false;
  bool ok_ = false;
};

// For the whole program the logger stands in for the browser, so that no
// test starts the real one through Wine's own handler.
class LoggerAsBrowser : public ::testing::Environment {
 public:
  void SetUp() override {
    logger = FolderOfThisProgram() + L"url_logger.exe";
    const std::wstring command = L"\"" + logger + L"\" \"%1\"";
    http_ = new SchemeHandler(L"http", command);
    https_ = new SchemeHandler(L"https", command);
  }
  void TearDown() override {
    delete https_;
    delete http_;
  }
  bool ok() const { return http_->ok() && https_->ok(); }

  std::wstring logger;

 private:
  SchemeHandler* http_ = nullptr;
  SchemeHandler* https_ = nullptr;
};

LoggerAsBrowser* const browser =
    static_cast<LoggerAsBrowser*>(::testing::AddGlobalTestEnvironment(new LoggerAsBrowser));

class LookupDllTest : public ::testing::TestWithParam<Plugin> {
 protected:
  void SetUp() override {
    plugin_ = LoadPluginDll(GetParam().file);
    ASSERT_NE(plugin_.module, nullptr) << GetParam().file << " not found";
    ASSERT_TRUE(plugin_.Complete()) << "an entry point is missing";
  }
  void TearDown() override {
    if (plugin_.module) FreeLibrary(plugin_.module);
  }
  PluginDll plugin_;
};

TEST_P(LookupDllTest, ExportsTheFiveEntryPointsAndImportsOnlySystemDlls) {
  EXPECT_EQ(ExportNames(plugin_.module),
            (std::vector<std::string>{"FreeBuffer", "FreeBufferW", "GetTitle", "ProcessBuffer", "ProcessBufferW"}));
  for (const std::string& dll : ImportedDlls(plugin_.module)) {
    SCOPED_TRACE(dll);
    EXPECT_TRUE(dll == "KERNEL32.DLL" || dll == "MSVCRT.DLL" || dll == "SHELL32.DLL");
  }
}

TEST_P(LookupDllTest, TitleIsOnePointerWithTheSameText) {
  const char* first = plugin_.GetTitle();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, GetParam().title);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(plugin_.GetTitle(), first);
}

// Each text processed twice, by one road's pair of entry points: two fresh
// copies, neither of them the input, each holding the text until it is freed.
template <typename Text, typename Process, typename Free>
void ExpectFreshCopies(std::initializer_list<Text> texts, Process process, Free release) {
  int row = 0;
  for (const Text& text : texts) {
    SCOPED_TRACE("text " + std::to_string(row++) + " of " + std::to_string(text.size()) + " units");
    auto* first = process(text.c_str());
    auto* second = process(text.c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first, text.c_str());
    EXPECT_EQ(Text(first), text);
    release(first);
    EXPECT_EQ(Text(second), text);
    release(second);
  }
}

TEST_P(LookupDllTest, ReturnsFreshCopiesOfItsInput) {
  plugin_.FreeBuffer(nullptr);
  ExpectFreshCopies<std::string>({"", "  lead and trail \r\n",
                                  "C++ & M\xFC"
                                  "ller #1 100%"},
                                 plugin_.ProcessBuffer, plugin_.FreeBuffer);
}

TEST_P(LookupDllTest, UnicodeRoadReturnsFreshCopiesOfItsInput) {
  plugin_.FreeBufferW(nullptr);
  ExpectFreshCopies<std::wstring>({L"", L"\u65e5\u672c\u8a9e", L"\u03a9\u03bc\u03ad\u03b3\u03b1 \U0001F600\r\n",
                                   std::wstring(L"lone ") + wchar_t(0xD800) + L" " + wchar_t(0xDFFF)},
                                  plugin_.ProcessBufferW, plugin_.FreeBufferW);
}

INSTANTIATE_TEST_SUITE_P(Plugins, LookupDllTest, ::testing::ValuesIn(PLUGINS),
                         [](const ::testing::TestParamInfo<Plugin>& info) {
                           return std::string(info.param.file).substr(0, std::string(info.param.file).find('.'));
                         });

// What the shell hands the registered program, for a table of texts.
class LookupUrlTest : public ::testing::Test {
 protected:
  // The command line the logger was started with for one ProcessBuffer call,
  // or "<none>" when it did not run within a few seconds.
  template <class Char>
  std::wstring CommandLineFor(const PluginDll& plugin, const std::basic_string<Char>& text) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string log = std::string(folder) + "corvella-url-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(++calls_) + ".log";
    DeleteFileA(log.c_str());
    wintest::SetUrlLog(log);
    if constexpr (sizeof(Char) == 1)
      plugin.FreeBuffer(plugin.ProcessBuffer(text.c_str()));
    else
      plugin.FreeBufferW(plugin.ProcessBufferW(text.c_str()));
    std::vector<std::wstring> lines;
    const bool logged = wintest::PumpUntil([&] { return !(lines = wintest::LoggedCommandLines(log)).empty(); }, 5000);
    wintest::SetUrlLog("");
    if (!logged) return L"<none>";
    DeleteFileA(log.c_str());
    return lines.size() == 1 ? lines[0] : L"<" + std::to_wstring(lines.size()) + L" command lines>";
  }

  int calls_ = 0;
};

TEST_F(LookupUrlTest, ShellReceivesTheQueryUrlByteForByte) {
  ASSERT_TRUE(browser->ok()) << "cannot register the logger in HKCR";
  const struct {
    const char* text;
    const char* query;
  } cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  C++  &  M\xFC"
       "ller ",
       "C%2B%2B+%26+M%C3%BCller+"},
      {"AT&T #1 100% %41?", "AT%26T+%231+100%25+%2541%3F"},
      {"\"quoted\" 'single' a\vb", "%22quoted%22+%27single%27+a%0Bb"},
      {"\x80 \x81 \xFF", "%E2%82%AC+%C2%81+%C3%BF"},
  };
  for (const Plugin& p : PLUGINS) {
    PluginDll plugin = LoadPluginDll(p.file);
    ASSERT_TRUE(plugin.module && plugin.ProcessBuffer && plugin.FreeBuffer) << p.file;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(p.file) + " " + testing::PrintToString(std::string(c.text)));
      const std::wstring url = textconv::WideOfUtf8(std::string(p.urlHead) + c.query + p.urlTail);
      // The shell puts the URL where the command has "%1", inside its quotes.
      EXPECT_EQ(CommandLineFor(plugin, std::string(c.text)), L"\"" + browser->logger + L"\" \"" + url + L"\"");
      // The same text by the Unicode road, as the system widens it.
      EXPECT_EQ(CommandLineFor(plugin, Widened1252(c.text)), L"\"" + browser->logger + L"\" \"" + url + L"\"")
          << "UTF-16";
    }
    FreeLibrary(plugin.module);
  }
}

// Texts no 8-bit code page holds reach the browser whole, by the Unicode road.
TEST_F(LookupUrlTest, ShellReceivesUnicodeTextAsItsUtf8) {
  ASSERT_TRUE(browser->ok()) << "cannot register the logger in HKCR";
  const struct {
    std::wstring text;
    const char* query;
  } cases[] = {
      {L"\u65e5\u672c\u8a9e", "%E6%97%A5%E6%9C%AC%E8%AA%9E"},
      {L"\u03a9\u03bc\u03ad\u03b3\u03b1 \U0001F600", "%CE%A9%CE%BC%CE%AD%CE%B3%CE%B1+%F0%9F%98%80"},
      {L" \u041e\u0442\u0447\u0451\u0442 & caf\u00e9\r\n", "%D0%9E%D1%82%D1%87%D1%91%D1%82+%26+caf%C3%A9+"},
      {std::wstring(L"x") + wchar_t(0xD83D) + L"#", "x%EF%BF%BD%23"},
  };
  for (const Plugin& p : PLUGINS) {
    PluginDll plugin = LoadPluginDll(p.file);
    ASSERT_TRUE(plugin.module && plugin.ProcessBufferW && plugin.FreeBufferW) << p.file;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(p.file) + " " + c.query);
      const std::wstring url = textconv::WideOfUtf8(std::string(p.urlHead) + c.query + p.urlTail);
      EXPECT_EQ(CommandLineFor(plugin, c.text), L"\"" + browser->logger + L"\" \"" + url + L"\"");
    }
    FreeLibrary(plugin.module);
  }
}

// A long selection would make a URL the shell cannot take (Wine's ends the
// process): the plug-in cuts the query, and the host lives on.
TEST_F(LookupUrlTest, LongTextsOpenOneUrlOfAtMostTheLimit) {
  ASSERT_TRUE(browser->ok()) << "cannot register the logger in HKCR";
  constexpr size_t MAX_URL_BYTES = 900;
  for (const Plugin& p : PLUGINS) {
    PluginDll plugin = LoadPluginDll(p.file);
    ASSERT_TRUE(plugin.module && plugin.ProcessBufferW && plugin.ProcessBuffer) << p.file;
    for (const wchar_t* word : {L"lorem", L"\u65e5\u672c\u8a9e"})
      for (size_t units : {700, 5000, 100000})
        for (bool wide : {true, false}) {
          std::wstring text;
          while (text.size() < units) text += (text.empty() ? L"" : L" ") + std::wstring(word);
          text.resize(units);
          if (!wide && word[0] != L'l') continue;
          SCOPED_TRACE(std::string(p.file) + " " + std::to_string(units) + (wide ? " UTF-16" : " 8-bit") +
                       (word[0] == L'l' ? " Latin" : " CJK"));
          const std::wstring line =
              wide ? CommandLineFor(plugin, text) : CommandLineFor(plugin, std::string(text.begin(), text.end()));
          const std::wstring head = L"\"" + browser->logger + L"\" \"" + textconv::WideOfUtf8(p.urlHead);
          const std::wstring tail = textconv::WideOfUtf8(p.urlTail) + L"\"";
          ASSERT_GE(line.size(), head.size() + tail.size()) << "no URL reached the shell";
          EXPECT_EQ(line.substr(0, head.size()), head);
          EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
          const size_t urlBytes = line.size() - head.size() + strlen(p.urlHead) - 1;
          // Uncut: a space is '+', a Latin letter itself, a CJK one three escapes.
          size_t whole = strlen(p.urlHead) + strlen(p.urlTail);
          for (wchar_t c : text) whole += c < 0x80 ? 1 : 9;
          if (whole <= MAX_URL_BYTES) {
            EXPECT_EQ(urlBytes, whole);
          } else {
            EXPECT_LE(urlBytes, MAX_URL_BYTES);
            EXPECT_GT(urlBytes, MAX_URL_BYTES - 9) << "cut shorter than one character below the limit";
          }
        }
    FreeLibrary(plugin.module);
  }
}

}  // namespace
