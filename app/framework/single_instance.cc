// SPDX-License-Identifier: Apache-2.0
#include "app/framework/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>
#include <sys/socket.h>
#include <unistd.h>

namespace fw {
namespace {

constexpr qsizetype kHeaderBytes = 4;
constexpr qsizetype kMaxPathBytes = 64 * 1024;
constexpr int kStallMs = 1000;        // an unfinished message is given up after this long without data
constexpr int kConnectMs = 500;
constexpr int kWriteMs = 1000;

// The uid of the process at the other end of a connected local socket, or nothing when unknown.
std::optional<uid_t> PeerUid(qintptr descriptor) {
  if (descriptor < 0) return std::nullopt;
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof credentials)
    return std::nullopt;
  return credentials.uid;
}

bool PeerIsThisUser(const QLocalSocket& socket) {
  const std::optional<uid_t> uid = PeerUid(socket.socketDescriptor());
  return uid && *uid == geteuid();
}

// One client's message, read as it comes, never waiting on the user-interface thread.
class Connection : public QObject {
 public:
  Connection(QLocalSocket* socket, std::function<void(const QString&)> deliver)
      : QObject(socket), m_socket(socket), m_deliver(std::move(deliver)) {
    m_stall.setSingleShot(true);
    m_stall.setInterval(kStallMs);
    connect(&m_stall, &QTimer::timeout, this, [this] { Drop(); });
    connect(socket, &QLocalSocket::readyRead, this, [this] { Read(); });
    connect(socket, &QLocalSocket::disconnected, this, [this] {
      Read();  // whatever arrived with the close
      Drop();
    });
    m_stall.start();
    Read();
  }

 private:
  void Read() {
    if (m_done) return;
    m_buffer += m_socket->readAll();
    if (m_buffer.size() > kHeaderBytes + kMaxPathBytes) return Drop();
    if (m_buffer.size() < kHeaderBytes) return m_stall.start();
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    if (length > kMaxPathBytes) return Drop();  // refused before it is ever read in full
    const qsizetype whole = kHeaderBytes + static_cast<qsizetype>(length);
    if (m_buffer.size() < whole) return m_stall.start();
    // One message a connection: anything after it makes the whole malformed.
    const std::optional<QString> path = m_buffer.size() == whole ? SingleInstance::Decode(m_buffer) : std::nullopt;
    m_done = true;
    Drop();
    if (path && m_deliver) m_deliver(*path);
  }

  void Drop() {
    m_done = true;
    if (m_dropped) return;
    m_dropped = true;
    m_stall.stop();
    m_socket->abort();
    m_socket->deleteLater();  // takes this with it
  }

  QLocalSocket* m_socket;
  std::function<void(const QString&)> m_deliver;
  QByteArray m_buffer;
  QTimer m_stall;
  bool m_done = false;
  bool m_dropped = false;
};

}  // namespace

SingleInstance::SingleInstance(const QString& name)
    : m_name(QStringLiteral("%1-%2").arg(name).arg(geteuid())) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Listen() {
  if (m_server != nullptr && m_server->isListening()) return true;
  delete m_server;
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
      if (!PeerIsThisUser(*socket)) {  // the permissions should keep others out; this makes sure
        socket->abort();
        socket->deleteLater();
        continue;
      }
      // Delivered from the event loop, not from inside the socket's signal: the receiver may open a
      // document and show a message box.
      new Connection(socket, [this](const QString& path) {
        QMetaObject::invokeMethod(
            this, [this, path] { if (m_receiver) m_receiver(path); }, Qt::QueuedConnection);
      });
    }
  });
  // Asked first: with socket options Qt binds beside the name and renames into place, so listening
  // would silently take the name from a running instance.
  QLocalSocket probe;
  probe.connectToServer(m_name);
  const bool running = probe.waitForConnected(kConnectMs) && PeerIsThisUser(probe);
  probe.abort();
  if (running) return false;
  QLocalServer::removeServer(m_name);  // the socket of an instance that ended without cleaning up
  if (!m_server->listen(m_name)) {
    // Nothing serves the name and it cannot be served: this instance simply runs alone.
    qWarning("single instance: %s", qPrintable(m_server->errorString()));
  }
  return true;
}

bool SingleInstance::Send(const QString& path) const {
  const QByteArray message = Encode(path);
  if (message.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(m_name);
  if (!socket.waitForConnected(kConnectMs)) return false;
  if (!PeerIsThisUser(socket)) {  // a name squatted by someone else gets no path of ours
    socket.abort();
    return false;
  }
  if (socket.write(message) != message.size()) return false;
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(kWriteMs)) return false;
  }
  socket.disconnectFromServer();
  return true;
}

void SingleInstance::SetReceiver(std::function<void(const QString&)> receiver) { m_receiver = std::move(receiver); }

std::optional<QString> SingleInstance::Decode(const QByteArray& message) {
  if (message.size() < kHeaderBytes) return std::nullopt;
  const quint32 length = qFromBigEndian<quint32>(message.constData());
  if (length > kMaxPathBytes || message.size() != kHeaderBytes + static_cast<qsizetype>(length)) return std::nullopt;
  // A leading U+FEFF is part of the name, not a byte-order mark to drop: the path must arrive as sent.
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  const QString path = decoder.decode(QByteArrayView(message).sliced(kHeaderBytes));
  if (decoder.hasError() || path.contains(QChar(u'\0'))) return std::nullopt;
  return path;
}

QByteArray SingleInstance::Encode(const QString& path) {
  const QByteArray utf8 = path.toUtf8();
  if (utf8.size() > kMaxPathBytes) return {};
  QByteArray message(kHeaderBytes, '\0');
  qToBigEndian<quint32>(static_cast<quint32>(utf8.size()), message.data());
  return message + utf8;
}

}  // namespace fw
