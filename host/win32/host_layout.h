// The main window's controls, their places and their font, at the scale of
// the monitor the window is on, and where the keyboard goes in them.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "host/host_logic.h"
#include "host/win32/host_config.h"
#include "host/win32/host_ids.h"
#include "host/win32/owned.h"

namespace host {

class HostLayout {
 public:
  HostLayout() = default;
  HostLayout(const HostLayout&) = delete;
  HostLayout& operator=(const HostLayout&) = delete;

  // A new window, on a monitor at `dpi`; nothing in it yet.
  void Begin(HWND window, UINT dpi);
  // Makes the window's controls, the settings fields filled from `config`.
  void Create(const HostConfig& config);
  // The window is gone: its controls with it, and now the font.
  void Reset();

  // The control with `id` (a ControlId); null before Create.
  HWND control(int id) const;
  // Fills list `id` with `items`, redrawn once.
  void ShowItems(int id, const std::vector<std::string>& items) const;

  // Every control in its place for the window's size (WM_SIZE).
  void Arrange();
  // Moves the window to a place saved in the settings; false, and the
  // window left where it is, when that place is on no monitor.
  bool Place(const WindowRect& place);
  // WM_DPICHANGED: the new scale and the place the system suggests for it.
  void ChangeDpi(UINT dpi, const RECT& suggested);
  UINT dpi() const { return dpi_; }

  // WM_ACTIVATE, as a dialog does: the keyboard goes back where it was, at
  // first to the first settings field.
  void Activated(bool active);

 private:
  void ApplyFont();

  HWND window_ = nullptr;
  HWND controls_[ID_LOG - ID_STATUS + 1] = {};
  HWND labels_[6] = {};
  HWND settingControls_[ID_REMEMBER_STORES - ID_TAB_SIZE + 1] = {};
  UniqueFont font_;
  UINT dpi_ = 96;
  HWND lastFocus_ = nullptr;  // the control that gets the keyboard back on activation
};

}  // namespace host
