#include "app/voraview.h"

#include <QFile>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <cassert>
#include <filesystem>

#include "app/framework/application.h"
#include "app/framework/dc.h"
#include "app/framework/file_dialog.h"
#include "app/framework/prompts.h"
#include "app/framework/resources.h"
#include "app/messages.h"
#include "app/paradlg.h"
#include "app/resources.h"
#include "app/voradoc.h"
#include "imaging/block_search.h"
#include "imaging/estimation.h"
#include "imaging/int_matrix.h"
#include "imaging/psnr.h"
#include "imaging/raw_file.h"

namespace {

constexpr QSize kScrollSize{100, 100};

std::filesystem::path ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromPath(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

}  // namespace

VORA_MESSAGE_MAP(CVoraView, fw::CScrollView,
                 fw::OnCommand<&CVoraView::OnSelectInput>(ID_SELECT_INPUT),
                 fw::OnCommand<&CVoraView::OnGetPsnr>(ID_GET_PSNR),
                 fw::OnCommand<&CVoraView::OnPsnrOriginal>(ID_PSNR_ORIGINAL),
                 fw::OnCommand<&CVoraView::OnFilePrint>(fw::ID_FILE_PRINT),
                 fw::OnCommand<&CVoraView::OnFilePrint>(fw::ID_FILE_PRINT_DIRECT),
                 fw::OnCommand<&CVoraView::OnFilePrintPreview>(fw::ID_FILE_PRINT_PREVIEW))

// The captions are anti-aliased, so a repaint that drew them again over the last one would thicken
// them; on screen the view is white under every paint instead. Paper is not filled.
CVoraView::CVoraView() { EraseBeforeEveryPaint(Qt::white); }

CVoraView::~CVoraView() = default;

CVoraDoc* CVoraView::GetDocument() const {
  assert(dynamic_cast<CVoraDoc*>(fw::CScrollView::GetDocument()) != nullptr);
  return static_cast<CVoraDoc*>(fw::CScrollView::GetDocument());
}

void CVoraView::OnInitialUpdate() {
  fw::CScrollView::OnInitialUpdate();
  SetScrollSizes(fw::MM_TEXT, kScrollSize);
}

void CVoraView::OnDraw(fw::CDC* dc) {
  CVoraDoc* document = GetDocument();
  for (const GridCell& cell : kGrid)
    dc->TextOut(cell.captionX, cell.captionY, QString::fromLatin1(cell.caption));
  for (const GridCell& cell : kGrid) {
    const vora::ConstPlaneSpan plane = document->m_store.plane(cell.plane);
    dc->SetGreyPixels(cell.x, cell.y, plane.data(), vora::IMAGE_SIDE, vora::IMAGE_SIDE, vora::IMAGE_SIDE);
  }
}

bool CVoraView::OnPreparePrinting(fw::CPrintInfo* info) { return DoPreparePrinting(info); }

void CVoraView::OnBeginPrinting(fw::CDC*, fw::CPrintInfo*) {}

void CVoraView::OnEndPrinting(fw::CDC*, fw::CPrintInfo*) {}

void CVoraView::OnSelectInput() {
  CParaDlg dialog;
  if (dialog.DoModal() != fw::IDOK) return;
  const int blockSize = dialog.m_blockSize;

  CVoraDoc* document = GetDocument();
  document->SelectInputImages();
  Invalidate(false);

  vora::IntMatrix right(vora::IMAGE_SIDE, vora::IMAGE_SIDE);
  vora::IntMatrix left(vora::IMAGE_SIDE, vora::IMAGE_SIDE);
  vora::IntMatrix disparity(vora::IMAGE_SIDE, vora::IMAGE_SIDE);
  vora::PlaneToMatrix(document->m_right, right);
  vora::PlaneToMatrix(document->m_left, left);
  const vora::EstimationReport report =
      document->EstimateDisparity(right, left, disparity, vora::IMAGE_SIDE, vora::IMAGE_SIDE, blockSize,
                                  vora::BORDER_WIDTH, vora::SEARCH_RANGE);
  Invalidate(false);

  // The dialog admits only sizes the estimation takes, so a refusal means the two disagree; say so
  // rather than leave the user with unchanged images and no word.
  if (report.refused) {
    fw::AfxMessageBox(
        msg::BadBlockSizeText(blockSize, QString::fromStdString(vora::AdmissibleBlockSizesText())),
        fw::MB_OK | fw::MB_ICONWARNING);
    return;
  }
  if (!report.unwritten.empty()) {
    QStringList lines;
    for (const vora::FileFailure& failure : report.unwritten)
      lines << msg::CannotWriteResultText(FromPath(failure.path), failure.error);
    fw::AfxMessageBox(lines.join(QLatin1Char('\n')), fw::MB_OK | fw::MB_ICONERROR);
  }
}

void CVoraView::OnGetPsnr() {
  CVoraDoc* document = GetDocument();
  ShowPsnr(vora::ComputePsnr(document->m_right, document->m_ivr));
}

void CVoraView::OnPsnrOriginal() {
  fw::AfxMessageBox(QString::fromUtf8(msg::kSelectOriginalImage), fw::MB_OK);
  fw::CFileDialog fileDialog(true);
  if (fileDialog.DoModal() == fw::IDOK) {
    const QString path = fileDialog.GetPathName();
    const vora::RawReadResult read = vora::ReadRawImage(ToPath(path), m_original);
    // The plane is unchanged after a failed read; the measure below still runs on it, as after a cancel.
    if (!read) fw::AfxMessageBox(msg::CannotOpenImageText(path, read.error), fw::MB_OK | fw::MB_ICONWARNING);
  }
  CVoraDoc* document = GetDocument();
  ShowPsnr(vora::ComputePsnr(m_original, document->m_ivr));
}

void CVoraView::ShowPsnr(float psnr) {
  MessageBox(QString::fromStdString(vora::FormatPsnrResult(psnr)), QString::fromUtf8(msg::kPsnrCaption),
             fw::MB_OK);
}
