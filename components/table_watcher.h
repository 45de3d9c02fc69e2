// table_watcher: TSvTableWatcher shows a table dataset what other programs write to its table
// while it is open. It watches the table file (the file system's notifications, and a timer for
// file systems that give none) and, when the file's size or modification time changed, refreshes
// the dataset: the record count and the rows shown are read again, the current record kept. A
// dataset that is being edited or inserted into is left alone until it posts or cancels, so a row
// being typed into is never overwritten.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <string>

namespace sorvel {

class TSvDataSet;

class TSvTableWatcher : public QObject {
 public:
  // Checks every `interval_ms` besides the notifications.
  explicit TSvTableWatcher(TSvDataSet& dataset, int interval_ms = kDefaultInterval,
                           QObject* parent = nullptr);

  static constexpr int kDefaultInterval = 500;

  // Compares the table file with what was seen last and refreshes the dataset when it changed
  // (or changed while the dataset was editing); what the timer and the notifications run.
  void CheckTable();
  // How often the dataset was refreshed for a change of the file.
  int Refreshes() const { return refreshes_; }

 private:
  struct FileStamp {
    int64_t size = -1;
    int64_t modified_ns = -1;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp StampOf(const std::string& path);
  void Watch(const std::string& path);
  void RefreshDataset();

  TSvDataSet& dataset_;
  QFileSystemWatcher watcher_;
  QTimer timer_;
  std::string path_;  // the table file watched, absolute
  FileStamp seen_;
  bool pending_ = false;  // a change waits for the dataset to leave its edit
  int refreshes_ = 0;
};

}  // namespace sorvel
