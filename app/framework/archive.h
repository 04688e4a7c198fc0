// SPDX-License-Identifier: Apache-2.0
// Files and archives for a document's storing and loading.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

class QIODevice;

namespace fw {

// A file opened for a document: its length over 64 bits, its bytes.
class CFile {
 public:
  explicit CFile(QIODevice& device, QString path = {}) : m_device(device), m_path(std::move(path)) {}
  std::uint64_t GetLength() const;
  QString GetFilePath() const { return m_path; }
  // Reads up to count bytes; returns the number read (0 at the end or on error).
  std::uint64_t Read(void* buffer, std::uint64_t count);
  // Writes count bytes; false when the device refused them.
  bool Write(const void* buffer, std::uint64_t count);
  QIODevice& device() const { return m_device; }

 private:
  QIODevice& m_device;
  QString m_path;
};

class CArchive {
 public:
  enum Mode { load, store };
  CArchive(CFile& file, Mode mode) : m_file(file), m_mode(mode) {}
  bool IsStoring() const { return m_mode == store; }
  bool IsLoading() const { return m_mode == load; }
  CFile* GetFile() const { return &m_file; }

 private:
  CFile& m_file;
  Mode m_mode;
};

}  // namespace fw
