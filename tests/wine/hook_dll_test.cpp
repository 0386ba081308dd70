// CorvellaHook.dll on the real platform, loaded as a host loads it: by the
// decorated export names only.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/hook_api.h"
#include "tests/support/wine_desktop.h"

namespace {

using namespace wintest;


HookApi dll;

std::string ModulePath(HMODULE module) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, MAX_PATH);
  return path;
}

// The names in the export directory of a loaded module.
std::vector<std::string> ExportNames(HMODULE module) {
  auto* base = reinterpret_cast<const BYTE*>(module);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::vector<std::string> out;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) out.emplace_back(reinterpret_cast<const char*>(base + names[i]));
  return out;
}

class HookDllTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(dll.Load()) << "CorvellaHook.dll or one of its exports not found"; }

  void SetUp() override {
    ASSERT_TRUE(dll.module);
    ASSERT_EQ(dll.ClipInit(host.window()), 1);
    app.SetText("");
    app.Focus();
  }
  void TearDown() override {
    dll.ClipTerm();
    PumpFor(20);
  }

  // Types a key into the focused editor and waits until the editor shows it:
  // a sentinel proving that every event injected before it has been handled.
  void TypeSentinel(WORD vk, const std::string& expectedText) {
    InjectTap(vk);
    EXPECT_TRUE(app.WaitForText(expectedText)) << "editor holds \"" << app.Text() << "\"";
  }

  HostWindow host;
  EditApp app;
};

TEST_F(HookDllTest, ExportsExactlyTheDecoratedNames) {
  // In the order of the export directory, which is sorted by name.
  const std::vector<std::string> expected = {
      "?ClipBoardUpdated@@YAXXZ",       "?ClipInit@@YAHPAUHWND__@@@Z", "?ClipTerm@@YAXXZ",
      "?CommandAwaitsClipboard@@YA_NXZ",
      "?FreeBufferData@@YA_NXZ",        "?GetBufferData@@YAPADH@Z",    "?GetBufferDataW@@YAPA_WH@Z",
      "?GetClipState@@YA_NXZ",          "?IsOwnClipboardChange@@YA_NI@Z", "?PasteBlocks@@YA_NPBUHookClipBlock@@H@Z",
      "?PasteBuffer@@YA_NH@Z",
      "?SetBufferData@@YAXHPAD@Z",
      "?SetBufferDataW@@YAXHPB_W@Z",    "?SetClipboardRestore@@YAX_N@Z", "?SetTabSize@@YAXJ@Z"};
  EXPECT_EQ(ExportNames(dll.module), expected);
  EXPECT_TRUE(dll.missing.empty()) << "the loader made from the export list found them all";
}

// The wide exports through the DLL: every UTF-16 unit into a store and back,
// and the live clipboard read whole.
TEST_F(HookDllTest, WideStoreExportsKeepEveryCharacter) {
  const std::wstring texts[] = {L"\u03a9\u03bc\u03ad\u03b3\u03b1", L"\u65e5\u672c\u8a9e", L"a\U0001F600b", L""};
  for (const auto& text : texts) {
    for (int id : {BUFFER_ID_FIRST, BUFFER_ID_LAST, HISTORY_NEWEST, HISTORY_OLDEST}) {
      SCOPED_TRACE(id);
      dll.SetBufferDataW(id, text.c_str());
      wchar_t* copy = dll.GetBufferDataW(id);
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(std::wstring(copy), text);
      EXPECT_EQ(dll.GetBufferData(id), nullptr) << "one copy outstanding, whichever width";
      EXPECT_TRUE(dll.FreeBufferData());
    }
  }
  const std::wstring live = L"\u041e\u0442\u0447\u0451\u0442 \U0001F600";
  dll.SetBufferDataW(LIVE_CLIPBOARD_ID, live.c_str());
  wchar_t* copy = dll.GetBufferDataW(LIVE_CLIPBOARD_ID);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::wstring(copy), live);
  EXPECT_TRUE(dll.FreeBufferData());
  // Restoring is off unless asked for; switching it is all the call does here.
  dll.SetClipboardRestore(false);
}

TEST_F(HookDllTest, CarriesAVersionResource) {
  const std::string path = ModulePath(dll.module);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
  auto value = [&](const char* name) {
    char* text = nullptr;
    UINT length = 0;
    std::string key = std::string("\\StringFileInfo\\040904E4\\") + name;
    if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length) || !text) return std::string();
    return std::string(text);
  };
  EXPECT_EQ(value("ProductName"), "Corvella");
  EXPECT_EQ(value("FileDescription"), "Corvella hot-key clipboard library");
  EXPECT_FALSE(value("FileVersion").empty());
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
}

TEST_F(HookDllTest, CapsLockIsSwallowedAndCapsPlusBTypesAPlainB) {
  const bool toggled = CapsLockToggled();
  InjectKey(VK_CAPITAL, false);
  ASSERT_TRUE(PumpUntil([] { return dll.GetClipState(); }));
  TypeSentinel('B', "b");
  InjectKey(VK_CAPITAL, true);
  ASSERT_TRUE(PumpUntil([] { return !dll.GetClipState(); }));
  // A second sentinel after the release: had either Caps Lock event reached
  // the system, the toggle would have flipped and this would be an upper-case B.
  TypeSentinel('B', "bb");
  EXPECT_EQ(CapsLockToggled(), toggled);
  EXPECT_TRUE(host.notes.empty());
}

TEST_F(HookDllTest, CapsHotKeysPostTheirMessagesAndPlainKeysDoNot) {
  const struct {
    WORD vk;
    UINT message;
  } keys[] = {{VK_SPACE, UWM_HOTKEY_SPACE}, {VK_F1, UWM_HOTKEY_F1}, {VK_F2, UWM_HOTKEY_F2}, {VK_F11, UWM_HOTKEY_F11}};
  for (const auto& key : keys) {
    SCOPED_TRACE(key.message);
    host.notes.clear();
    InjectKey(VK_CAPITAL, false);
    InjectTap(key.vk);
    InjectKey(VK_CAPITAL, true);
    ASSERT_TRUE(PumpUntil([&] { return host.Count(key.message) == 1; }));
    EXPECT_EQ(host.notes.size(), 1u);
    EXPECT_EQ(host.notes[0].wParam, 0u);
    EXPECT_EQ(host.notes[0].lParam, 0);
  }
  // Without Caps Lock, Space is the editor's.
  host.notes.clear();
  TypeSentinel(VK_SPACE, " ");
  EXPECT_TRUE(host.notes.empty());
}

// The shared section: a second process that loads the library sees and
// changes the same state block.
TEST_F(HookDllTest, SecondProcessSharesTheStateBlock) {
  InjectKey(VK_CAPITAL, false);
  ASSERT_TRUE(PumpUntil([] { return dll.GetClipState(); }));

  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string child(self);
  child = child.substr(0, child.find_last_of('\\') + 1) + "hook_shared_child.exe";
  std::string command = "\"" + child + "\" " + std::to_string(reinterpret_cast<uintptr_t>(host.window()));
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessA(child.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // Keep pumping: our thread runs the hook, and the child must not wait on it.
  ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 10000));
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);

  EXPECT_TRUE(code & 0x100) << "child could not load the library";
  EXPECT_TRUE(code & 1) << "child's attach did not find the hook installed by this process";
  EXPECT_FALSE(code & 2) << "a third attach across both processes was accepted";
  EXPECT_TRUE(code & 4) << "child did not see Caps Lock held in this process's hook";

  // The child's attach counted in the shared block: this process needs two
  // detaches now, and the hook stays until the second.
  dll.ClipTerm();
  InjectKey(VK_CAPITAL, true);
  ASSERT_TRUE(PumpUntil([] { return !dll.GetClipState(); })) << "hook gone after the first of two detaches";
}

}  // namespace
