// SPDX-License-Identifier: Apache-2.0
#include "app/voradoc.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <system_error>

#include "app/framework/application.h"
#include "app/framework/archive.h"
#include "app/framework/file_dialog.h"
#include "app/framework/prompts.h"
#include "app/framework/resources.h"
#include "app/colour_choice.h"
#include "app/messages.h"
#include "imageio/result_files.h"
#include "imaging/block_search.h"
#include "imaging/border.h"
#include "imageio/raw_file.h"
#include "imaging/stereo.h"

VORA_MESSAGE_MAP(CVoraDoc, fw::CDocument)

namespace {

void Show(const char* text) { fw::AfxMessageBox(QString::fromUtf8(text), fw::MB_OK); }

// Reads a picked file into plane; a file that cannot be read leaves the plane as it was, and the user
// learns which file and why, since the flow then goes on as if the pick had been cancelled.
void ReadPicked(const QString& path, vora::PlaneSpan plane) {
  const std::filesystem::path file(QFile::encodeName(path).toStdString());
  const vora::RawReadResult result = vora::ReadRawImage(file, plane);
  if (!result)
    fw::AfxMessageBox(msg::CannotOpenImageText(path, result.error().system), fw::MB_OK | fw::MB_ICONWARNING);
}

}  // namespace

CVoraDoc::CVoraDoc() : m_colourMap(CurrentColourMap()) {
  QObject::connect(&m_worker, &StereoWorker::finished, &m_worker,
                   [this](std::shared_ptr<const StereoRun> run) { TakeRun(std::move(run)); });
}
CVoraDoc::~CVoraDoc() = default;

bool CVoraDoc::OnNewDocument() {
  if (!fw::CDocument::OnNewDocument()) return false;
  // Each new document is a new object, so its planes are already the store's zeros: nothing to reset.
  return true;
}

void CVoraDoc::Serialize(fw::CArchive& ar) {
  // A document has no stored form; an empty archive leaves the file saved over as it was.
  if (ar.IsStoring()) return;
  const std::uint64_t length = ar.GetFile()->GetLength();
  if (length != static_cast<std::uint64_t>(vora::PLANE_BYTES)) Show(msg::kNotImageSize);
}

void CVoraDoc::SelectInputImages() {
  Show(msg::kSelectRightImage);
  fw::CFileDialog rightDialog(true);
  if (rightDialog.DoModal() == fw::IDOK) {
    Show(msg::kRightImagePicked);
    ReadPicked(rightDialog.GetPathName(), m_right);
  }

  Show(msg::kSelectLeftImage);
  fw::CFileDialog leftDialog(true);
  if (leftDialog.DoModal() == fw::IDOK) ReadPicked(leftDialog.GetPathName(), m_left);
}

void CVoraDoc::ExtendBorder(const vora::IntMatrix& source, vora::IntMatrix& padded, int rows, int columns,
                            int border) const {
  vora::ExtendBorder(source, padded, rows, columns, border);
}

double CVoraDoc::MeanAbsDiff(const vora::IntMatrix& a, const vora::IntMatrix& b, int width,
                             int height) const {
  return vora::MeanAbsDiff(a, b, width, height);
}

vora::EstimationReport CVoraDoc::EstimateDisparity(const vora::IntMatrix& right, const vora::IntMatrix& left,
                                                   vora::IntMatrix& disparity, int rows, int columns,
                                                   int blockSize, int border, int range) {
  // The result files go where the program was started. A working folder that has vanished gives a
  // relative folder whose writes then fail and are reported, rather than an exception here.
  std::error_code error;
  std::filesystem::path outputDir = std::filesystem::current_path(error);
  if (error) outputDir = ".";
  return vora::EstimateDisparity(right, left, disparity, rows, columns, blockSize, border, range, m_store,
                                 outputDir);
}

void CVoraDoc::StartStereo(PairChoice choice) { m_worker.Start(std::move(choice)); }

void CVoraDoc::ForgetRun() {
  m_worker.Cancel();
  if (!m_run) return;
  m_run.reset();
  m_colours.clear();
  UpdateAllViews(nullptr);
}

void CVoraDoc::KeepSeedEstimate(const vora::IntMatrix& blocks, int blockSize) {
  vora::StereoOptions options;
  options.blockSize = blockSize;
  options.range = vora::SEARCH_RANGE;
  m_seedEstimate = vora::PerPixelDisparity({blocks, std::nullopt}, vora::IMAGE_SIDE, vora::IMAGE_SIDE, options);
}

const vora::DisparityImage* CVoraDoc::Estimate() const {
  if (m_run) return &m_run->disparity;
  return m_seedEstimate.empty() ? nullptr : &m_seedEstimate;
}

QSize CVoraDoc::ImageSize() const {
  return m_run ? QSize(m_run->columns(), m_run->rows()) : QSize(vora::IMAGE_SIDE, vora::IMAGE_SIDE);
}

const vora::RgbImage& CVoraDoc::ColouredDisparity(vora::ColourMap map) const {
  auto found = m_colours.find(map);
  if (found == m_colours.end()) {
    // Grey is the rendering itself, with its holes marked.
    vora::RgbImage coloured =
        map == vora::ColourMap::kGrey
            ? vora::MarkInvalidPixels(m_run->store->disparity(), m_run->disparity)
            : vora::ColourDisparity(m_run->disparity, map, colourRange(), m_run->range);
    found = m_colours.emplace(map, std::move(coloured)).first;
  }
  return found->second;
}

void CVoraDoc::TakeRun(std::shared_ptr<const StereoRun> run) {
  if (!run || run->cancelled) return;
  if (!run->error.isEmpty()) {
    fw::AfxMessageBox(msg::Text(msg::kRunFailed).arg(run->error), fw::MB_OK | fw::MB_ICONERROR);
    return;
  }
  m_run = std::move(run);
  m_colours.clear();
  m_colourRange.reset();
  m_validRange = vora::ValidColourRange(m_run->disparity, m_run->range);
  UpdateAllViews(nullptr);
}

void CVoraDoc::SetColourMap(vora::ColourMap map) {
  m_colourMap = map;
  SetCurrentColourMap(map);  // the next new document starts with it
  UpdateAllViews(nullptr);
}

vora::ColourRange CVoraDoc::colourRange() const {
  if (m_colourRange) return *m_colourRange;
  return m_run ? m_validRange : vora::SearchColourRange(vora::SEARCH_RANGE);
}

void CVoraDoc::SetColourRange(std::optional<vora::ColourRange> range) {
  m_colourRange = range;
  m_colours.clear();
  UpdateAllViews(nullptr);
}
