// The host's history archive on the real platform: the archive opened beside
// the settings off the window's thread, a damaged one moved aside (found at
// opening, or by the check after it), and the
// clipboard's changes fed into it from other processes (clipboard_peer.exe),
// with the window of this process and the shipped hot-key library.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/archive/archive.h"
#include "host/win32/history_key_sealer.h"
#include "host/win32/host_app.h"
#include "host/win32/startup.h"
#include "tests/host/archive_fixture.h"
#include "tests/support/clipboard_peer.h"
#include "tests/support/host_session.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/text_convert.h"
#include "tests/support/wine_desktop.h"

namespace {

using namespace wintest;

const std::string BIN = host::ProgramFolder();

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.Make("corvella-history")); }
  void TearDown() override {
    if (HasFailure())
      for (const std::string& line : app.log()) printf("  host log: %s\n", line.c_str());
    app.Stop();
  }

  std::string Path(const std::string& name) const { return dir.path() + "\\" + name; }
  std::string DatabasePath() const { return Path(host::HISTORY_FILE_NAME); }

  host::HostApp::Config Config() const {
    host::HostApp::Config config;
    config.hookPath = BIN + "CorvellaHook.dll";
    config.pluginFolder = dir.path();
    config.quitOnClose = false;
    config.settings.hidden = true;
    config.historyPath = DatabasePath();
    return config;
  }
  bool StartAndWaitForTheArchive(const host::HostApp::Config& config) {
    if (!app.Start(config)) return false;
    return PumpUntil([this] { return !app.history().opening(); }, 10000);
  }

  bool Start(const host::HostApp::Config& config) {
    return StartAndWaitForTheArchive(config) && app.archive() != nullptr && app.hotKeysOn();
  }
  // `act` makes a clipboard change; true once the feed has looked at it and
  // kept a copy (Kept) or looked at it at all (Looked).
  bool Kept(const std::function<bool()>& act) {
    const uint32_t before = app.feed().kept();
    return act() && PumpUntil([&] { return app.feed().kept() > before; }, 5000);
  }
  bool Looked(const std::function<bool()>& act) {
    const uint32_t before = app.feed().looked();
    return act() && PumpUntil([&] { return app.feed().looked() > before; }, 5000);
  }
  // Every item, newest first (pinned ones first), once on the disk.
  std::vector<archive::Item> Items() {
    archive::Archive* a = app.archive();
    if (!a || !a->Flush()) return {};
    return a->Search(u"", 1000);
  }
  std::vector<std::u16string> Texts() {
    std::vector<std::u16string> texts;
    for (const archive::Item& item : Items()) texts.push_back(item.text);
    return texts;
  }

  testdir::ScratchDir dir;
  host::HostApp app;
};

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST_F(HistoryTest, TheArchiveOpensBesideTheSettingsAndIsHandedToTheWindowThread) {
  ASSERT_TRUE(app.Start(Config()));
  // The window is up before the archive: opening it happens elsewhere.
  ASSERT_TRUE(PumpUntil([this] { return app.archive() != nullptr; }, 10000)) << app.status();
  EXPECT_TRUE(Exists(DatabasePath()));
  EXPECT_TRUE(Exists(Path("CorvellaHistory.key")));
  EXPECT_EQ(app.history().openResult().state, archive::OpenResult::State::CREATED);
  EXPECT_EQ(app.archive()->Count(), 0);
  EXPECT_EQ(app.archive()->IntegrityCheck(), "ok");
  app.Stop();
  EXPECT_EQ(app.archive(), nullptr);

  // Again: the same database, opened as it was.
  ASSERT_TRUE(StartAndWaitForTheArchive(Config()));
  ASSERT_NE(app.archive(), nullptr);
  EXPECT_EQ(app.history().openResult().state, archive::OpenResult::State::OPENED);
}

TEST_F(HistoryTest, ADamagedOrForeignDatabaseIsMovedAsideAndTheStatusLineSaysSo) {
  const struct {
    const char* name;
    std::function<void()> spoil;
    const char* aside;
  } cases[] = {
      {"pages overwritten",
       [&] {
         std::fstream f(DatabasePath(), std::ios::in | std::ios::out | std::ios::binary);
         const std::string junk(8192, 'x');
         f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
       },
       "CorvellaHistory.db.bad"},
      // The key of another history, sealed for this user too: the pages do
      // not decrypt under it.
      {"another history's key",
       [&] {
         testdir::ScratchDir other;
         ASSERT_TRUE(other.Make("corvella-history-other"));
         host::HistoryKeySealer sealer;
         archive::ArchiveOptions options;
         options.path = other.path() + "\\" + host::HISTORY_FILE_NAME;
         options.sealer = &sealer;
         archive::OpenResult result;
         ASSERT_NE(archive::Archive::Open(std::move(options), result), nullptr) << result.message;
         ASSERT_TRUE(CopyFileA((other.path() + "\\CorvellaHistory.key").c_str(), Path("CorvellaHistory.key").c_str(),
                               FALSE));
       },
       "CorvellaHistory.db.bad.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StartAndWaitForTheArchive(Config()));
    ASSERT_NE(app.archive(), nullptr);
    app.archive()->Add(archive::ItemKind::TEXT, u"kept before", "test.exe");
    app.Stop();
    c.spoil();
    ASSERT_TRUE(StartAndWaitForTheArchive(Config()));
    ASSERT_NE(app.archive(), nullptr) << app.status();
    EXPECT_EQ(app.history().openResult().state, archive::OpenResult::State::REPLACED);
    EXPECT_TRUE(Exists(Path(c.aside)));
    EXPECT_NE(app.status().find(std::string("moved to ") + c.aside), std::string::npos) << app.status();
    bool logged = false;
    for (const std::string& line : app.log()) logged = logged || line.find(c.aside) != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(app.archive()->Count(), 0);
    EXPECT_EQ(app.archive()->IntegrityCheck(), "ok");
    app.Stop();
  }
}

// Damaged past the pages opening reads: the archive opens at once, and the
// check that follows moves it aside; the status line and the log say so.
TEST_F(HistoryTest, ADatabaseFoundDamagedAfterOpeningIsMovedAsideAndTheStatusLineSaysSo) {
  ASSERT_TRUE(StartAndWaitForTheArchive(Config()));
  ASSERT_NE(app.archive(), nullptr);
  for (int i = 0; i < 3000; ++i)
    app.archive()->Add(archive::ItemKind::TEXT,
                       u"old item " + archive::FromUtf8(std::to_string(i)) + u" " + std::u16string(600, u'o'),
                       "test.exe");
  ASSERT_TRUE(app.archive()->Flush());
  app.Stop();
  host::HistoryKeySealer sealer;
  archivetest::DamageMiddleItemsPage(DatabasePath(), sealer);

  ASSERT_TRUE(StartAndWaitForTheArchive(Config()));
  ASSERT_NE(app.archive(), nullptr) << app.status();
  EXPECT_EQ(app.history().openResult().state, archive::OpenResult::State::OPENED);
  ASSERT_TRUE(PumpUntil([this] { return app.status().find("its check failed") != std::string::npos; }, 20000))
      << app.status();
  EXPECT_NE(app.status().find("moved to CorvellaHistory.db.bad"), std::string::npos) << app.status();
  EXPECT_TRUE(Exists(DatabasePath() + ".bad"));
  bool logged = false;
  for (const std::string& line : app.log()) logged = logged || line.find("its check failed") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_EQ(app.archive()->IntegrityCheck(), "ok");
  EXPECT_TRUE(app.archive()->Search(u"old item").empty());
}

TEST_F(HistoryTest, AHistoryThatCannotBeMadeLeavesARunningHostThatSaysSo) {
  host::HostApp::Config config = Config();
  config.historyPath = Path("no such folder\\") + host::HISTORY_FILE_NAME;
  ASSERT_TRUE(StartAndWaitForTheArchive(config));
  EXPECT_EQ(app.archive(), nullptr);
  EXPECT_EQ(app.history().openResult().state, archive::OpenResult::State::FAILED);
  EXPECT_NE(app.status().find("The history could not be started"), std::string::npos) << app.status();
  EXPECT_TRUE(app.hotKeysOn());
}

TEST_F(HistoryTest, CopiesFromAnotherProgramAreKeptInOrderWithItsName) {
  ASSERT_TRUE(Start(Config())) << app.status();
  const Copier copier;
  ASSERT_TRUE(copier.ready());
  const std::u16string greek = u"\u03a9\u03bc\u03ad\u03b3\u03b1 \u4e2d\u6587 \U0001F600";
  ASSERT_TRUE(Kept([&] { return copier.CopyText("plain text"); }));
  ASSERT_TRUE(Kept([&] { return copier.CopyText(textconv::Utf8(greek)); }));
  // 8-bit text alone: the system offers it as Unicode too.
  ASSERT_TRUE(Kept([&] { return copier.Copy("ansi caf\xe9"); }));
  ASSERT_TRUE(Kept([&] { return copier.Copy("files C:\\notes\\a.txt|C:\\\u0444\u0430\u0439\u043b.txt"); }));
  // A file copy that offers its names as text too is a file list.
  ASSERT_TRUE(Kept([&] { return copier.Copy("text C:\\x.txt\nfiles C:\\x.txt"); }));

  const std::vector<archive::Item> items = Items();
  ASSERT_EQ(items.size(), 5u);
  const struct {
    archive::ItemKind kind;
    std::u16string text;
  } expected[] = {
      {archive::ItemKind::FILES, u"C:\\x.txt"},
      {archive::ItemKind::FILES, u"C:\\notes\\a.txt\nC:\\\u0444\u0430\u0439\u043b.txt"},
      {archive::ItemKind::TEXT, u"caf\u00e9"},
      {archive::ItemKind::TEXT, greek},
      {archive::ItemKind::TEXT, u"plain text"},
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].kind, expected[i].kind);
    EXPECT_EQ(items[i].text, expected[i].text);
    EXPECT_EQ(items[i].program, "clipboard_peer.exe");
    if (i > 0) EXPECT_GT(items[i - 1].id, items[i].id);
    if (i > 0) EXPECT_GE(items[i - 1].copiedMs, items[i].copiedMs);
  }
}

TEST_F(HistoryTest, TheSameTextAgainIsOneItemMovedToTheTop) {
  ASSERT_TRUE(Start(Config()));
  const Copier copier;
  for (const char* text : {"same", "other", "same"}) ASSERT_TRUE(Kept([&] { return copier.CopyText(text); }));
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"same", u"other"}));
}

TEST_F(HistoryTest, PrivateContentAndExcludedProgramsAreNeverKept) {
  // Copies of the peer under the name of a password manager on the default
  // list, and under a name the settings exclude.
  const std::string manager = Path("KeePassXC.exe"), vault = Path("Vault.exe");
  ASSERT_TRUE(CopyFileA(Beside("clipboard_peer.exe").c_str(), manager.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(Beside("clipboard_peer.exe").c_str(), vault.c_str(), FALSE));
  host::HostApp::Config config = Config();
  config.settings.archiveExclude.push_back("vault.exe");
  ASSERT_TRUE(Start(config));
  const Copier copier, fromManager(manager), fromVault(vault);
  ASSERT_TRUE(copier.ready() && fromManager.ready() && fromVault.ready());
  const struct {
    const char* name;
    const Copier& from;
    std::string spec;
  } refused[] = {
      {"monitor processing excluded", copier, "text secret one\nmark ExcludeClipboardContentFromMonitorProcessing"},
      {"viewer ignore", copier, "text secret two\nmark Clipboard Viewer Ignore"},
      {"not for clipboard history", copier, "text secret three\ndword CanIncludeInClipboardHistory 0"},
      {"a password manager", fromManager, "text secret four"},
      {"an excluded program", fromVault, "files C:\\secret\\five.kdbx"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(Looked([&] { return r.from.Copy(r.spec); }));
  }
  // Allowed in clipboard history: kept.
  ASSERT_TRUE(Kept([&] { return copier.Copy("text allowed\ndword CanIncludeInClipboardHistory 1"); }));
  EXPECT_EQ(Texts(), std::vector<std::u16string>{u"allowed"});
  EXPECT_EQ(app.archive()->Search(u"secret").size(), 0u);
}

TEST_F(HistoryTest, AnOwnerThatNeverRendersCostsTheFeedOneReadAndNothingMore) {
  ASSERT_TRUE(Start(Config()));
  {
    // Delayed text whose render never returns.
    const ClipboardPeer hung("own text 64 hang-in-render");
    ASSERT_TRUE(hung.started());
    ASSERT_TRUE(PumpUntil([&] { return app.feed().looked() > 0; }, 10000)) << "the read came back";
    EXPECT_EQ(app.feed().kept(), 0u);
  }
  // The owner gone, its abandoned read ends; the next copy is kept.
  const Copier copier;
  ASSERT_TRUE(Kept([&] { return copier.CopyText("after the hung owner"); }));
  EXPECT_EQ(Texts(), std::vector<std::u16string>{u"after the hung owner"});
}

// Every file under `folder` (one level: the archive's and the settings' own
// folder) that holds `marker` as UTF-8 or as UTF-16.
std::vector<std::string> FilesHolding(const std::string& folder, const std::u16string& marker) {
  const std::string utf8 = textconv::Utf8(marker);
  const std::string utf16(reinterpret_cast<const char*>(marker.data()), marker.size() * sizeof(char16_t));
  std::vector<std::string> found;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::ifstream in(folder + "\\" + entry.cFileName, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.find(utf8) != std::string::npos || bytes.find(utf16) != std::string::npos) found.push_back(entry.cFileName);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return found;
}

TEST_F(HistoryTest, CommandsWithRestoringOnLeaveNoTraceWhileTheUsersCopiesAreKept) {
  host::HostApp::Config config = Config();
  config.settings.restoreClipboard = true;
  ASSERT_TRUE(Start(config));
  const Copier copier;
  ASSERT_TRUE(Kept([&] { return copier.CopyText("what the user had"); }));
  const std::vector<archive::Item> before = Items();
  ASSERT_EQ(before.size(), 1u);

  EditApp editor;
  // Caps+Q upper-cases the selection through a cut, an offered text and the
  // user's clipboard given back: the history hears of each and keeps none.
  editor.SetText("[abc]");
  editor.Select(1, 4);
  editor.Focus();
  CapsChord('Q');
  ASSERT_TRUE(editor.WaitForText("[ABC]"));
  ASSERT_TRUE(PumpUntil([] { return ClipboardText() == "what the user had"; }, 5000)) << "given back";
  // Caps+C and the user's own Control+C are copies the user meant.
  editor.SetText("caps copy");
  editor.SelectAll();
  ASSERT_TRUE(Kept([] {
    CapsChord('C');
    return true;
  }));
  editor.SetText("control copy");
  editor.SelectAll();
  ASSERT_TRUE(Kept([] {
    InjectKey(VK_CONTROL, false);
    InjectTap('C');
    InjectKey(VK_CONTROL, true);
    return true;
  }));
  const std::vector<archive::Item> after = Items();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].text, u"control copy");
  EXPECT_EQ(after[1].text, u"caps copy");
  // Not even moved up by the give-back: the user's item is as it was.
  EXPECT_EQ(after[2].text, u"what the user had");
  EXPECT_EQ(after[2].id, before[0].id);
  EXPECT_EQ(after[0].program, after[1].program) << "the editor's program";
  EXPECT_NE(after[0].program, "clipboard_peer.exe");
}

TEST_F(HistoryTest, PausedNothingIsKeptAndTheIconSaysSo) {
  ASSERT_TRUE(Start(Config()));
  const Copier copier;
  ASSERT_TRUE(Kept([&] { return copier.CopyText("before the pause"); }));
  SendMessageW(app.window(), WM_COMMAND, host::IDM_PAUSE_HISTORY, 0);
  ASSERT_TRUE(app.feed().paused());
  EXPECT_NE(app.trayTip().find(L"history paused"), std::wstring::npos);
  const LRESULT heard = SendMessageW(app.window(), host::UWM_HISTORY_QUERY, host::HISTORY_QUERY_CHANGES_HEARD, 0);
  ASSERT_TRUE(copier.CopyText("while paused"));
  ASSERT_TRUE(PumpUntil([&] {
    return SendMessageW(app.window(), host::UWM_HISTORY_QUERY, host::HISTORY_QUERY_CHANGES_HEARD, 0) > heard;
  }));
  SendMessageW(app.window(), WM_COMMAND, host::IDM_PAUSE_HISTORY, 0);
  EXPECT_FALSE(app.feed().paused());
  EXPECT_EQ(app.trayTip().find(L"history paused"), std::wstring::npos);
  ASSERT_TRUE(Kept([&] { return copier.CopyText("after the pause"); }));
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"after the pause", u"before the pause"}));
}

TEST_F(HistoryTest, LimitsAndPinsComeFromTheSettingsFile) {
  const std::string ini = Path("CorvellaHost.ini");
  std::ofstream(ini) << "[Corvella]\r\nArchiveMaxItems=3\r\nArchiveExclude=Vault.exe\r\n";
  host::Startup startup = host::PrepareStartup({"--ini=" + ini});
  ASSERT_TRUE(startup.error.empty()) << startup.error;
  host::HostApp::Config config = startup.config;
  EXPECT_EQ(config.historyPath, DatabasePath());
  EXPECT_EQ(config.settings.archiveMaxItems, 3);
  EXPECT_EQ(config.settings.archiveExclude, std::vector<std::string>{"vault.exe"});
  config.pluginFolder = dir.path();
  config.quitOnClose = false;
  config.settings.hidden = true;
  ASSERT_TRUE(Start(config));
  const Copier copier;
  ASSERT_TRUE(Kept([&] { return copier.CopyText("pinned one"); }));
  const int64_t pinned = Items().at(0).id;
  app.archive()->SetPinned(pinned, true);
  for (const char* text : {"two", "three", "four", "five"}) ASSERT_TRUE(Kept([&] { return copier.CopyText(text); }));
  // The oldest unpinned went; the pinned item stays, listed first.
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"pinned one", u"five", u"four"}));
}

// The text of the message box this process shows next, answered Yes from a
// timer (the box's own loop runs the timer).
std::string question;
void CALLBACK AnswerYes(HWND, UINT, UINT_PTR, DWORD) {
  for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w && question.empty();
       w = FindWindowExA(nullptr, w, "#32770", nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(w)) continue;
    question = WindowText(GetDlgItem(w, 0xFFFF));
    PostMessageA(w, WM_COMMAND, IDYES, 0);
  }
}

TEST_F(HistoryTest, ClearEmptiesTheArchiveAndNoFileTheHostWritesHoldsAMarker) {
  host::HostApp::Config config = Config();
  config.storesPath = Path(host::STORES_FILE_NAME);
  ASSERT_TRUE(Start(config));
  const Copier copier;
  const std::u16string markers[] = {u"MARKER-7Q2ZX-plain", u"MARKER-\u03a98K-\u6f22\u5b57",
                                    u"C:\\MARKER-FILE-91X.txt"};
  ASSERT_TRUE(Kept([&] { return copier.CopyText(textconv::Utf8(markers[0])); }));
  ASSERT_TRUE(Kept([&] { return copier.CopyText(textconv::Utf8(markers[1])); }));
  ASSERT_TRUE(Kept([&] { return copier.Copy("files " + textconv::Utf8(markers[2])); }));
  ASSERT_EQ(Items().size(), 3u);
  {
    // The search finds a marker where one stands, in either form.
    const std::string control = Path("control.txt");
    std::ofstream(control, std::ios::binary)
        .write(reinterpret_cast<const char*>(markers[1].data()), markers[1].size() * sizeof(char16_t));
    EXPECT_EQ(FilesHolding(dir.path(), markers[1]), std::vector<std::string>{"control.txt"});
    DeleteFileA(control.c_str());
  }
  // The archive's own files are the folder's, beside the settings.
  for (const std::string& file : app.archive()->Files())
    EXPECT_EQ(file.rfind(dir.path(), 0), 0u) << file;
  for (const auto& marker : markers) EXPECT_EQ(FilesHolding(dir.path(), marker), std::vector<std::string>{});

  app.archive()->Delete(Items().at(0).id);
  ASSERT_EQ(Items().size(), 2u);
  for (const auto& marker : markers) EXPECT_EQ(FilesHolding(dir.path(), marker), std::vector<std::string>{});

  // Clear, confirmed in its message box: the box runs its own message loop
  // inside the command, which only a timer of this thread reaches.
  question.clear();
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &AnswerYes);
  PostMessageW(app.window(), WM_COMMAND, host::IDM_CLEAR_STORES, 0);
  bool cleared = false;
  ASSERT_TRUE(PumpUntil([&] {
    for (const std::string& line : app.log()) cleared = cleared || line == "History archive cleared";
    return cleared;
  }, 10000));
  KillTimer(nullptr, timer);
  EXPECT_NE(question.find("history archive"), std::string::npos) << question;
  EXPECT_EQ(app.archive()->Count(), 0);
  EXPECT_EQ(app.archive()->IntegrityCheck(), "ok");
  for (const auto& marker : markers) EXPECT_EQ(FilesHolding(dir.path(), marker), std::vector<std::string>{});
}

// The shipped host, started and ended as a program: its answer to a
// history query, 0 when it does not answer.
LRESULT AskHost(HWND window, host::HistoryQuery what) {
  DWORD_PTR answer = 0;
  return SendMessageTimeoutW(window, host::UWM_HISTORY_QUERY, what, 0, SMTO_NORMAL, 2000, &answer)
             ? static_cast<LRESULT>(answer)
             : 0;
}

std::set<std::u16string> ArchivedTexts(const std::string& database, archive::OpenResult& result,
                                       std::string& integrity) {
  host::HistoryKeySealer sealer;
  archive::ArchiveOptions options;
  options.path = database;
  options.sealer = &sealer;
  std::unique_ptr<archive::Archive> opened = archive::Archive::Open(std::move(options), result);
  std::set<std::u16string> texts;
  if (!opened) return texts;
  integrity = opened->IntegrityCheck();
  for (const archive::Item& item : opened->Search(u"", 100000)) texts.insert(item.text);
  return texts;
}

TEST(HistoryProgram, EveryAcknowledgedCopySurvivesAKillMidStreamAndARestart) {
  testdir::ScratchDir dir;
  ASSERT_TRUE(dir.Make("corvella-history-kill"));
  const std::string ini = dir.path() + "\\CorvellaHost.ini", database = dir.path() + "\\CorvellaHistory.db";
  std::ofstream(ini) << "[Corvella]\r\nPluginFolder=" << dir.path() << "\r\n";
  const std::string command = "\"" + BIN + "CorvellaHost.exe\" --hidden \"--ini=" + ini + "\"";
  const Copier copier;
  ASSERT_TRUE(copier.ready());

  constexpr int COPIES = 60, UNWAITED = 8;
  std::vector<std::pair<LRESULT, std::u16string>> unconfirmed;
  std::vector<std::u16string> acknowledged;
  int handed = 0;
  const ProgramRun killed = RunProgram(command, [&](const PROCESS_INFORMATION& pi) {
    HWND window = WaitForProcessWindow(pi.dwProcessId, host::HOST_WINDOW_CLASS, 10000, true);
    if (!window) return;
    WaitForInputIdle(pi.hProcess, 10000);
    auto confirm = [&] {
      const LRESULT committed = AskHost(window, host::HISTORY_QUERY_COMMITTED);
      for (auto it = unconfirmed.begin(); it != unconfirmed.end();)
        if (it->first <= committed) {
          acknowledged.push_back(it->second);
          it = unconfirmed.erase(it);
        } else {
          ++it;
        }
    };
    for (int i = 0; i < COPIES; ++i) {
      const std::u16string text = u"copy " + textconv::Utf16(std::to_string(i)) + u" \u03b1\u6f22";
      const LRESULT before = AskHost(window, host::HISTORY_QUERY_KEPT);
      if (!copier.CopyText(textconv::Utf8(text))) break;
      // The last copies are not waited for: the kill comes among them.
      if (i >= COPIES - UNWAITED) continue;
      LRESULT ticket = 0;
      if (!PumpUntil([&] { return (ticket = AskHost(window, host::HISTORY_QUERY_KEPT)) != before; }, 10000)) break;
      ++handed;
      unconfirmed.push_back({ticket, text});
      confirm();
    }
    confirm();
    TerminateProcess(pi.hProcess, 9);
  });
  EXPECT_EQ(killed.exitCode, 9u);
  ASSERT_EQ(handed, COPIES - UNWAITED) << "every waited copy reached the archive";
  ASSERT_FALSE(acknowledged.empty());

  archive::OpenResult result;
  std::string integrity;
  const std::set<std::u16string> afterKill = ArchivedTexts(database, result, integrity);
  ASSERT_EQ(result.state, archive::OpenResult::State::OPENED) << result.message;
  EXPECT_EQ(integrity, "ok");
  for (const std::u16string& text : acknowledged) EXPECT_EQ(afterKill.count(text), 1u) << textconv::Utf8(text);

  // The host starts on it again as it is, and ends by Exit.
  std::string startLine;
  const ProgramRun again = RunProgram(command, [&](const PROCESS_INFORMATION& pi) {
    HWND window = WaitForProcessWindow(pi.dwProcessId, host::HOST_WINDOW_CLASS, 10000, true);
    if (!window) return;
    PumpUntil([&] {
      for (const std::string& line : HostLogTail(window, 20))
        if (line.rfind("History: ", 0) == 0) startLine = line;
      return !startLine.empty();
    }, 10000);
    PostMessageW(window, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_EQ(again.exitCode, 0u);
  EXPECT_NE(startLine.find(std::to_string(afterKill.size()) + " items"), std::string::npos) << startLine;
  const std::set<std::u16string> afterRestart = ArchivedTexts(database, result, integrity);
  EXPECT_EQ(afterRestart, afterKill);
  EXPECT_EQ(integrity, "ok");
}

}  // namespace
