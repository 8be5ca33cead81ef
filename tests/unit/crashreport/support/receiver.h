// A loopback HTTP receiver for the tests: records every request and answers as told.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace crashreport_test {

struct ReceivedRequest {
  std::string method;
  std::string target;  // as sent: a path, or an absolute URL when sent to a proxy
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body = R"({"id":"00000000000000000000000000000000"})";
};

class Receiver {
 public:
  enum class Mode { answer, silent };  // silent: reads requests, never answers
  explicit Receiver(Mode mode = Mode::answer);
  ~Receiver();
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  std::uint16_t port() const { return port_; }
  // http://KEY@127.0.0.1:PORT/PROJECT
  std::string dsn(const std::string& key = "0123456789abcdef0123456789abcdef",
                  const std::string& project = "42") const;
  void set_reply(std::function<Reply(const ReceivedRequest&)> reply);

  std::vector<ReceivedRequest> requests() const;
  std::size_t connections() const;
  // Waits until `count` requests have arrived; false after `timeout`.
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  void accept_loop();
  void serve(int fd);

  Mode mode_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<ReceivedRequest> requests_;
  std::function<Reply(const ReceivedRequest&)> reply_;
  std::vector<int> client_fds_;
  std::size_t connections_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// A port on 127.0.0.1 where nothing listens.
std::uint16_t dead_port();

}  // namespace crashreport_test
