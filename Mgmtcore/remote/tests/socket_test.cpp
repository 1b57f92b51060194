/*
 * Checks how errno values become transport status codes, and which options a socket carries once
 * the common settings have been applied, read back from the kernel.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "remote/transport/OobSocket.h"
#include "remote/transport/OobStatus.h"

namespace remote {
namespace {

TEST(OobSocket, ErrorMapping) {
  const std::pair<int, uint32_t> rows[] = {
      {EAGAIN, kOobWouldBlock},     {EINPROGRESS, kOobWouldBlock}, {ECONNRESET, kOobBroken},
      {ECONNABORTED, kOobBroken},   {ETIMEDOUT, kOobBroken},       {EPIPE, kOobBroken},  // a gone peer on Linux
      {ENOTCONN, kOobSocketError},  {EBADF, kOobSocketError},
  };
  // Three outcomes: try again later, connection lost, and a plain socket error for misuse such as
  // a bad descriptor.
  for (auto [error, status] : rows) EXPECT_EQ(OobMapSocketError(error), status) << error;
}

TEST(OobSocket, SettingsOfEverySocket) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(OobApplySocketSettings(fd), 0u);
  int value = 0;
  socklen_t len = sizeof value;
  getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &len);
  EXPECT_NE(value, 0);
  linger lg{};
  // getsockopt overwrites the length with the size it returned, so it is set again for the larger
  // struct.
  len = sizeof lg;
  getsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, &len);
  EXPECT_EQ(lg.l_onoff, 1);
  // Linger on with a time of 0 makes close drop unsent data and reset the connection.
  EXPECT_EQ(lg.l_linger, 0);
  char b;
  EXPECT_EQ(recv(fd, &b, 1, 0), -1);  // non-blocking: no wait on an unconnected socket
  close(fd);
  EXPECT_EQ(OobApplySocketSettings(-1), kOobSocketFailed);
}

}  // namespace
}  // namespace remote
