// SPDX-License-Identifier: Apache-2.0
// FileProbes: a dialog's reads of the files its user picks, each on a worker (RunInBackground), so that a
// slow or hostile file (a slow mount, a huge PNG) never freezes the window.
//
// Every read gets a ticket, unique within the dialog, which the dialog keeps with the box the read is
// for. The answer comes back on the interface thread with its ticket; a box whose ticket has moved on (a
// newer pick, the box cleared) drops it. Nothing comes back once the owner (the dialog) is gone: the read
// runs to its end on its worker, owning its path, and its answer is dropped with the owner's watcher.
//
// Example: m_truthProbe = m_probes.Start(path, LoadTruthFile,
//                                        [this](Ticket ticket, TruthOutcome read) { TruthRead(ticket, read); });
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>

#include "app/background.h"

class FileProbes {
 public:
  using Ticket = std::uint64_t;  // 0: no read
  // Runs on the worker before each read, with the read's path: a test holds a read there.
  using Gate = std::function<void(const QString& path)>;

  explicit FileProbes(QObject* owner) : m_owner(owner) {}
  FileProbes(const FileProbes&) = delete;
  FileProbes& operator=(const FileProbes&) = delete;

  // Starts read(path) on a worker; done(ticket, answer) then runs on the interface thread, while the
  // owner lives. Gives the read's ticket.
  template <typename Read, typename Done>
  Ticket Start(const QString& path, Read read, Done done) {
    const Ticket ticket = ++m_last;
    ++m_inFlight;
    RunInBackground(
        m_owner,
        [path, read = std::move(read), gate = m_gate] {
          if (gate) gate(path);
          return read(path);
        },
        [this, ticket, done = std::move(done)](auto answer) mutable {
          --m_inFlight;
          done(ticket, std::move(answer));
        });
    return ticket;
  }

  // Reads started whose answers have not come back yet, stale ones included.
  int inFlight() const { return m_inFlight; }

  // For tests: the gate of the reads started from now on (none: reads go straight through).
  void SetGateForTesting(Gate gate) { m_gate = std::move(gate); }

 private:
  QObject* m_owner;
  Ticket m_last = 0;
  int m_inFlight = 0;
  Gate m_gate;
};
