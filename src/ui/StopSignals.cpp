#include "ui/StopSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vexo {

namespace {

// The pair's two ends: the handler writes to [0], the window reads [1].
int g_pair[2] = {-1, -1};

extern "C" void WriteSignalNumber(int signal_number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  // Nothing else may be done here; a full pipe loses only a repeat.
  [[maybe_unused]] const ssize_t n = write(g_pair[0], &byte, 1);
  errno = saved;
}

}  // namespace

StopSignalWatch::StopSignalWatch(QObject* parent) : QObject(parent) {
  if (g_pair[0] >= 0) return;  // one watcher at a time
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0) {
    g_pair[0] = g_pair[1] = -1;
    return;
  }
  notifier_ = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { OnReadable(); });
  struct sigaction action {};
  action.sa_handler = WriteSignalNumber;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  active_ = true;
  for (std::size_t i = 0; i < kSignals.size(); ++i) active_ = sigaction(kSignals[i], &action, &old_[i]) == 0 && active_;
}

StopSignalWatch::~StopSignalWatch() {
  if (notifier_ == nullptr) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &old_[i], nullptr);
  delete notifier_;
  close(g_pair[0]);
  close(g_pair[1]);
  g_pair[0] = g_pair[1] = -1;
}

void StopSignalWatch::OnReadable() {
  unsigned char byte = 0;
  while (read(g_pair[1], &byte, 1) == 1) emit stopAsked(byte);
}

}  // namespace vexo
