// SIGTERM, SIGHUP and SIGINT for the window: the handler only writes the
// signal's number into a socket pair, and the window learns of it from the
// event loop, where stopping a job and removing its unfinished file are
// safe to do. One watcher at a time; the earlier handlers come back when it
// goes.
#pragma once

#include <QObject>

#include <array>
#include <csignal>

class QSocketNotifier;

namespace vexo {

class StopSignalWatch final : public QObject {
  Q_OBJECT
 public:
  explicit StopSignalWatch(QObject* parent = nullptr);
  ~StopSignalWatch() override;
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;

  // False when the socket pair or a handler could not be set up; the
  // signals then act as the system's defaults.
  bool active() const { return active_; }

 signals:
  // On the UI thread, once per signal that came.
  void stopAsked(int signal_number);

 private:
  void OnReadable();

  static constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};
  std::array<struct sigaction, 3> old_{};
  QSocketNotifier* notifier_ = nullptr;
  bool active_ = false;
};

}  // namespace vexo
