// UDP datagrams to one destination (unicast, or a multicast group on this machine's network
// with a hop limit of one), and a ticker that calls back at a fixed interval through the event
// loop wherever the program sleeps.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "serial/unique_fd.h"

namespace platform {

class DatagramSender {
  public:
    // A destination that cannot be resolved is condition 68 naming "KEY HOST:PORT".
    DatagramSender(const std::string& key, const std::string& host, int port);
    // Sends without waiting; a datagram the network refuses is lost, as UDP's are.
    void send(std::string_view bytes);
    int localPort() const;

  private:
    serial::UniqueFd fd_;
};

class Ticker {
  public:
    Ticker(double intervalSeconds, std::function<void()> tick);
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

  private:
    serial::UniqueFd timer_;
    int loopId_ = -1;
    std::function<void()> tick_;
};

}  // namespace platform
