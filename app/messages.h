// SPDX-License-Identifier: Apache-2.0
// The texts Vora shows that are not in its string table: the prompts of the analysis flows, the
// document's length warning, and the program's own failure messages. UTF-8, each declared once and read
// by the code that shows it and by the tests that expect it.
//
// Failure messages name what failed and why, in Chinese like the rest of the program; the helpers below
// fill them in. Example:
//   CannotOpenImageText("/data/r.raw", std::make_error_code(std::errc::no_such_file_or_directory))
// gives "无法打开图像文件“/data/r.raw”：文件不存在。".
#pragma once

#include <QString>
#include <system_error>

namespace msg {

// Prompts of the select-input flow, in the order they appear.
inline constexpr char kSelectRightImage[] = "请选择右侧的图像!";
inline constexpr char kRightImagePicked[] = "mmmmmmmmmmmm!";
inline constexpr char kSelectLeftImage[] = "现在选择左图!";

// Prompt of the comparison with the original intermediate image, and the caption of the PSNR result box
// (the result text itself is vora::FormatPsnrResult).
inline constexpr char kSelectOriginalImage[] = "원래의 중간 이미지를 골라 주세요";
inline constexpr char kPsnrCaption[] = "PSNR값";

// A file opened as a document whose length is not that of one image. (A file that cannot be opened as a
// document at all, from the open command or the command line, is reported by the framework.)
inline constexpr char kNotImageSize[] = "图像不是256*256!!";

// The program's own failure messages; %1 the file, %2 the reason (ReasonText).
inline constexpr char kCannotOpenImage[] = "无法打开图像文件“%1”：%2。";
inline constexpr char kCannotWriteResult[] = "无法写入结果文件“%1”：%2。";
// %1 the block size given, %2 the admissible sizes (vora::AdmissibleBlockSizesText).
inline constexpr char kBadBlockSize[] = "块大小 %1 无法使用。可用的块大小为：%2。";

// The reason of a failed file operation in the program's language; the system's own text for errors
// without a translation here.
inline QString ReasonText(const std::error_code& error) {
  if (error == std::errc::no_such_file_or_directory) return QString::fromUtf8("文件不存在");
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
    return QString::fromUtf8("没有访问权限");
  if (error == std::errc::is_a_directory) return QString::fromUtf8("这是一个文件夹，不是文件");
  if (error == std::errc::not_a_directory) return QString::fromUtf8("路径中有一部分不是文件夹");
  if (error == std::errc::no_space_on_device) return QString::fromUtf8("磁盘空间不足");
  if (error == std::errc::read_only_file_system) return QString::fromUtf8("文件系统是只读的");
  if (error == std::errc::filename_too_long) return QString::fromUtf8("文件名太长");
  return QString::fromStdString(error.message());
}

inline QString CannotOpenImageText(const QString& path, const std::error_code& error) {
  return QString::fromUtf8(kCannotOpenImage).arg(path, ReasonText(error));
}
inline QString CannotWriteResultText(const QString& path, const std::error_code& error) {
  return QString::fromUtf8(kCannotWriteResult).arg(path, ReasonText(error));
}
inline QString BadBlockSizeText(int blockSize, const QString& admissible) {
  return QString::fromUtf8(kBadBlockSize).arg(blockSize).arg(admissible);
}

}  // namespace msg

// The real-data road: the pair dialog, the view's readout and legend, the exports.
namespace msg {

inline constexpr char kPairDialogTitle[] = "打开立体图像对";
inline constexpr char kRightImageLabel[] = "右图像(&R)：";
inline constexpr char kLeftImageLabel[] = "左图像(&L)：";
inline constexpr char kBrowse[] = "浏览…";
inline constexpr char kBlockSizeLabel[] = "块大小(&B)：";
inline constexpr char kSearchRangeLabel[] = "搜索范围(&S)：";
inline constexpr char kReferenceLabel[] = "参考图像(&E)：";
// The matcher (imaging/match_presets.h): the method, the presets, and the options under 更多.
inline constexpr char kMethodLabel[] = "方法(&M)：";
inline constexpr char kMethodBlock[] = "块匹配 (block)";
inline constexpr char kMethodSgm[] = "半全局匹配 (sgm)";
inline constexpr char kPresetLabel[] = "预设(&P)：";
inline constexpr char kPresetNone[] = "无";
inline constexpr char kPresetFast[] = "快速 (fast)";
inline constexpr char kPresetAccurate[] = "精确 (accurate)";
inline constexpr char kMoreOptions[] = "更多选项(&O)";
// 更多选项's groups and rows (app/matcher_options.h), each with the option's name on the command line.
inline constexpr char kCostGroup[] = "代价与搜索";
inline constexpr char kSgmGroup[] = "半全局匹配 (sgm)";
inline constexpr char kChecksGroup[] = "检查与滤波";
inline constexpr char kMinDisparityLabel[] = "最小视差 --min-disparity：";
inline constexpr char kCostLabel[] = "匹配代价 --cost(&C)：";
inline constexpr char kSobelCapLabel[] = "Sobel 截断值 --sobel-cap：";
inline constexpr char kCensusLabel[] = "census 窗口 --census：";
inline constexpr char kRefineBlocksLabel[] = "块细化 --refine-blocks：";
inline constexpr char kP1Label[] = "惩罚 P1 --p1：";
inline constexpr char kP2Label[] = "惩罚 P2 --p2：";
inline constexpr char kAdaptiveP2[] = "P2 随灰度差自适应 --adaptive-p2";
inline constexpr char kPathsLabel[] = "路径数 --paths：";
inline constexpr char kUniquenessLabel[] = "唯一性比例 --uniqueness：";
inline constexpr char kSubPixelLabel[] = "亚像素细化 --sub-pixel：";
inline constexpr char kLeftRightLabel[] = "左右一致性检查 --left-right-check：";
inline constexpr char kToleranceLabel[] = "容差 --left-right-tolerance：";
inline constexpr char kMedianLabel[] = "3×3 中值滤波 --median：";
inline constexpr char kSpeckleSizeLabel[] = "斑点大小 --speckle-size：";
inline constexpr char kSpeckleRangeLabel[] = "斑点视差范围 --speckle-range：";
inline constexpr char kMemoryLimitLabel[] = "内存上限 --memory-limit：";
inline constexpr char kPixelsSuffix[] = " 像素";
inline constexpr char kByDefault[] = "默认";
// A choice left to the method, the preset and the cost: %1 what they give.
inline constexpr char kByDefaultValue[] = "默认（%1）";
inline constexpr char kSwitchOn[] = "开";
inline constexpr char kSwitchOff[] = "关";
inline constexpr char kFillBackground[] = "用背景填充无视差的像素 --fill background(&F)";
inline constexpr char kReferenceRight[] = "右";
inline constexpr char kReferenceLeft[] = "左";
inline constexpr char kOk[] = "确定";
inline constexpr char kCancel[] = "取消";
inline constexpr char kImageFileFilter[] = "图像文件 (*.png *.jpg *.jpeg *.pgm *.ppm *.raw);;所有文件 (*)";
inline constexpr char kChooseRightImage[] = "选择右图像";
inline constexpr char kChooseLeftImage[] = "选择左图像";
// The line under the paths: %1 the side (右图像 / 左图像), %2 columns, %3 rows, %4 the format.
inline constexpr char kRightSide[] = "右图像";
inline constexpr char kLeftSide[] = "左图像";
inline constexpr char kPickedImage[] = "%1：%2 × %3，%4";
inline constexpr char kNothingPicked[] = "%1：未选择";
inline constexpr char kReadingImage[] = "%1：正在读取…";
inline constexpr char kSwapImages[] = "交换左右图像(&W)";
// The pair's preview, before estimating: a red-cyan anaglyph (red from the left image, green and blue
// from the right) or the left image left of a divider the user drags and the right image right of it.
inline constexpr char kPreviewPair[] = "预览(&V)…";
inline constexpr char kPreviewTitle[] = "立体图像对预览";
inline constexpr char kPreviewModeLabel[] = "显示方式(&M)：";
inline constexpr char kPreviewAnaglyph[] = "红青立体图（红：左图像，青：右图像）";
inline constexpr char kPreviewDivider[] = "分割对比（左：左图像，右：右图像，拖动分割线）";
inline constexpr char kUnreadable[] = "%1：无法读取";
// Refusals shown in the dialog, which stays open.
inline constexpr char kPickBothImages[] = "请选择右图像和左图像。";
inline constexpr char kCannotReadImage[] = "无法读取图像文件“%1”：%2";
inline constexpr char kCannotReadMask[] = "无法读取遮罩“%1”：%2";
// The readers' refusals, as the reason after the file's name (the name is said once, by the line that
// holds the reason). %1 the format (PNG, JPEG, PGM/PPM, PFM), %2 the reader's own detail.
inline constexpr char kReasonNotClaimed[] = "文件名表明是 %1 文件，但内容不是 %1 格式";
inline constexpr char kReasonTruncated[] = "%1 文件不完整（已被截断）";
inline constexpr char kReasonCorrupt[] = "%1 文件已损坏（%2）";
inline constexpr char kReasonCorruptOrUnsupported[] = "%1 文件已损坏或格式不受支持（%2）";
// %1 columns x rows as the reader gives them ("9000 x 9000").
inline constexpr char kReasonTooManyPixels[] = "图像为 %1 像素，超过了可读取的上限";
inline constexpr char kReasonFileTooLarge[] = "文件太大，超过了可读取的上限";
inline constexpr char kReasonDisparityFile[] = "这是视差文件（PFM），不是图像";
inline constexpr char kReasonNotDisparities[] = "不是视差文件：真值应为 PFM 文件、KITTI 16 位 PNG，或 8 位灰度 PNG/PGM";
inline constexpr char kReasonNotGreyLevels[] = "应为 8 位灰度 PNG 或 PGM 文件";
inline constexpr char kReasonOutOfMemory[] = "内存不足";
// A file of no known format, whose name does not end in .raw and which is not one 256 x 256 raw image.
inline constexpr char kReasonUnknownFormat[] =
    "不是可识别的图像格式（PNG、JPEG、PGM、PPM）；无文件头的灰度文件须以 .raw 结尾，或恰为 65536 字节";
// A raw file read all the same: %1 its length in bytes.
inline constexpr char kRawTooShort[] = "“%1”为 %2 字节，不足 65536 字节：图像其余部分为 0。";
inline constexpr char kRawTooLong[] = "“%1”为 %2 字节，超过 65536 字节：只使用前 65536 字节。";
inline constexpr char kSizesDiffer[] = "右图像（%1 × %2）与左图像（%3 × %4）大小不同。";
// The matcher's refusals (vora::MatchingProblem): which option, what it takes. %1 the value given.
// %2 the range, %3 and %4 the ends of the minimum disparity's window.
inline constexpr char kBadMinDisparity[] = "最小视差 %1 无法使用：搜索范围为 %2 时，最小视差 (--min-disparity) 可为 %3 到 %4。";
inline constexpr char kBadSobelCap[] = "Sobel 截断值 %1 无法使用：Sobel 截断值 (--sobel-cap) 可为 %2 到 %3。";
// %1 P1 or P2, %2 the value, %3 and %4 the ends.
inline constexpr char kBadPenalty[] = "惩罚 %1 %2 无法使用：惩罚 (--p1, --p2) 可为 %3 到 %4。";
// %1 P2, %2 P1 (given or the cost's default).
inline constexpr char kP2BelowP1[] = "惩罚 P2 %1 小于 P1 %2：P2 (--p2) 须不小于 P1 (--p1)。";
inline constexpr char kBadPaths[] = "路径数 %1 无法使用：路径数 (--paths) 可为 8 或 5。";
inline constexpr char kBadUniqueness[] = "唯一性比例 %1 无法使用：唯一性比例 (--uniqueness) 可为 0（关）到 99。";
// %2 the range, which is the largest tolerance.
inline constexpr char kBadTolerance[] =
    "左右一致性容差 %1 无法使用：搜索范围为 %2 时，容差 (--left-right-tolerance) 可为 0 到 %2。";
inline constexpr char kBadSpeckleSize[] = "斑点大小 %1 无法使用：斑点大小 (--speckle-size) 可为 0（关）或更大。";
inline constexpr char kBadSpeckleRange[] = "斑点视差范围 %1 无法使用：斑点视差范围 (--speckle-range) 可为 0 或更大。";
// %1 the image's columns, %2 its rows.
inline constexpr char kCensus5x5DoesNotFit[] =
    "census 窗口 5x5 放不进宽 %1 列、高 %2 行的图像：请选用其他匹配代价 (--cost)。";
inline constexpr char kCensus9x7DoesNotFit[] =
    "census 窗口 9x7 放不进宽 %1 列、高 %2 行的图像：请选用 5x5 窗口 (--census 5x5) 或更大的图像。";
inline constexpr char kMedianDoesNotFit[] =
    "3×3 中值滤波放不进宽 %1 列、高 %2 行的图像：请关闭中值滤波 (--median off)。";
// %1 what the block method does not take, the parts below joined by "、".
inline constexpr char kNotForBlock[] = "块匹配 (block) 不接受：%1。请选用半全局匹配 (--method sgm)。";
inline constexpr char kRefineBlocksNotForSgm[] =
    "块细化 (--refine-blocks) 只用于块匹配 (block)：半全局匹配本就为每个像素给出视差。";
inline constexpr char kCensusCostPart[] = "census 代价 (--cost census)";
inline constexpr char kUniquenessPart[] = "唯一性检查 (--uniqueness)";
inline constexpr char kSubPixelPart[] = "亚像素细化 (--sub-pixel)";
inline constexpr char kPartSeparator[] = "、";
// %1 what the run needs, %2 the limit ("9.3 GiB"); the second for a run of 8 semi-global paths.
inline constexpr char kOverMemoryLimit[] =
    "此次运行需要 %1 内存，超过内存上限 %2：请调高内存上限 (--memory-limit) 或减小搜索范围。";
inline constexpr char kOverMemoryLimitPaths[] =
    "此次运行需要 %1 内存，超过内存上限 %2：请调高内存上限 (--memory-limit)、选用 5 条路径 (--paths 5) "
    "或减小搜索范围。";
// %1 the range given, %2 the image's width, %3 the largest range it takes.
inline constexpr char kBadRange[] = "搜索范围 %1 无法使用：图像宽 %2 列，搜索范围可为 1 到 %3。";

// The hover readout in the status bar: %1, %2 the pixel's column and row, %3 to %6 the grey levels of the
// four images there; the block part is added when the document holds an estimation: %1, %2 the block's
// column and row, %3 its disparity.
inline constexpr char kReadoutPixel[] = "像素 (%1, %2)　右图像 %3　左图像 %4　视差图 %5　重建图 %6";
inline constexpr char kReadoutBlock[] = "　块 (%1, %2) 视差 %3";
// The zoom pane of the status bar: %1 the zoom in percent, rounded.
inline constexpr char kZoomPane[] = "缩放 %1%";
inline constexpr char kEstimating[] = "正在估计视差…";
inline constexpr char kCancelRun[] = "取消";
inline constexpr char kCancelRunTip[] = "停止正在进行的视差估计；文档保持原样";
// The run's summary under the colour bar: block size, range, reference (右 / 左), seconds, PSNR.
// %4 the time as DurationText gives it.
inline constexpr char kRunSummary[] = "块大小 %1　搜索范围 %2　参考图像 %3　用时 %4　PSNR %5";
inline constexpr char kRunSummaryPixels[] = "半全局匹配　搜索范围 %1　参考图像 %2　用时 %3　PSNR %4";
// The legend's line under the summary, for a run that can leave pixels without a disparity: %1 the colour
// they are shown in (the colouring's invalid colour, imaging/colour_map.h), %2 how many there are in the
// whole map, %3 how many of them the PSNR left out: the PSNR never counts the last row and column, so the
// two differ by those of the last row and column.
inline constexpr char kInvalidInLegend[] = "%1：无视差 %2 像素，均未计入 PSNR";
inline constexpr char kInvalidInLegendEdge[] = "%1：无视差 %2 像素，%3 像素未计入 PSNR（其余在 PSNR 本不计的最后一行或最后一列）";
inline constexpr char kNoInvalidInLegend[] = "每个像素都有视差";
inline constexpr char kInvalidBlack[] = "黑色";
inline constexpr char kInvalidBrown[] = "棕色";
inline constexpr char kSeconds[] = "%1 秒";
inline constexpr char kMilliseconds[] = "%1 毫秒";
inline constexpr char kRunFailed[] = "视差估计失败：%1";
// 获得PSNR on a run of an image with fewer than 2 rows or columns, which has no PSNR.
inline constexpr char kNoPsnr[] = "图像少于 2 行或 2 列，没有 PSNR。";
// PSNR与原始中间视频 on a run, with an original of another size: %1 x %2 the original, %3 x %4 the run's.
inline constexpr char kOriginalSizeDiffers[] = "原始中间图像（%1 × %2）与重建图（%3 × %4）大小不同。";
// The context menu of a pane.
inline constexpr char kExportPane[] = "将此窗格导出为图像(&E)…";
inline constexpr char kExportDisparity[] = "导出视差(&D)…";
inline constexpr char kCopyPane[] = "复制此窗格(&C)";
// Export dialogs and their filters.
inline constexpr char kExportPaneTitle[] = "将窗格导出为图像";
inline constexpr char kExportDisparityTitle[] = "导出视差";
inline constexpr char kPaneFilter[] = "PNG 图像 (*.png);;PGM 图像 (*.pgm)";
inline constexpr char kDisparityFilter[] =
    "PFM 视差 (*.pfm);;KITTI 16 位 PNG (*.png);;彩色 PNG (*.png)";
inline constexpr char kCannotExport[] = "无法写入文件“%1”：%2";
// %1 the file, %2 the extensions its format takes: an export never writes bytes its name misstates.
inline constexpr char kExportNameMismatch[] = "无法导出到“%1”：文件名须以 %2 结尾，与写入的格式一致。";
// %1 the file, %2 how many pixels: disparities outside 0 to 256 that a KITTI PNG cannot hold.
inline constexpr char kKittiUnstored[] =
    "“%1”中有 %2 个像素的视差不在 0 到 256 之间，KITTI PNG 无法存储，已写为 0（无值）。";
inline constexpr char kNoEstimation[] = "此文档还没有视差估计结果。请先运行 论文 → 打开立体图像对…。";

// The comparison with the ground truth (论文 → 与真值比较…).
inline constexpr char kNeedsEstimation[] = "此文档还没有视差估计结果，请先运行 论文 → 选择输入（或 打开立体图像对…）。";
inline constexpr char kTruthDialogTitle[] = "与真值比较";
inline constexpr char kTruthLabel[] = "真值(&G)：";
inline constexpr char kScaleLabel[] = "比例(&S)：";
inline constexpr char kMaskLabel[] = "遮罩(&M)：";
inline constexpr char kChooseTruth[] = "选择真值文件";
inline constexpr char kChooseMask[] = "选择遮罩（可选）";
inline constexpr char kTruthFilter[] = "真值文件 (*.pfm *.png *.pgm);;所有文件 (*)";
inline constexpr char kMaskFilter[] = "遮罩图像 (*.png *.pgm);;所有文件 (*)";
// The line under the paths: %1 columns, %2 rows; the kind of file.
inline constexpr char kTruthDisparities[] = "真值：%1 × %2，视差值";
inline constexpr char kTruthGreyLevels[] = "真值：%1 × %2，8 位灰度（视差 = 灰度 / 比例）";
inline constexpr char kTruthNothing[] = "真值：未选择";
inline constexpr char kTruthReading[] = "真值：正在读取…";
inline constexpr char kPickTruth[] = "请选择真值文件。";
inline constexpr char kScaleUnset[] = "未指定";
inline constexpr char kGiveScale[] =
    "此真值为 8 位灰度，文件本身不说明比例：请给出比例 K（视差 = 灰度 / K，灰度 0 表示无真值）。";
inline constexpr char kCannotReadTruth[] = "无法读取真值“%1”：%2";
inline constexpr char kCannotCompare[] = "无法比较：%1";
inline constexpr char kMeasuresTitle[] = "与真值比较 - %1";
inline constexpr char kMeasuresTitleOfDocument[] = "与真值比较 - %1 - %2";
inline constexpr char kMeasureColumnAll[] = "全部 (all)";
inline constexpr char kMeasureColumnNonocc[] = "非遮挡 (nonocc)";
inline constexpr char kMeasureColumnDenseAll[] = "稠密 全部 (dense all)";
inline constexpr char kMeasureColumnDenseNonocc[] = "稠密 非遮挡 (dense nonocc)";
// %1 the density, "87.50": the percentage of the ground-truth pixels that have an estimate, before filling.
inline constexpr char kDenseFigures[] =
    "稠密 (dense)：无估计的像素取同一行左右最近估计中较小者（背景填充）后再计算。密度 %1 %";
inline constexpr char kErrorMapKey[] = "误差图（KITTI 对数色标，归一化误差）";
inline constexpr char kSaveErrorMap[] = "保存误差图(&S)…";
inline constexpr char kCopyTable[] = "复制表格(&C)";
inline constexpr char kClose[] = "关闭";
inline constexpr char kSaveErrorMapTitle[] = "保存误差图";
inline constexpr char kPngFilter[] = "PNG 图像 (*.png)";

// The 3-D window (a pane's context menu → 三维点云…).
inline constexpr char kViewCloud[] = "三维点云(&3)…";
inline constexpr char kCloudTitle[] = "三维点云 - %1";
inline constexpr char kCalibrationLabel[] = "标定文件(&K)：";
inline constexpr char kChooseCalibration[] = "选择标定文件（Middlebury calib.txt）";
inline constexpr char kCalibrationFilter[] = "标定文件 (*.txt);;所有文件 (*)";
inline constexpr char kFocalLabel[] = "焦距（像素）(&F)：";
inline constexpr char kBaselineLabel[] = "基线(&B)：";
inline constexpr char kDoffsLabel[] = "视差偏移 doffs(&D)：";
inline constexpr char kCxLabel[] = "主点列 cx(&X)：";
inline constexpr char kCyLabel[] = "主点行 cy(&Y)：";
// %1 the image's width.
inline constexpr char kCloudDefaults[] =
    "未给出标定文件时的默认相机：焦距 = 图像宽度（%1 像素），基线 = 1，doffs = 0，主点 = 图像中心。"
    "点云的形状正确，尺度只是相对的。";
inline constexpr char kCloudFromFile[] = "相机取自“%1”。";
inline constexpr char kCloudCount[] = "%1 个点";
inline constexpr char kCloudHint[] = "拖动鼠标旋转，滚轮缩放，双击回到相机视角。";
inline constexpr char kCameraProblem[] = "无法生成点云：%1";
inline constexpr char kCameraFocal[] = "焦距必须为正数";
inline constexpr char kCameraBaseline[] = "基线必须为正数";
inline constexpr char kCannotReadCalibration[] = "无法读取标定文件“%1”：%2";
inline constexpr char kExportPly[] = "导出 PLY(&E)…";
inline constexpr char kExportPlyTitle[] = "导出点云";
inline constexpr char kPlyFilter[] = "PLY 点云 (*.ply)";
// The intermediate views (论文 → 中间视图…).
inline constexpr char kNeedsPair[] = "中间视图需要一个立体图像对的估计结果：请先运行 论文 → 打开立体图像对…。";
inline constexpr char kSynthesisTitle[] = "中间视图 - %1";
inline constexpr char kPositionLabel[] = "位置 t(&T)：";
// %1 the position with two decimals.
inline constexpr char kPositionValue[] = "t = %1（0 右相机，1 左相机）";
inline constexpr char kShowHoles[] = "显示空洞(&H)";
// %1 the holes, %2 the milliseconds of the last step.
inline constexpr char kHolesLine[] = "空洞：%1 像素 · 合成 %2 毫秒";
inline constexpr char kPreparing[] = "正在估计两个视图的视差…";
inline constexpr char kChooseOriginal[] = "选择原始视图(&O)…";
inline constexpr char kChooseOriginalTitle[] = "选择原始视图";
inline constexpr char kOriginalPositionLabel[] = "原始视图的位置(&P)：";
inline constexpr char kNoOriginal[] = "未选择原始视图：选择一幅真实的中间视图并给出其位置，即可计算 PSNR 和 SSIM。";
// %1 the position, %2 PSNR over all, %3 over the pixels that are not holes, %4 the holes, %5 SSIM,
// %6 "彩色" or "灰度": what the measures were taken on.
inline constexpr char kViewMeasures[] =
    "与原始视图比较（t = %1）：PSNR %2 dB，非空洞 PSNR %3 dB（空洞 %4 像素），SSIM %5（%6）";
inline constexpr char kOnColour[] = "彩色，三个通道的平均";
inline constexpr char kOnGrey[] = "灰度";
inline constexpr char kCannotReadOriginal[] = "无法读取原始视图“%1”：%2";
// %1 the original's size, %2 the views' (columns × rows).
inline constexpr char kOriginalSize[] = "原始视图为 %1，而视图为 %2：两者必须大小相同。";
inline constexpr char kExportView[] = "导出视图(&E)…";
inline constexpr char kExportViewTitle[] = "导出中间视图";
inline constexpr char kExportSweep[] = "导出序列(&S)…";
inline constexpr char kExportSweepTitle[] = "导出视图序列（Y4M 视频和 PNG 帧）";
inline constexpr char kY4mFilter[] = "Y4M 视频 (*.y4m)";
inline constexpr char kSweepViewsLabel[] = "视图数(&N)：";
// %1 the views, %2 the video's file.
inline constexpr char kSweepWritten[] = "已导出 %1 个视图：“%2”及其 PNG 帧。";
inline constexpr char kCannotSynthesize[] = "无法合成中间视图：%1";

// The colour range of pane 3 (a pane's context menu → 配色范围…).
inline constexpr char kColourRange[] = "配色范围(&R)…";
inline constexpr char kColourRangeTitle[] = "视差配色范围";
inline constexpr char kColourFrom[] = "从(&F)：";
inline constexpr char kColourTo[] = "到(&T)：";
inline constexpr char kColourValid[] = "有效视差（1%–99%）(&V)";
inline constexpr char kColourSearch[] = "与搜索范围相同(&S)";
inline constexpr char kColourRangeEmpty[] = "配色范围的终点必须大于起点。";

// The start of the engine's warnings on stderr (a forced kernel this processor lacks, fewer worker
// threads than asked for), which go on in English as the engine says them.
inline constexpr char kWarningPrefix[] = "vora: warning: ";

inline QString Text(const char* utf8) { return QString::fromUtf8(utf8); }
// "1.25 秒" from a second on, "12.3 毫秒" below, so that a short run does not read "0.00".
inline QString DurationText(double seconds) {
  return seconds >= 1 ? Text(kSeconds).arg(seconds, 0, 'f', 2) : Text(kMilliseconds).arg(seconds * 1000, 0, 'f', 1);
}
inline QString InvalidLegendText(const QString& colour, long long invalid, long long leftOutOfPsnr) {
  if (invalid == 0) return Text(kNoInvalidInLegend);
  if (invalid == leftOutOfPsnr) return Text(kInvalidInLegend).arg(colour).arg(invalid);
  return Text(kInvalidInLegendEdge).arg(colour).arg(invalid).arg(leftOutOfPsnr);
}
inline QString BadRangeText(int range, int columns, int widest) {
  return Text(kBadRange).arg(range).arg(columns).arg(widest);
}

}  // namespace msg
