#include "importer/modules/background/frame.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

namespace qv::importer::background {
namespace {

std::string header(uint64_t payload_size, uint32_t key_size) {
  std::string h;
  for (int i = 0; i < 8; ++i) h += static_cast<char>((payload_size >> (8 * i)) & 0xff);
  for (int i = 0; i < 4; ++i) h += static_cast<char>((key_size >> (8 * i)) & 0xff);
  return h;
}

std::string frame(std::string_view name, std::string_view payload) {
  return header(payload.size(), static_cast<uint32_t>(name.size())) + std::string(name) +
         std::string(payload);
}

// Feeds `bytes` through a pipe into drain, from a writer thread so a stream
// longer than the pipe's buffer works, and checks that drain closed its end.
void drain_bytes(const std::string& bytes, Mailbox& box) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  std::thread feeder([&] {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fds[1]);
  });
  drain(fds[0], box);
  feeder.join();
  errno = 0;
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1) << "drain leaves its read end open";
  EXPECT_EQ(errno, EBADF);
}

TEST(Frame, WrittenFramesAreDeliveredAndSlotsReleasedAtTheEnd) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const std::string big(3 << 20, 'x');  // far beyond a pipe's buffer
  std::thread child([&] {
    EXPECT_TRUE(write_frame(fds[1], "staff", big));
    EXPECT_TRUE(write_frame(fds[1], "season", "s1"));
    EXPECT_TRUE(write_frame(fds[1], "season", "s2"));
    ::close(fds[1]);
  });
  Mailbox box({"season", "leagues", "staff"});
  drain(fds[0], box);
  child.join();
  EXPECT_EQ(box.wait_take("staff"), big);
  EXPECT_EQ(box.wait_take("season"), "s2");  // an untaken payload is replaced
  EXPECT_EQ(box.wait_take("season"), std::nullopt);
  EXPECT_EQ(box.wait_take("leagues"), std::nullopt);  // released by the end, not delivered
}

TEST(Frame, AFrameCutShortIsNotDelivered) {
  const std::string first = frame("a", "payload-a");
  const std::string second = frame("bb", "payload-b");
  // Cut inside the header, inside the key, inside the payload, one byte short.
  for (size_t keep :
       {size_t{0}, size_t{5}, HEADER_SIZE, HEADER_SIZE + 1, HEADER_SIZE + 4, second.size() - 1}) {
    Mailbox box({"a", "bb"});
    drain_bytes(first + second.substr(0, keep), box);
    EXPECT_EQ(box.wait_take("a"), "payload-a") << keep;
    EXPECT_EQ(box.wait_take("bb"), std::nullopt) << keep;
  }
}

TEST(Frame, LengthsAreNotTrustedBeforeTheBytesCome) {
  // A payload length near 2^64 and one of 2^62, each followed by a few bytes:
  // nothing is allocated for them, nothing delivered.
  for (uint64_t claimed : {~uint64_t{0}, uint64_t{1} << 62}) {
    Mailbox box({"a"});
    drain_bytes(header(claimed, 1) + "a" + "only a few bytes", box);
    EXPECT_EQ(box.wait_take("a"), std::nullopt);
  }
}

TEST(Frame, AKeyThatNamesNoJobEndsTheStream) {
  const std::string after = frame("a", "late");
  const std::string cases[] = {
      header(0, 0xffffffffu) + "x",  // longer than any job's name
      frame("zz", "p") + after,      // names no job
  };
  for (const std::string& bad : cases) {
    Mailbox box({"a", "bb"});
    drain_bytes(frame("bb", "early") + bad, box);
    EXPECT_EQ(box.wait_take("bb"), "early");
    EXPECT_EQ(box.wait_take("a"), std::nullopt);
  }
}

}  // namespace
}  // namespace qv::importer::background
