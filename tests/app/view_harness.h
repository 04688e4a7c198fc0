// SPDX-License-Identifier: Apache-2.0
// What the view, analysis and parameter-dialog tests share: a document shown in one or more views (no
// main frame), a working folder of its own for each test, files and planes to compare, and prompts that
// also record what a dialog's boxes show when it opens.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/framework/dialog.h"
#include "app/framework/resources.h"
#include "app/framework/scripted_prompts.h"
#include "app/resources.h"
#include "app/voradoc.h"
#include "app/voraview.h"
#include "imaging/plane.h"

namespace vora_app_testing {

inline void UseVoraResources() { fw::SetResources(&VoraResources()); }

inline QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
inline QString AppTitle() { return Utf8(fw::LoadString(fw::AFX_IDS_APP_TITLE)); }

// The result files land in the working folder, so every test gets a fresh one and the process's own is
// given back afterwards.
class WorkingFolder {
 public:
  WorkingFolder() : m_previous(std::filesystem::current_path()) {
    EXPECT_TRUE(m_dir.isValid());
    std::filesystem::current_path(path());
  }
  ~WorkingFolder() { std::filesystem::current_path(m_previous); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  std::filesystem::path path() const { return m_dir.path().toStdString(); }
  std::filesystem::path operator/(const std::string& name) const { return path() / name; }

 private:
  QTemporaryDir m_dir;
  std::filesystem::path m_previous;
};

// A document with `count` views on it, as the new-window command makes them, each initialised and sized
// like a child frame's client area.
class DocumentWindows {
 public:
  explicit DocumentWindows(int count = 1) : m_document(std::make_unique<CVoraDoc>()) {
    m_document->OnNewDocument();
    for (int i = 0; i < count; ++i) {
      auto view = std::make_unique<CVoraView>();
      view->AttachDocument(m_document.get());
      view->OnInitialUpdate();
      view->resize(680, 660);
      m_views.push_back(std::move(view));
    }
  }
  ~DocumentWindows() { m_views.clear(); }  // the views leave the document before it goes

  CVoraDoc& document() { return *m_document; }
  CVoraView& view(int index = 0) { return *m_views.at(std::size_t(index)); }

 private:
  std::unique_ptr<CVoraDoc> m_document;
  std::vector<std::unique_ptr<CVoraView>> m_views;
};

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WritePlane(const std::filesystem::path& path, vora::ConstPlaneSpan plane) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(plane.data()), std::streamsize(plane.size()));
}

inline vora::ImagePlane PlaneOf(vora::ConstPlaneSpan span) {
  vora::ImagePlane plane;
  std::copy(span.begin(), span.end(), plane.begin());
  return plane;
}

// Equal byte for byte; otherwise names the first pixel that differs.
inline ::testing::AssertionResult SameBytes(std::span<const std::uint8_t> actual,
                                            std::span<const std::uint8_t> expected) {
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size();
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i])
      return ::testing::AssertionFailure() << "byte " << i << " (row " << i / vora::IMAGE_SIDE
                                           << ", column " << i % vora::IMAGE_SIDE << ") is " << int(actual[i])
                                           << ", expected " << int(expected[i]);
  }
  return ::testing::AssertionSuccess();
}

// A scripted prompt service that also keeps the texts of the four parameter boxes each time a dialog
// opens, before the script types anything.
class RecordingPrompts : public fw::ScriptedPrompts {
 public:
  int RunModal(fw::CDialog& dialog) override {
    std::vector<QString> texts;
    for (int id : {IDC_ALPHA, IDC_BLOCK_SIZE, IDC_SEARCH_RANGE, IDC_EXT_RANGE})
      texts.push_back(dialog.GetDlgItemText(id));
    m_openedWith.push_back(texts);
    return fw::ScriptedPrompts::RunModal(dialog);
  }
  const std::vector<std::vector<QString>>& openedWith() const { return m_openedWith; }

 private:
  std::vector<std::vector<QString>> m_openedWith;
};

// "box|text|caption", "dialog|caption", "file": what a user saw, one entry per prompt, readable in a
// failure message.
inline std::vector<std::string> Describe(const std::vector<fw::ScriptedPrompts::Shown>& shown) {
  std::vector<std::string> out;
  for (const auto& prompt : shown) {
    switch (prompt.kind) {
      case fw::ScriptedPrompts::Kind::kMessageBox:
        out.push_back("box|" + prompt.text.toStdString() + "|" + prompt.caption.toStdString());
        break;
      case fw::ScriptedPrompts::Kind::kDialog: out.push_back("dialog|" + prompt.text.toStdString()); break;
      case fw::ScriptedPrompts::Kind::kFile: out.push_back("file"); break;
      case fw::ScriptedPrompts::Kind::kPrinter: out.push_back("printer|" + prompt.text.toStdString()); break;
      case fw::ScriptedPrompts::Kind::kPreview: out.push_back("preview|" + prompt.text.toStdString()); break;
    }
  }
  return out;
}

// The test name of a table row: its `name`.
template <class Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

inline std::string ParameterDialogCaption() {
  const fw::DialogResource* dialog = fw::FindDialog(IDD_PARA);
  return dialog ? std::string(dialog->caption) : std::string();
}

}  // namespace vora_app_testing
