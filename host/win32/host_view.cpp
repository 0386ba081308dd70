// The status line, the log and the lists of the main window; see host_view.h.
#include "host/win32/host_view.h"

#include "host/win32/host_app_text.h"

namespace host {
namespace {

constexpr std::size_t LOG_LINES = 200;
constexpr std::size_t LIST_LABEL_CHARS = 90;

}  // namespace

void HostView::Log(const std::string& line) {
  log_.push_back(line);
  HWND list = layout_.control(ID_LOG);
  if (list) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(line).c_str()));
  while (log_.size() > LOG_LINES) {
    log_.pop_front();
    if (list) SendMessageW(list, LB_DELETESTRING, 0, 0);
  }
  if (list) SendMessageW(list, LB_SETTOPINDEX, log_.size() - 1, 0);
}

void HostView::SetStatus(const std::string& text) {
  status_ = text;
  SetText(layout_.control(ID_STATUS), text);
}

void HostView::RefreshHistory() {
  std::vector<std::string> items;
  for (int age = 0; age < 9; ++age)
    items.push_back(std::to_string(age + 1) + "   " + Label(hook_.ReadWide(HISTORY_ID + age), LIST_LABEL_CHARS));
  // The library also reports a capture that found no text; only a changed
  // ring is worth a line.
  if (items != shownHistory_ && !shownHistory_.empty()) Log("History: " + items[0].substr(4));
  shownHistory_ = items;
  layout_.ShowItems(ID_HISTORY, items);
}

void HostView::RefreshBuffers() {
  std::vector<std::string> items;
  for (int index = 0; index < 9; ++index)
    items.push_back(std::to_string(index + 1) + "   " + Label(hook_.ReadWide(BUFFER_ID + index), LIST_LABEL_CHARS));
  layout_.ShowItems(ID_BUFFERS, items);
}

void HostView::ShowPlugins() {
  std::vector<std::string> items;
  for (std::size_t i = 0; i < plugins_.size(); ++i) {
    const std::string key = SlotKey(i);
    items.push_back((key.empty() ? std::string("--") : key.substr(5)) + "   " + plugins_[i].name.title + "   (" +
                    plugins_[i].name.file + ")");
  }
  layout_.ShowItems(ID_PLUGINS, items);
}

void HostView::Clear() {
  log_.clear();
  shownHistory_.clear();
}

}  // namespace host
