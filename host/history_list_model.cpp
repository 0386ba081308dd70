// The history window's list; see history_list_model.h.
#include "host/history_list_model.h"

#include <algorithm>
#include <limits>

#include "host/archive/search_text.h"

namespace host {
namespace {

// Words all too short for the index: the items are read, a step at a time.
bool NeedsScan(std::u16string_view query) {
  const std::vector<std::u16string> words = archive::QueryWords(query);
  return !words.empty() && archive::TrigramExpression(words).empty();
}

constexpr int64_t NEWEST = std::numeric_limits<int64_t>::max();

}  // namespace

void HistoryListModel::SetQuery(std::u16string query) {
  query_ = std::move(query);
  rows_.clear();
  selected_ = NONE;
  more_ = false;
  scan_.reset();
  if (NeedsScan(query_))
    scan_.emplace(archive_.BeginScan(query_, PAGE_ROWS));
  else
    TakePage(archive_.Search(query_, PAGE_ROWS));
}

bool HistoryListModel::Continue(std::size_t items) {
  if (!scan_) return false;
  std::vector<archive::Item> found;
  const bool going = scan_->Step(found, items);
  for (auto& item : found) rows_.push_back(std::move(item));
  if (selected_ == NONE && !rows_.empty()) selected_ = 0;
  if (going) return true;
  // A scan that stopped at its page's limit may have older matches.
  more_ = scan_->matches() >= PAGE_ROWS;
  scan_.reset();
  return false;
}

void HistoryListModel::TakePage(std::vector<archive::Item> page) {
  more_ = page.size() >= PAGE_ROWS;
  for (auto& item : page) rows_.push_back(std::move(item));
  if (selected_ == NONE && !rows_.empty()) selected_ = 0;
}

// The rows go on below the oldest row; with the query empty, below the
// oldest unpinned one, as the pinned rows stand above the rest.
int64_t HistoryListModel::NextPageBefore() const {
  if (!query_.empty() || rows_.empty()) return rows_.empty() ? NEWEST : rows_.back().id;
  for (auto row = rows_.rbegin(); row != rows_.rend(); ++row)
    if (!row->pinned) return row->id;
  return NEWEST - 1;  // only pinned rows so far: the unpinned from the newest on
}

void HistoryListModel::FetchMore() {
  if (!more_ || scan_) return;
  const int64_t before = NextPageBefore();
  more_ = false;
  if (NeedsScan(query_))
    scan_.emplace(archive_.BeginScan(query_, PAGE_ROWS, before));
  else
    TakePage(archive_.Search(query_, PAGE_ROWS, before));
}

void HistoryListModel::Select(std::size_t row) {
  if (row < rows_.size()) selected_ = row;
}

void HistoryListModel::Move(long delta) {
  if (rows_.empty()) return;
  const long last = static_cast<long>(rows_.size()) - 1;
  const long wanted = std::max(0L, static_cast<long>(selected_ == NONE ? 0 : selected_) + delta);
  if (wanted + static_cast<long>(PAGE_ROWS / 2) > last && more_) FetchMore();
  selected_ = static_cast<std::size_t>(std::min(wanted, static_cast<long>(rows_.size()) - 1));
}

std::optional<std::size_t> HistoryListModel::RowForDigit(int digit, bool alt) const {
  if (digit < 1 || digit > static_cast<int>(NUMBERED_ROWS) || (!alt && !query_.empty())) return std::nullopt;
  const std::size_t row = static_cast<std::size_t>(digit - 1);
  if (row >= rows_.size()) return std::nullopt;
  return row;
}

bool HistoryListModel::DeleteSelected() {
  if (selected_ >= rows_.size()) return false;
  archive_.Delete(rows_[selected_].id);
  // The next read must not bring it back.
  archive_.Flush();
  rows_.erase(rows_.begin() + static_cast<long>(selected_));
  if (rows_.empty())
    selected_ = NONE;
  else if (selected_ >= rows_.size())
    selected_ = rows_.size() - 1;
  return true;
}

bool HistoryListModel::TogglePinSelected() {
  if (selected_ >= rows_.size()) return false;
  archive::Item item = rows_[selected_];
  item.pinned = !item.pinned;
  archive_.SetPinned(item.id, item.pinned);
  archive_.Flush();
  if (!query_.empty()) {
    // A search lists its matches newest first, pinned or not.
    rows_[selected_].pinned = item.pinned;
    return true;
  }
  // With the box empty the pinned rows stand first, each part newest first:
  // the item moves to its place in its part and the selection with it.
  rows_.erase(rows_.begin() + static_cast<long>(selected_));
  const auto place = std::find_if(rows_.begin(), rows_.end(), [&](const archive::Item& row) {
    return item.pinned ? (!row.pinned || row.id < item.id) : (!row.pinned && row.id < item.id);
  });
  if (place == rows_.end() && more_) {
    // Its place is on a page not fetched yet: it comes with that page.
    if (selected_ >= rows_.size()) selected_ = rows_.empty() ? NONE : rows_.size() - 1;
    return true;
  }
  selected_ = static_cast<std::size_t>(rows_.insert(place, std::move(item)) - rows_.begin());
  return true;
}

}  // namespace host
