#include "sonoweb/connections.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>

namespace sono {

using Clock = std::chrono::steady_clock;

// A client waiting this long for its request, since its connection or its
// last answer, may be a slow one.
constexpr std::chrono::milliseconds kSlowAfter{100};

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
thread_local bool give_back_memory = false;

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

// What a connection holds that is not read yet: nothing, part of a request,
// at least a whole request head, or its end (the client closed it).
enum class Unread { kNothing, kPart, kRequestHead, kEnd };

Unread UnreadOf(const ConnectionWatch::Connection& c) {
  struct stat st;
  if (::fstat(c.fd, &st) != 0 || st.st_ino != c.socket) return Unread::kEnd;
  char bytes[8192];
  const ssize_t n = ::recv(c.fd, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Unread::kNothing : Unread::kEnd;
  if (n == 0) return Unread::kEnd;
  return memmem(bytes, static_cast<size_t>(n), "\r\n\r\n", 4) ? Unread::kRequestHead : Unread::kPart;
}

}  // namespace

// A fixed number of workers taking tasks in turn, as the library's own pool
// does, except that a worker whose task sent a large answer ends after it and
// a fresh thread takes its place. What the allocator kept for the old thread
// (its cache of freed blocks, which pins the pages around them, and the used
// part of its stack) then goes back, and the pages freed with it are given
// back to the system.
class Workers {
 public:
  explicit Workers(size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t slot = 0; slot < n; ++slot) threads_.emplace_back([this, slot] { Work(slot); });
  }

  void Enqueue(std::function<void()> fn) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(fn));
    }
    wake_.notify_one();
  }

  // Runs the tasks queued and ends every worker.
  void Shutdown() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      shutdown_ = true;
    }
    wake_.notify_all();
    // No worker is replaced once shutdown_ is set, so the slots stay as they are.
    for (std::thread& t : threads_) t.join();
  }

 private:
  void Work(size_t slot) {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return !jobs_.empty() || shutdown_; });
        if (shutdown_ && jobs_.empty()) return;
        fn = std::move(jobs_.front());
        jobs_.pop_front();
      }
      fn();
      fn = nullptr;
      if (!give_back_memory) continue;
      give_back_memory = false;
      std::lock_guard<std::mutex> lock(mutex_);
      if (shutdown_) continue;
      std::thread self = std::move(threads_[slot]);
      threads_[slot] = std::thread([this, slot, self = std::move(self)]() mutable {
        self.join();
        malloc_trim(0);
        Work(slot);
      });
      return;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool shutdown_ = false;
};

// The server's task queue, each task of which serves one connection, with
// the connection registered before and removed after.
class ConnectionWatch::Queue : public httplib::TaskQueue {
 public:
  Queue(ConnectionWatch& watch, size_t workers) : watch_(watch), workers_(workers) {}

  void enqueue(std::function<void()> fn) override {
    std::shared_ptr<Connection> c = watch_.Register();
    workers_.Enqueue([this, c, fn = std::move(fn)] {
      current = c.get();
      current_mutex = &watch_.mutex_;
      fn();
      current = nullptr;
      if (c) watch_.Unregister(c);
    });
  }
  void shutdown() override { workers_.Shutdown(); }

 private:
  ConnectionWatch& watch_;
  Workers workers_;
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
  // The folder is read without the lock, which the workers take as they
  // answer: only this thread registers, so a socket unknown then is unknown
  // until it is registered here. One that was known then, and whose
  // connection has ended since, is closed, and no longer has its number.
  std::vector<ino_t> known;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& c : connections_) known.push_back(c->socket);
  }
  std::shared_ptr<Connection> found;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(d)) {
      const int fd = std::atoi(e->d_name);
      struct stat st;
      if (e->d_name[0] == '.' || ::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
      if (std::find(known.begin(), known.end(), st.st_ino) != known.end()) continue;
      sockaddr_storage peer;
      socklen_t size = sizeof peer;
      if (LocalPort(fd) != port_ || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
      found = std::make_shared<Connection>(Connection{fd, st.st_ino, Clock::now()});
      break;
    }
    ::closedir(d);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!found) return found;
  connections_.push_back(found);
  // When there are more connections than workers, some make room until each
  // of the others has a worker: first those their clients have closed, then
  // those waiting longest for their request. One that no worker has taken up
  // yet counts too (its worker finds it closed and is free at once): accepted
  // in a burst, most may still be waiting for one. A connection whose request
  // head has arrived is not cut off, nor one that was made or answered a
  // moment ago: neither client is slow, and both are answered as soon as a
  // worker is free (on a busy machine a client may take some milliseconds
  // from its connection to its request, and a worker as long to let go of a
  // connection it has answered).
  const Clock::time_point now = Clock::now();
  size_t live = static_cast<size_t>(
      std::count_if(connections_.begin(), connections_.end(), [](const auto& c) { return !c->cut; }));
  if (live > workers_) {
    std::vector<std::pair<Unread, Connection*>> candidates;
    for (const auto& c : connections_) {
      if (c == found || c->answering || c->cut) continue;
      const Unread unread = UnreadOf(*c);
      if (unread == Unread::kEnd || (unread != Unread::kRequestHead && now - c->since >= kSlowAfter)) {
        candidates.emplace_back(unread, c.get());
      }
    }
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
      if ((a.first == Unread::kEnd) != (b.first == Unread::kEnd)) return a.first == Unread::kEnd;
      return a.second->since < b.second->since;
    });
    for (size_t i = 0; i < candidates.size() && live > workers_; ++i, --live) CutOff(*candidates[i].second);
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

void ConnectionWatch::GiveBackMemory() { give_back_memory = true; }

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
