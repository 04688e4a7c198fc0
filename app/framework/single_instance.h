// SPDX-License-Identifier: Apache-2.0
// One running instance per user: a second start hands its file over a local socket and exits.
//
// The socket is made so that only the same user can connect (user-only permissions), and the server
// also checks the peer's user id. A message is one UTF-8 path with a 4-byte big-endian length in front,
// at most 64 KiB; a malformed, oversized or unfinished message (nothing more within a second) is dropped.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QLocalServer;

namespace fw {

class SingleInstance : public QObject {
 public:
  // name: the server name, unique per program and user (the user id is added).
  explicit SingleInstance(const QString& name);
  ~SingleInstance() override;

  // True when this process now serves the name; false when another instance runs.
  bool Listen();
  // Sends path to the running instance; false when none answers.
  bool Send(const QString& path) const;
  // Called on the user-interface thread with each path received (empty: just show yourself).
  void SetReceiver(std::function<void(const QString&)> receiver);

  QString serverName() const { return m_name; }

  // Parses one message; the path, or nothing when it is malformed. For the server and its tests.
  static std::optional<QString> Decode(const QByteArray& message);
  static QByteArray Encode(const QString& path);

 private:
  QString m_name;
  QLocalServer* m_server = nullptr;
  std::function<void(const QString&)> m_receiver;
};

}  // namespace fw
