#include "sonoweb/connections.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace sono {

using Clock = std::chrono::steady_clock;

struct ConnectionWatch::Connection {
  int fd;
  ino_t socket;        // the socket's own number: fd numbers are used again
  Clock::time_point since;  // of the wait for the request now awaited
  bool answering = false;
  bool cut = false;
};

namespace {

thread_local ConnectionWatch::Connection* current = nullptr;
thread_local std::mutex* current_mutex = nullptr;

int LocalPort(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return -1;
}

// Ends the connection, if fd is still its socket.
void CutOff(ConnectionWatch::Connection& c) {
  struct stat st;
  if (::fstat(c.fd, &st) == 0 && st.st_ino == c.socket) ::shutdown(c.fd, SHUT_RDWR);
  c.cut = true;
}

}  // namespace

// The library's thread pool, each task of which serves one connection, with
// the connection registered before and removed after.
class ConnectionWatch::Queue : public httplib::TaskQueue {
 public:
  Queue(ConnectionWatch& watch, size_t workers) : watch_(watch), pool_(workers) {}

  void enqueue(std::function<void()> fn) override {
    std::shared_ptr<Connection> c = watch_.Register();
    pool_.enqueue([this, c, fn = std::move(fn)] {
      current = c.get();
      current_mutex = &watch_.mutex_;
      fn();
      current = nullptr;
      if (c) watch_.Unregister(c);
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  ConnectionWatch& watch_;
  httplib::ThreadPool pool_;
};

ConnectionWatch::ConnectionWatch(int port, size_t workers) : port_(port), workers_(workers) {
  watcher_ = std::thread([this] { CutOffLate(); });
}

ConnectionWatch::~ConnectionWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  watcher_.join();
}

httplib::TaskQueue* ConnectionWatch::NewTaskQueue() { return new Queue(*this, workers_); }

// Called as each connection is accepted, before the next: the connection is
// the socket to our port that is not known yet.
std::shared_ptr<ConnectionWatch::Connection> ConnectionWatch::Register() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::shared_ptr<Connection> found;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(d)) {
      const int fd = std::atoi(e->d_name);
      struct stat st;
      if (e->d_name[0] == '.' || ::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
      if (std::any_of(connections_.begin(), connections_.end(),
                      [&](const auto& c) { return c->socket == st.st_ino; })) {
        continue;
      }
      sockaddr_storage peer;
      socklen_t size = sizeof peer;
      if (LocalPort(fd) != port_ || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
      found = std::make_shared<Connection>(Connection{fd, st.st_ino, Clock::now()});
      break;
    }
    ::closedir(d);
  }
  if (!found) return found;
  connections_.push_back(found);
  // When there are more connections than workers, those waiting longest for
  // their request make room until each of the others has a worker. One that
  // no worker has taken up yet counts too (its worker finds it closed and is
  // free at once): accepted in a burst, most may still be waiting for one.
  size_t live = static_cast<size_t>(
      std::count_if(connections_.begin(), connections_.end(), [](const auto& c) { return !c->cut; }));
  while (live > workers_) {
    Connection* longest = nullptr;
    for (const auto& c : connections_) {
      if (c != found && !c->answering && !c->cut && (!longest || c->since < longest->since)) longest = c.get();
    }
    if (!longest) break;
    CutOff(*longest);
    --live;
  }
  wake_.notify_all();
  return found;
}

void ConnectionWatch::Unregister(const std::shared_ptr<Connection>& c) {
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.erase(std::remove(connections_.begin(), connections_.end(), c), connections_.end());
}

void ConnectionWatch::Answering() {
  if (!current) return;
  std::lock_guard<std::mutex> lock(*current_mutex);
  current->answering = true;
}

void ConnectionWatch::Answered() {
  if (!current) return;
  std::lock_guard<std::mutex> lock(*current_mutex);
  current->answering = false;
  current->since = Clock::now();
}

void ConnectionWatch::CutOffLate() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = now + kRequestDeadline;
    for (const auto& c : connections_) {
      if (c->answering || c->cut) continue;
      if (now - c->since >= kRequestDeadline) {
        CutOff(*c);
      } else {
        next = std::min(next, c->since + kRequestDeadline);
      }
    }
    wake_.wait_until(lock, next + std::chrono::milliseconds(10));
  }
}

}  // namespace sono
