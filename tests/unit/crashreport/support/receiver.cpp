/*
 * A small HTTP/1.1 server on the loopback interface that records each request and answers with a
 * reply the test chooses. One acceptor thread waits on the listening socket and a stop pipe, and
 * starts a thread for each connection. serve parses requests one after another from its
 * connection, stores them under mutex_, and wakes wait_for. The destructor sets stopping_, shuts
 * down open client sockets and writes to the stop pipe, which ends every thread before they are
 * joined.
 */
#include "support/receiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace crashreport_test {
namespace {

int listen_on_loopback(std::uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still zero from the value-initialisation, so the kernel picks a free port, which
  // getsockname then reads back.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
    close(fd);
    throw std::runtime_error("bind or listen failed");
  }
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// ASCII-only lowercasing, so header lookups ignore case: "Content-Length" becomes
// "content-length".
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return text;
}

void send_all(int fd, const std::string& data) {
  std::size_t at = 0;
  while (at < data.size()) {
    // MSG_NOSIGNAL makes a peer that has closed produce an error rather than a SIGPIPE that would
    // end the test. After an error, the rest of the data is dropped.
    const auto sent = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) return;
    at += static_cast<std::size_t>(sent);
  }
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 413:
      return "Content Too Large";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
  }
  // Status codes not listed get this generic reason text.
  return "Status";
}

}  // namespace

Receiver::Receiver(Mode mode) : mode_(mode) {
  listen_fd_ = listen_on_loopback(port_);
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  acceptor_ = std::thread([this] { accept_loop(); });
}

Receiver::~Receiver() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Shutting down the sockets wakes any serve thread blocked in recv, so it returns and its
    // thread can be joined.
    for (int fd : client_fds_) shutdown(fd, SHUT_RDWR);
  }
  // The stop pipe wakes the acceptor's poll. The result is ignored on purpose.
  [[maybe_unused]] auto written = write(stop_pipe_[1], "x", 1);
  acceptor_.join();
  for (auto& thread : threads_) thread.join();
  close(listen_fd_);
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

std::string Receiver::dsn(const std::string& key, const std::string& project) const {
  return "http://" + key + "@127.0.0.1:" + std::to_string(port_) + "/" + project;
}

void Receiver::set_reply(std::function<Reply(const ReceivedRequest&)> reply) {
  std::lock_guard lock(mutex_);
  reply_ = std::move(reply);
}

std::vector<ReceivedRequest> Receiver::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t Receiver::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool Receiver::wait_for(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // True when at least count requests have arrived before the timeout, counting those that arrived
  // before the call.
  return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void Receiver::accept_loop() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    // Once the stop pipe is written, the loop ends even if connections are still waiting.
    if (fds[1].revents != 0) return;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // stopping_ is checked under the same mutex the destructor holds, so no connection thread
    // starts after the sockets were shut down.
    if (stopping_) {
      close(fd);
      return;
    }
    ++connections_;
    client_fds_.push_back(fd);
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

void Receiver::serve(int fd) {
  // Removes and closes the connection on every return path, so the destructor only shuts down
  // descriptors that are still open.
  struct Closer {
    Receiver* self;
    int fd;
    ~Closer() {
      std::lock_guard lock(self->mutex_);
      std::erase(self->client_fds_, fd);
      close(fd);
    }
  } closer{this, fd};
  std::string buffer;
  auto fill = [&]() {
    char chunk[8192];
    const auto got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
  };
  while (true) {
    std::size_t head_end;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      // Reads until a blank line ends the head. If the connection ends first, any partial request
      // is dropped.
      if (!fill()) return;
    }
    ReceivedRequest request;
    const std::string head = buffer.substr(0, head_end);
    buffer.erase(0, head_end + 4);
    std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const auto first_space = request_line.find(' ');
    const auto second_space = request_line.find(' ', first_space + 1);
    request.method = request_line.substr(0, first_space);
    // "POST /api/1/envelope/ HTTP/1.1" gives the method "POST" and the target "/api/1/envelope/".
    request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
    while (line_end != std::string::npos) {
      const auto start = line_end + 2;
      line_end = head.find("\r\n", start);
      const std::string line = head.substr(start, line_end - start);
      const auto colon = line.find(':');
      // Lines without a colon are skipped, leading spaces are trimmed from values, and a repeated
      // name keeps its last value.
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      request.headers[lower(line.substr(0, colon))] = value;
    }
    std::size_t length = 0;
    if (auto found = request.headers.find("content-length"); found != request.headers.end()) {
      // With no content-length the body is empty. Bytes past the body stay in buffer as the start
      // of the next request on this connection.
      length = std::strtoul(found->second.c_str(), nullptr, 10);
    }
    while (buffer.size() < length) {
      if (!fill()) return;
    }
    request.body = buffer.substr(0, length);
    buffer.erase(0, length);

    Reply reply;
    {
      std::lock_guard lock(mutex_);
      // The reply is computed and the request recorded under one lock. Without a reply function, a
      // default-constructed Reply is sent.
      if (reply_) reply = reply_(request);
      requests_.push_back(request);
    }
    arrived_.notify_all();
    // Silent mode records the request but never answers, reading until the client closes.
    if (mode_ == Mode::silent) {
      while (fill()) {
      }
      return;
    }
    // Content-Length always comes from the body's size and Content-Type is always
    // application/json; the reply's own headers follow them.
    std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                           "\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers) response += name + ": " + value + "\r\n";
    response += "\r\n" + reply.body;
    send_all(fd, response);
  }
}

// A loopback port that had a listener a moment ago and now has none, so connections to it are
// refused unless something else takes the port meanwhile.
std::uint16_t dead_port() {
  std::uint16_t port = 0;
  const int fd = listen_on_loopback(port);
  close(fd);
  return port;
}

}  // namespace crashreport_test
