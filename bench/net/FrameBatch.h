#pragma once
// Copies of one frame addressed to 127.0.0.1:port, sent by sendmmsg in
// batches of up to kSize: how the flooding benchmarks offer their load.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "net/NetFrame.h"

class FrameBatch {
  public:
    static constexpr size_t kSize = 64;

    FrameBatch(uint16_t port, const gin::NetFrame& frame) : frame_(frame), messages_(kSize) {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        io_ = {frame_.Raw().data(), gin::kFrameSize};
        for (mmsghdr& m : messages_) {
            m = {};
            m.msg_hdr.msg_name = &to_;
            m.msg_hdr.msg_namelen = sizeof to_;
            m.msg_hdr.msg_iov = &io_;
            m.msg_hdr.msg_iovlen = 1;
        }
    }
    FrameBatch(const FrameBatch&) = delete;
    FrameBatch& operator=(const FrameBatch&) = delete;

    // Sends up to `wanted` copies (at most kSize) from `fd`; returns how many
    // the kernel took, or -1.
    int Send(int fd, uint64_t wanted) {
        return sendmmsg(fd, messages_.data(), unsigned(std::min<uint64_t>(kSize, wanted)), 0);
    }

  private:
    sockaddr_in to_{};
    gin::NetFrame frame_;
    iovec io_{};
    std::vector<mmsghdr> messages_;
};
