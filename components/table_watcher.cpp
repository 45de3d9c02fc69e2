// table_watcher: refreshing a table dataset when other programs change its table file.
#include "components/table_watcher.h"

#include <sys/stat.h>

#include <filesystem>

#include "components/ucommon.h"
#include "platform/ui/application.h"

namespace sorvel {

TSvTableWatcher::TSvTableWatcher(TSvDataSet& dataset, int interval_ms, QObject* parent)
    : QObject(parent), dataset_(dataset) {
  QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { CheckTable(); });
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { CheckTable(); });
  timer_.start(interval_ms);
  CheckTable();
}

TSvTableWatcher::FileStamp TSvTableWatcher::StampOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  return {static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// A program that rewrites the table puts a new file in its place, which the notifications lose
// track of; the path is watched again whenever it is not.
void TSvTableWatcher::Watch(const std::string& path) {
  if (path != path_) {
    if (!path_.empty()) watcher_.removePath(QString::fromStdString(path_));
    path_ = path;
    seen_ = StampOf(path_);
    pending_ = false;
  }
  if (!path_.empty() && !watcher_.files().contains(QString::fromStdString(path_))) {
    watcher_.addPath(QString::fromStdString(path_));
  }
}

void TSvTableWatcher::CheckTable() {
  if (!dataset_.Active() || !dataset_.UsesLiveTable()) return;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(dataset_.DbfFileName(), error);
  Watch(error ? std::string() : absolute.string());
  const FileStamp now = StampOf(path_);
  if (now.size < 0) return;  // gone for the moment: a program is putting a new one in place
  if (!(now == seen_)) {
    seen_ = now;
    pending_ = true;
  }
  if (pending_ && dataset_.State() == dsBrowse) RefreshDataset();
}

void TSvTableWatcher::RefreshDataset() {
  pending_ = false;
  ++refreshes_;
  try {
    // An empty dataset has no record to stay on: it starts from the first one there is now.
    if (dataset_.IsEmpty()) {
      dataset_.First();
    } else {
      dataset_.Refresh();
    }
  } catch (...) {
    Application.HandleException(nullptr);
  }
}

}  // namespace sorvel
