// The connections sonoweb's workers serve, watched so that slow clients
// cannot hold them: a client has kRequestDeadline to send a whole request,
// its headers and its body, counted from its connection or from the answer
// before it on the same connection; after that it is cut off, however
// steadily it trickles. And when every worker is taken, a new client gets
// the worker of the connection that has waited longest for its request, so
// it is answered at once. A connection whose request is being answered is
// never cut off.
#ifndef SONOWEB_CONNECTIONS_H_
#define SONOWEB_CONNECTIONS_H_

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace httplib {
class TaskQueue;
}

namespace sono {

constexpr std::chrono::seconds kRequestDeadline{5};

class ConnectionWatch {
 public:
  // The server's connections are those to `port`, served by `workers`.
  ConnectionWatch(int port, size_t workers);
  ~ConnectionWatch();
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  // The workers, as the server's task queue; the server owns it.
  httplib::TaskQueue* NewTaskQueue();

  // In a worker: the request is read and its answer is being made.
  static void Answering();
  // In a worker: the answer is sent; the time for the next request starts.
  static void Answered();
  // In a worker: a large answer was made; when its connection ends, the
  // worker gives the memory it used back to the system.
  static void GiveBackMemory();

  struct Connection;

 private:
  class Queue;

  std::shared_ptr<Connection> Register();
  void Unregister(const std::shared_ptr<Connection>& c);
  void CutOffLate();

  const int port_;
  const size_t workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::shared_ptr<Connection>> connections_;
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace sono

#endif  // SONOWEB_CONNECTIONS_H_
