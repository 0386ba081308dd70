// The history window's list without its window: the query typed, the rows
// it matches (newest first; pinned first while the query is empty), the
// selected row, the numbers of the first nine and the digits that choose
// them, the next page fetched as the selection nears the end, and the scan
// of a query of short words carried on a step at a time so that the window
// answers every keystroke at once. Rows are fetched a page at a time: a
// million items never stand in memory or in a control.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/archive/archive.h"

namespace host {

class HistoryListModel {
 public:
  // Rows fetched at a time: the first screen and a little more.
  static constexpr std::size_t PAGE_ROWS = 50;
  // The rows that carry a number, as the nine history texts' menu did.
  static constexpr std::size_t NUMBERED_ROWS = 9;
  // Items a step of a scan reads by default.
  static constexpr std::size_t SCAN_STEP_ITEMS = 2000;
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

  // The archive outlives the model.
  explicit HistoryListModel(archive::Archive& archive) : archive_(archive) {}

  // A new query: its first page at once when the index answers it, else a
  // scan begun (see Continue). The first row is selected.
  void SetQuery(std::u16string query);
  // Reads up to `items` more items of a scan, the matches appended; true
  // while the scan has more to read.
  bool Continue(std::size_t items = SCAN_STEP_ITEMS);
  bool scanning() const { return scan_.has_value(); }

  const std::u16string& query() const { return query_; }
  const std::vector<archive::Item>& rows() const { return rows_; }
  std::size_t selected() const { return selected_; }
  const archive::Item* selectedItem() const { return selected_ < rows_.size() ? &rows_[selected_] : nullptr; }

  // Moves the selection by `delta` rows within the rows; a move that comes
  // within a page of the end fetches the next page first.
  void Move(long delta);
  void Select(std::size_t row);
  // Whether older matches may follow the rows, and their next page.
  bool more() const { return more_; }
  void FetchMore();

  // The number before row `row`: 1 to 9 for the first nine, 0 for the rest.
  static int RowNumber(std::size_t row) { return row < NUMBERED_ROWS ? static_cast<int>(row) + 1 : 0; }
  // The row that digit `digit` (1–9) chooses: with Alt always, a plain
  // digit only while the box is empty (then it is no search text); none
  // when the digit chooses nothing.
  std::optional<std::size_t> RowForDigit(int digit, bool alt) const;

  // The selected item deleted, or pinned or unpinned, in the archive and in
  // the rows; false when no row is selected.
  bool DeleteSelected();
  bool TogglePinSelected();

 private:
  void TakePage(std::vector<archive::Item> page);
  int64_t NextPageBefore() const;

  archive::Archive& archive_;
  std::u16string query_;
  std::vector<archive::Item> rows_;
  std::size_t selected_ = NONE;
  bool more_ = false;
  std::optional<archive::Archive::Scan> scan_;
};

}  // namespace host
