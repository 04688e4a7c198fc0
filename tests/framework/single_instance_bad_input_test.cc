// SPDX-License-Identifier: Apache-2.0
// The running instance's socket against clients that are not a well-behaved second start of the program:
// another user, a client that trickles, one that never stops writing, many that say nothing. Each is
// kept out or dropped, and the running instance goes on serving the next good message meanwhile.
// single_instance_test.cc holds the malformed and cut-short messages.
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTest>
#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "app/framework/single_instance.h"

namespace fw {
namespace {

class SingleInstanceBadClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    m_name = QStringLiteral("vora-si-bad-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    m_server = std::make_unique<SingleInstance>(m_name);
    ASSERT_TRUE(m_server->Listen());
    m_server->SetReceiver([this](const QString& path) { m_received.append(path); });
  }

  // Where the socket lives: the server name in the temporary folder.
  QByteArray SocketPath() const { return QFile::encodeName(QDir::temp().filePath(m_server->serverName())); }

  // A good second start hands over `path`; the running instance must receive it.
  void ExpectServed(const QString& path) {
    m_received.clear();
    ASSERT_TRUE(SingleInstance(m_name).Send(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_received == QStringList{path}; }));
    m_received.clear();
  }

  QString m_name;
  std::unique_ptr<SingleInstance> m_server;
  QStringList m_received;
};

// A connected AF_UNIX socket to `path`, or -1 with errno.
int ConnectRaw(const QByteArray& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(),
              std::min<std::size_t>(path.size(), sizeof address.sun_path - 1));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// What a client running as another user met; the child reports it through its exit status.
enum PeerOutcome { kRefusedToConnect = 10, kHungUpOn = 11, kStillOpen = 12, kOther = 13 };

// Forks a child that drops to the user `nobody`, connects to `path`, sends `message` and waits up to two
// seconds for the server to hang up. Only async-signal-safe calls in the child. The parent keeps the
// event loop running meanwhile, so that the server can act. Returns the outcome, or -1 when it could not
// be run.
int RunAsOtherUser(const QByteArray& path, const QByteArray& message, uid_t uid, gid_t gid) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(kOther);
    const int fd = ConnectRaw(path);
    if (fd < 0) ::_exit(errno == EACCES ? kRefusedToConnect : kOther);
    [[maybe_unused]] const ssize_t sent = ::send(fd, message.constData(), message.size(), MSG_NOSIGNAL);
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 2000) <= 0) ::_exit(kStillOpen);
    char byte;
    const ssize_t got = ::read(fd, &byte, 1);
    ::_exit(got == 0 || (got < 0 && errno == ECONNRESET) ? kHungUpOn : kOther);
  }
  int status = 0;
  QElapsedTimer clock;
  clock.start();
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (clock.elapsed() > 10000) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    QTest::qWait(10);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SingleInstanceBadClientTest, OnlyTheSameUserGetsIn) {
  struct stat info {};
  ASSERT_EQ(::stat(SocketPath().constData(), &info), 0) << SocketPath().constData();
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_EQ(info.st_mode & 077, 0u) << std::oct << (info.st_mode & 0777);  // nobody else may connect

  // The peer check behind the permissions needs a process of another user, which only root can make.
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user 'nobody' to act as";
  const QByteArray message = SingleInstance::Encode(QStringLiteral("/from/another/user.raw"));
  EXPECT_EQ(RunAsOtherUser(SocketPath(), message, nobody->pw_uid, nobody->pw_gid), kRefusedToConnect);

  // With the permissions opened up, the server itself must hang up on the stranger and ignore its path.
  ASSERT_EQ(::chmod(SocketPath().constData(), 0777), 0);
  EXPECT_EQ(RunAsOtherUser(SocketPath(), message, nobody->pw_uid, nobody->pw_gid), kHungUpOn);
  QTest::qWait(50);
  EXPECT_TRUE(m_received.isEmpty()) << m_received.join(", ").toStdString();
  ExpectServed(QStringLiteral("/same/user.raw"));
}

// A byte every 300 ms never lets the stall timer run out; the connection stays open, and good messages
// from other clients are served all the while.
TEST_F(SingleInstanceBadClientTest, ATricklingClientDoesNotHoldUpOthers) {
  QLocalSocket trickle;
  trickle.connectToServer(m_server->serverName());
  ASSERT_TRUE(trickle.waitForConnected(1000));
  QByteArray header(4, '\0');
  qToBigEndian<quint32>(1000, header.data());
  trickle.write(header);
  for (int i = 0; i < 5; ++i) {
    trickle.write("a", 1);
    trickle.flush();
    ExpectServed(QStringLiteral("/while/trickling/%1.raw").arg(i));
    QTest::qWait(300);
  }
  EXPECT_EQ(trickle.state(), QLocalSocket::ConnectedState);
  trickle.abort();
  ExpectServed(QStringLiteral("/after/trickling.raw"));
}

// A client that writes without end, from a thread of its own: the server hangs up once the message
// outgrows the largest one allowed, and the writer's next write fails.
//
// The flood is NUL bytes, which no path holds. Were it printable, the server's reads could stop, when the
// writer happens to pause there, exactly after the header and the 64 KiB it announces: that is a whole
// and well-formed message, which the server rightly takes before the next bytes arrive. Here no prefix
// of the flood is a message, wherever the reads fall, so the server can only hang up.
TEST_F(SingleInstanceBadClientTest, AnEndlessWriterIsCutOff) {
  const int fd = ConnectRaw(SocketPath());
  ASSERT_GE(fd, 0) << std::strerror(errno);
  std::atomic<bool> cutOff{false};
  std::atomic<bool> stopped{false};  // the test itself ended the writer: that is no cut-off
  std::atomic<long long> written{0};
  std::thread writer([&] {
    QByteArray header(4, '\0');
    qToBigEndian<quint32>(64 * 1024, header.data());  // the largest length allowed, then more and more
    ::send(fd, header.constData(), header.size(), MSG_NOSIGNAL);
    const std::vector<char> chunk(16 * 1024, '\0');
    ssize_t sent = 0;
    while ((sent = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL)) > 0 && written < (1LL << 30))
      written += sent;
    cutOff = sent < 0 && !stopped;
  });
  QElapsedTimer clock;
  clock.start();
  while (!cutOff && clock.elapsed() < 10000 && written < (1LL << 30)) QTest::qWait(10);
  stopped = !cutOff;
  ::shutdown(fd, SHUT_RDWR);  // ends the writer should the server not have
  writer.join();
  ::close(fd);
  EXPECT_TRUE(cutOff) << written << " bytes were taken";
  EXPECT_LT(written, 16LL * 1024 * 1024);
  EXPECT_TRUE(m_received.isEmpty());
  ExpectServed(QStringLiteral("/after/the/flood.raw"));
}

// Many clients that connect and say nothing: each is given up after a second of silence, and a good
// message in the middle of them is served at once.
TEST_F(SingleInstanceBadClientTest, ManySilentClients) {
  std::vector<std::unique_ptr<QLocalSocket>> silent;
  for (int i = 0; i < 64; ++i) {
    silent.push_back(std::make_unique<QLocalSocket>());
    silent.back()->connectToServer(m_server->serverName());
    ASSERT_TRUE(silent.back()->waitForConnected(1000)) << i;
    QCoreApplication::processEvents();  // they arrive one after another, not all in one instant
  }
  ExpectServed(QStringLiteral("/among/the/silent.raw"));
  for (const auto& socket : silent)
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket->state() == QLocalSocket::UnconnectedState; }, 5000));
  ExpectServed(QStringLiteral("/after/the/silent.raw"));
}

}  // namespace
}  // namespace fw
