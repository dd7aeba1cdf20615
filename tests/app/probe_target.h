// A connectivity probe target of a test's own: a loopback port that refuses connections until
// the test opens it and again after it closes it. The port stays bound all along, so no other
// listener can take it in between. A stalled target neither accepts nor refuses, as a host
// beyond a network that is down: a connection attempt waits until its time-out.
#pragma once

#include <fcntl.h>

#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace kalvex::service::testing {

class ProbeTarget {
 public:
  ProbeTarget() { bind(); }
  unsigned short port() const { return port_; }
  // The setting line that names this target.
  std::string setting() const { return "connectivityProbes=127.0.0.1:" + std::to_string(port_) + "\n"; }
  void open() { socket_->listen(); }
  // Listens with no room for a connection and takes that one room itself: the system then
  // drops every further connection request unanswered.
  void stall() {
    socket_->listen(0);
    filler_.emplace(io_);
    filler_->open(boost::asio::ip::tcp::v4());
    fcntl(filler_->native_handle(), F_SETFD, FD_CLOEXEC);
    filler_->connect({boost::asio::ip::make_address("127.0.0.1"), port_});
  }
  void close() {
    filler_.reset();
    socket_.reset();
    bind();
  }

 private:
  // Bound but not listening: a connection attempt is refused at once. Not inherited by the
  // service a test starts, or the target would stay open in it after the test closed it.
  void bind() {
    socket_.emplace(io_);
    socket_->open(boost::asio::ip::tcp::v4());
    fcntl(socket_->native_handle(), F_SETFD, FD_CLOEXEC);
    socket_->set_option(boost::asio::socket_base::reuse_address(true));
    socket_->bind({boost::asio::ip::make_address("127.0.0.1"), port_});
    port_ = socket_->local_endpoint().port();
  }

  boost::asio::io_context io_;
  unsigned short port_ = 0;
  std::optional<boost::asio::ip::tcp::acceptor> socket_;
  std::optional<boost::asio::ip::tcp::socket> filler_;
};

}  // namespace kalvex::service::testing
