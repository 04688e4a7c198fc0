// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the message a second start of the program sends to the running one, through
// fw::SingleInstance::Decode, which the running instance applies to whatever arrives on its socket.
//
// What must hold for every message: Decode returns, and a message it accepts encodes back to exactly the
// same bytes, so the running instance opens the very path that was sent. And the other way round, for a
// path made of the same bytes read as UTF-8: a path that Encode accepts (and that holds no NUL, which no
// file name can) decodes back to itself.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/framework/single_instance.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vora::fuzz::Check;
  const QByteArray message(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  if (const std::optional<QString> path = fw::SingleInstance::Decode(message))
    Check(fw::SingleInstance::Encode(*path) == message, "an accepted message does not encode back to itself");

  const QString path = QString::fromUtf8(message);
  const QByteArray encoded = fw::SingleInstance::Encode(path);
  if (!encoded.isEmpty() && !path.contains(QChar(u'\0')))
    Check(fw::SingleInstance::Decode(encoded) == std::optional<QString>(path),
          "a path does not survive its message");
  return 0;
}
