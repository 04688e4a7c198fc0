// SPDX-License-Identifier: Apache-2.0
#include "app/framework/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QTest>
#include <QtEndian>

namespace fw {
namespace {

// Tests the message format of SingleInstance and how its server treats clients. A message is a
// length in four big-endian bytes, built by Header, and then that many bytes of UTF-8 path:
// Header(5) is 00 00 00 05. The format tests need only Encode and Decode. The fixture tests keep a
// server listening and reach it through plain local sockets or further SingleInstance objects;
// they wait with qWaitFor, which keeps the event loop running so that the receiver can be called.
QByteArray Header(quint32 length) {
  QByteArray header(4, '\0');
  qToBigEndian(length, header.data());
  return header;
}

TEST(SingleInstanceMessage, RoundTripsAnyPath) {
  for (const QString& path : {QStringLiteral("/home/me/左图.raw"), QString(), QStringLiteral("/a b/c\nd.raw"),
                              QStringLiteral("\uFEFF/a.raw")}) {  // a leading U+FEFF is part of the name
    const QByteArray message = SingleInstance::Encode(path);
    // The length counts UTF-8 bytes, not characters: the first path has 15 characters but 19
    // bytes, as each of its two Chinese characters takes three.
    EXPECT_EQ(message.left(4), Header(static_cast<quint32>(path.toUtf8().size())));
    EXPECT_EQ(SingleInstance::Decode(message), std::optional<QString>(path));
  }
  // Each letter is one byte in UTF-8, so this path is exactly 65536 bytes, the largest accepted.
  const QString longest(64 * 1024, QLatin1Char('a'));
  EXPECT_EQ(SingleInstance::Decode(SingleInstance::Encode(longest)), std::optional<QString>(longest));
  EXPECT_TRUE(SingleInstance::Encode(longest + QLatin1Char('a')).isEmpty());  // too long to send
}

TEST(SingleInstanceMessage, RefusesMalformedMessages) {
  struct Case {
    const char* reason;
    QByteArray message;
  };
  // Arrays with a NUL inside are given their size, or they would end at the NUL. Adding the four
  // header bytes to 0xFFFFFFFF in 32 bits would wrap round to 3, so that case catches a size check
  // that overflows. In the UTF-8 case, C3 opens a two-byte sequence that 28 cannot continue.
  const Case cases[] = {
      {"shorter than its header", QByteArray("\0\0", 2)},
      {"fewer bytes than announced", Header(5) + "abc"},
      {"more bytes than announced", Header(2) + "abc"},
      {"announces more than 64 KiB", Header(64 * 1024 + 1) + QByteArray(64 * 1024 + 1, 'a')},
      {"announces a length near 4 GiB", Header(0xFFFFFFFFu) + "abc"},
      {"not UTF-8", Header(2) + "\xC3\x28"},
      {"holds a NUL", Header(3) + QByteArray("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(SingleInstance::Decode(c.message), std::nullopt) << c.reason;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    // The process id and the counter keep test runs and tests from meeting on the same socket.
    name = QStringLiteral("vora-si-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    server = std::make_unique<SingleInstance>(name);
    ASSERT_TRUE(server->Listen());
    server->SetReceiver([this](const QString& path) { received.append(path); });
  }

  // Connects as a client would, without the framework's encoder.
  std::unique_ptr<QLocalSocket> Connect() {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(server->serverName());
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning
    // void.
    EXPECT_TRUE(socket->waitForConnected(1000));
    return socket;
  }

  QString name;
  std::unique_ptr<SingleInstance> server;
  QStringList received;
};

TEST_F(SingleInstanceTest, ASecondInstanceFindsTheFirstAndHandsOverItsPath) {
  EXPECT_TRUE(server->serverName().endsWith(QStringLiteral("-%1").arg(::geteuid())));  // one per user
  SingleInstance second(name);
  EXPECT_FALSE(second.Listen());
  ASSERT_TRUE(second.Send(QStringLiteral("/data/右图.raw")));
  // An empty path is a whole message of length 0, and the receiver is called for it too.
  ASSERT_TRUE(second.Send(QString()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return received == (QStringList{QStringLiteral("/data/右图.raw"), QString()}); }));

  SingleInstance nobody(name + QStringLiteral("-none"));
  EXPECT_FALSE(nobody.Send(QStringLiteral("/x.raw")));  // no instance runs under that name
}

TEST_F(SingleInstanceTest, BadClientsAreDroppedAndTheServerKeepsServing) {
  struct Case {
    const char* reason;
    QByteArray bytes;
    bool close;  // the client hangs up after writing; otherwise it just stops
  };
  // "cut short" and "stalled" send the same bytes. They differ in who ends the connection: the
  // client in the first, the server, after its wait, in the second.
  const Case cases[] = {
      {"malformed", Header(2) + "\xC3\x28", true},
      {"oversized", Header(10 * 1024 * 1024) + QByteArray(1024, 'a'), false},
      {"trailing bytes", Header(1) + "ab", true},
      {"cut short", Header(10) + "abc", true},
      {"stalled", Header(10) + "abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::unique_ptr<QLocalSocket> client = Connect();
    client->write(c.bytes);
    ASSERT_TRUE(client->waitForBytesWritten(1000));
    if (c.close) client->disconnectFromServer();
    // The server hangs up on it: at once, or after a second of silence.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->state() == QLocalSocket::UnconnectedState; }, 3000));
    EXPECT_TRUE(received.isEmpty());

    SingleInstance good(name);
    ASSERT_TRUE(good.Send(QStringLiteral("/ok.raw")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received == QStringList{QStringLiteral("/ok.raw")}; }));
    received.clear();
  }
}

TEST_F(SingleInstanceTest, ASocketLeftByAnInstanceThatDiedIsTakenOver) {
  server.reset();  // cleans its socket up: put a dead one in its place
  const QByteArray path = QFile::encodeName(QDir::temp().filePath(name + QStringLiteral("-%1").arg(::geteuid())));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly shorter, so that a zero byte of the cleared address is left to end the path.
  ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);  // bound, never listened, never removed

  SingleInstance restarted(name);
  // The socket file is still there and a bind to an existing path fails, so Listen has to get the
  // dead socket out of the way to succeed.
  EXPECT_TRUE(restarted.Listen());
  QStringList got;
  restarted.SetReceiver([&](const QString& p) { got.append(p); });
  ASSERT_TRUE(SingleInstance(name).Send(QStringLiteral("/again.raw")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return got == QStringList{QStringLiteral("/again.raw")}; }));
}

}  // namespace
}  // namespace fw
