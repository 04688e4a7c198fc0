// SPDX-License-Identifier: Apache-2.0
// The data behind app/resources.h. Each table is written once; menus, toolbar, status bar, dialogs and tests
// read it through fw::Resources().
#include "app/resources.h"

#include <iterator>

namespace {

using fw::MenuItem;

#include "app/res/toolbar.xpm"
#include "app/res/vora16.xpm"
#include "app/res/vora32.xpm"
#include "app/res/voradoc16.xpm"
#include "app/res/voradoc32.xpm"

// Declares the menus, keys, toolbar, icons, strings and dialogs as static tables and hands them
// out through two functions. The menus are built from the leaves up: an array of items is wrapped
// by Popup into an item of the next array, so each array has to stand before the one that refers
// to it. Tables are then paired with their resource ids and gathered in kResources, which
// VoraResources returns. kWindowKeys stays outside that set and is reached through VoraWindowKeys.
constexpr MenuItem Command(std::string_view text, int id) { return {MenuItem::kCommand, text, id}; }
// The fourth value is the greyed flag. It is used for the recent-file item, which therefore starts
// out disabled in both File menus.
constexpr MenuItem Grayed(std::string_view text, int id) { return {MenuItem::kCommand, text, id, true}; }
// A separator carries neither text nor command id.
constexpr MenuItem Separator() { return {MenuItem::kSeparator, {}}; }
// The span refers to the caller's array and copies nothing, so items must have static storage, as
// the tables below do. Its length comes from the array, so an added item needs no count changed.
constexpr MenuItem Popup(std::string_view text, std::span<const MenuItem> items) {
  return {MenuItem::kPopup, text, 0, false, items};
}

// Menu 128: the main frame's, while no document window is active.
constexpr MenuItem kMainFile[] = {
    Command("新建(&N)\tCtrl+N", fw::ID_FILE_NEW),
    Command("打开(&O)...\tCtrl+O", fw::ID_FILE_OPEN),
    Separator(),
    Command("打印(&R)...", fw::ID_FILE_PRINT_SETUP),
    Separator(),
    Grayed("最近文件", fw::ID_FILE_MRU_FILE1),
    Separator(),
    Command("退出(&X)", fw::ID_APP_EXIT),
};
// The same two items open kDocView, which is a separate array; a change to either text has to be
// made in both.
constexpr MenuItem kMainView[] = {
    Command("工具栏(&T)", fw::ID_VIEW_TOOLBAR),
    Command("状态栏(&S)", fw::ID_VIEW_STATUS_BAR),
};
// Shared by kMainMenu and kDocMenu, so an edit here changes both menus.
constexpr MenuItem kHelp[] = {
    Command("关于Vora(&A)...", fw::ID_APP_ABOUT),
};
// Used in the main menu alone: this popup goes away once a document window is active.
constexpr MenuItem kPixelOperations[] = {
    Command("SUM-Const", ID_SUM_CONST),
};
// The order here is the order of the popups in menu 128.
constexpr MenuItem kMainMenu[] = {
    Popup("文件(&F)", kMainFile),
    Popup("视图(&V)", kMainView),
    Popup("帮助(&H)", kHelp),
    Popup("像素操作", kPixelOperations),
};

// Menu 129: the document template's, while a document window is active.
constexpr MenuItem kExportPanes[] = {
    Command("1. 右图像(&1)…", ID_EXPORT_PANE_RIGHT),
    Command("2. 左图像(&2)…", ID_EXPORT_PANE_LEFT),
    Command("3. 视差图(&3)…", ID_EXPORT_PANE_DISPARITY),
    Command("4. 重建图(&4)…", ID_EXPORT_PANE_IVR),
};
// The panes form a third level: File, then Export, then the pane. Each pane has its own command
// id, so the handler learns the pane from the id alone.
constexpr MenuItem kDocExport[] = {
    Popup("当前窗格为图像(&P)", kExportPanes),
    Command("导出视差(&D)…", ID_EXPORT_DISPARITY),
};
// The letter after & is the item's mnemonic and should be unique within the popup; N, O, C, S, A,
// E, P, V, R and X are taken here. The key after the tab is text that nothing in these tables ties
// to kMainKeys, so a changed key must be changed in both places.
constexpr MenuItem kDocFile[] = {
    Command("新建(&N)\tCtrl+N", fw::ID_FILE_NEW),
    Command("打开(&O)...\tCtrl+O", fw::ID_FILE_OPEN),
    Command("关闭(&C)", fw::ID_FILE_CLOSE),
    Command("保存(&S)\tCtrl+S", fw::ID_FILE_SAVE),
    Command("另存为(&A)...", fw::ID_FILE_SAVE_AS),
    Popup("导出(&E)", kDocExport),
    Separator(),
    Command("打印(&P)...\tCtrl+P", fw::ID_FILE_PRINT),
    Command("打印预览(&V)", fw::ID_FILE_PRINT_PREVIEW),
    Command("打印设置(&R)...", fw::ID_FILE_PRINT_SETUP),
    Separator(),
    Grayed("最近文件", fw::ID_FILE_MRU_FILE1),
    Separator(),
    Command("退出(&X)", fw::ID_APP_EXIT),
};
// Each item names just the first of its command's two keys: undo shows Ctrl+Z, while kMainKeys
// also binds Alt+Backspace to it.
constexpr MenuItem kDocEdit[] = {
    Command("撤销(&U)\tCtrl+Z", fw::ID_EDIT_UNDO),
    Separator(),
    Command("剪切(&T)\tCtrl+X", fw::ID_EDIT_CUT),
    Command("复制(&C)\tCtrl+C", fw::ID_EDIT_COPY),
    Command("粘贴(&P)\tCtrl+V", fw::ID_EDIT_PASTE),
};
// One command per colour map, nested in the View menu of a document; the main menu has no
// counterpart.
constexpr MenuItem kColourMaps[] = {
    Command("灰度(&G)", ID_COLOUR_GREY),
    Command("KITTI(&K)", ID_COLOUR_KITTI),
    Command("Turbo(&T)", ID_COLOUR_TURBO),
    Command("Jet(&J)", ID_COLOUR_JET),
};
// Zoom in shows Ctrl+= although three keys send it: that one from kMainKeys, and Ctrl++ and
// Ctrl+Num++ from kWindowKeys. Fit to window has no key in either table.
constexpr MenuItem kDocView[] = {
    Command("工具栏(&T)", fw::ID_VIEW_TOOLBAR),
    Command("状态栏(&S)", fw::ID_VIEW_STATUS_BAR),
    Separator(),
    Command("放大(&I)\tCtrl+=", ID_VIEW_ZOOM_IN),
    Command("缩小(&O)\tCtrl+-", ID_VIEW_ZOOM_OUT),
    Command("实际大小(&A)\tCtrl+0", ID_VIEW_ZOOM_ACTUAL),
    Command("适合窗口(&F)", ID_VIEW_ZOOM_FIT),
    Separator(),
    Popup("视差配色(&C)", kColourMaps),
};
// "关闭(&C)" here cascades the windows; it closes nothing.
constexpr MenuItem kDocWindow[] = {
    Command("新建窗口(&N)", fw::ID_WINDOW_NEW),
    Command("关闭(&C)", fw::ID_WINDOW_CASCADE),
    Command("平铺(&T)", fw::ID_WINDOW_TILE_HORZ),
    Command("排列(&A)", fw::ID_WINDOW_ARRANGE),
};
// The only way to the three analysis commands of the 256 x 256 road: no key or button carries them. The
// pair of the real-data road has its key and button.
constexpr MenuItem kPaper[] = {
    Command("选择输入", ID_SELECT_INPUT),
    Command("获得PSNR", ID_GET_PSNR),
    Command("PSNR与原始中间视频", ID_PSNR_ORIGINAL),
    Separator(),
    Command("打开立体图像对…\tCtrl+Shift+O", ID_OPEN_PAIR),
    Command("与真值比较…", ID_COMPARE_TRUTH),
    Command("中间视图…", ID_VIEW_SYNTHESIS),
};
// Starts with File and ends with the analysis popup, which has no mnemonic. kPixelOperations is
// not among its popups.
constexpr MenuItem kDocMenu[] = {
    Popup("文件(&F)", kDocFile),
    Popup("编辑(&E)", kDocEdit),
    Popup("视图(&V)", kDocView),
    Popup("窗口(&W)", kDocWindow),
    Popup("帮助(&H)", kHelp),
    Popup("论文", kPaper),
};

// The id chooses the menu: 128 gives kMainMenu and 129 gives kDocMenu. Icons and strings are
// declared under the same two ids.
constexpr fw::MenuResource kMenus[] = {
    {IDR_MAINFRAME, kMainMenu},
    {IDR_VoraTYPE, kDocMenu},
};

// The one accelerator table; it serves both menus. Undo, cut, copy and paste each have two keys. The last
// four are the real-data road's.
constexpr fw::Accelerator kMainKeys[] = {
    {"Ctrl+N", fw::ID_FILE_NEW},
    {"Ctrl+O", fw::ID_FILE_OPEN},
    {"Ctrl+S", fw::ID_FILE_SAVE},
    {"Ctrl+P", fw::ID_FILE_PRINT},
    {"Ctrl+Z", fw::ID_EDIT_UNDO},
    {"Ctrl+X", fw::ID_EDIT_CUT},
    {"Ctrl+C", fw::ID_EDIT_COPY},
    {"Ctrl+V", fw::ID_EDIT_PASTE},
    {"Alt+Backspace", fw::ID_EDIT_UNDO},
    {"Shift+Del", fw::ID_EDIT_CUT},
    {"Ctrl+Ins", fw::ID_EDIT_COPY},
    {"Shift+Ins", fw::ID_EDIT_PASTE},
    {"F6", fw::ID_NEXT_PANE},
    {"Shift+F6", fw::ID_PREV_PANE},
    {"Ctrl+Shift+O", ID_OPEN_PAIR},
    {"Ctrl+=", ID_VIEW_ZOOM_IN},
    {"Ctrl+-", ID_VIEW_ZOOM_OUT},
    {"Ctrl+0", ID_VIEW_ZOOM_ACTUAL},
};

// The last + or - of a text is the key itself, and Num marks the keypad: Ctrl+Num+- is Ctrl with
// the keypad's minus. These entries are absent from kAccelerators, so code that reads only the
// resource set does not see them.
constexpr fw::Accelerator kWindowKeys[] = {
    {"Ctrl++", ID_VIEW_ZOOM_IN},
    {"Ctrl+Num++", ID_VIEW_ZOOM_IN},
    {"Ctrl+Num+-", ID_VIEW_ZOOM_OUT},
    {"Ctrl+F4", ID_WINDOW_CLOSE_ACTIVE},
};

// There is no entry for IDR_VoraTYPE; the keys of the document commands are in this table too.
constexpr fw::AcceleratorResource kAccelerators[] = {
    {IDR_MAINFRAME, kMainKeys},
};

// Nine images in toolbar.xpm, one per button, in button order.
constexpr int kMainButtons[] = {
    fw::ID_FILE_NEW, fw::ID_FILE_OPEN, ID_OPEN_PAIR, fw::ID_FILE_SAVE, fw::ID_SEPARATOR,
    fw::ID_EDIT_CUT, fw::ID_EDIT_COPY, fw::ID_EDIT_PASTE, fw::ID_SEPARATOR,
    fw::ID_FILE_PRINT, fw::ID_SEPARATOR,
    fw::ID_APP_ABOUT,
};

// Separators take no image: kMainButtons has 12 entries, 3 of them separators, which leaves the
// nine images. Cut is at index 5 of the list but uses image 4, counting from 0. A new button needs
// its image inserted at the matching place, or the buttons after it show the wrong pictures.
const fw::ToolbarResource kToolbars[] = {
    {IDR_MAINFRAME, 16, 15, kMainButtons, toolbar_xpm},
};

// In each entry the 32-pixel image comes before the 16-pixel one.
const fw::IconResource kIcons[] = {
    {IDR_MAINFRAME, vora32_xpm, vora16_xpm},
    {IDR_VoraTYPE, voradoc32_xpm, voradoc16_xpm},
};

// In id order.
constexpr fw::StringResource kStrings[] = {
    {IDR_MAINFRAME, "图像处理"},
    {IDR_VoraTYPE, "\nVora\nVora\nRAW文件 (*.raw)\n.raw\nVora.Document\nVora Document"},
    {ID_SUM_CONST, "在图像中添加常量"},
    {ID_SUM_IMAGES, "图像间的加法运算"},
    {ID_MORPH_EROSION, "使用形态学阻止比较侵蚀"},
    {ID_OPEN_PAIR, "打开右图像和左图像（PNG、JPEG、PGM、PPM 或 RAW），估计视差"},
    {ID_VIEW_ZOOM_IN, "放大显示的图像"},
    {ID_VIEW_ZOOM_OUT, "缩小显示的图像"},
    {ID_VIEW_ZOOM_ACTUAL, "以实际大小（100%）显示图像"},
    {ID_VIEW_ZOOM_FIT, "缩放图像，使四个窗格都适合窗口"},
    {ID_COLOUR_GREY, "以灰度显示视差图（原来的显示方式）"},
    {ID_COLOUR_KITTI, "以 KITTI 配色显示视差图"},
    {ID_COLOUR_TURBO, "以 Turbo 配色显示视差图"},
    {ID_COLOUR_JET, "以 Jet 配色显示视差图"},
    {ID_EXPORT_PANE_RIGHT, "将右图像以原始分辨率导出为 PNG 或 PGM 图像"},
    {ID_EXPORT_PANE_LEFT, "将左图像以原始分辨率导出为 PNG 或 PGM 图像"},
    {ID_EXPORT_PANE_DISPARITY, "将视差图按显示的配色以原始分辨率导出为 PNG 或 PGM 图像"},
    {ID_EXPORT_PANE_IVR, "将重建图以原始分辨率导出为 PNG 或 PGM 图像"},
    {ID_EXPORT_DISPARITY, "将视差值导出为 PFM 或 KITTI 16 位 PNG，或导出为彩色 PNG"},
    {ID_COMPARE_TRUTH, "将视差估计与真值比较：Middlebury 和 KITTI 的指标与误差图"},
    {ID_VIEW_SYNTHESIS, "合成两台相机之间任意位置的中间视图，并与原始视图比较（PSNR、SSIM）"},
    {fw::AFX_IDS_APP_TITLE, "Vora"},
    {fw::AFX_IDS_IDLEMESSAGE, "准备工作"},
    // The framework's standard prompts: the long prompt, the letter n, the short name.
    {57600, "创建一个新文档nnew文件"},
    {57601, "打开现有文档n打开"},
    {57602, "关闭当前打开的文档n关闭"},
    {57603, "保存当前打开的文档n保存"},
    {57604, "保存当前打开的文档n保存"},
    {57605, "更改打印选项nPage设置"},
    {57606, "更改打印机和打印选项nprint设置"},
    {57607, "打印当前打开的文档nPrint"},
    {57609, "显示整个页面nprint预览"},
    {57616, "打开此文档"},
    {57617, "打开此文档"},
    {57618, "打开此文档"},
    {57619, "打开此文档"},
    {57620, "打开此文档"},
    {57621, "打开此文档"},
    {57622, "打开此文档"},
    {57623, "打开此文档"},
    {57624, "打开此文档"},
    {57625, "打开此文档"},
    {57626, "打开此文档"},
    {57627, "打开此文档"},
    {57628, "打开此文档"},
    {57629, "打开此文档"},
    {57630, "打开此文档"},
    {57631, "打开此文档"},
    {57632, "明确的选择n清楚"},
    {57633, "删除所有内容nerase all"},
    {57634, "复制选择并将其放在剪贴板上nCopy"},
    {57635, "剪切选择并将其放在剪贴板上nCut"},
    {57636, "找到指定的字符串nfind"},
    {57637, "粘贴剪贴板的内容nPaste"},
    {57640, "重复上一次执行的操作n重复"},
    {57641, "将指定的字符串替换为另一个字符串nReplace"},
    {57642, "选择所有文档n全选"},
    {57643, "撤消上一个操作n撤消"},
    {57644, "重做以前撤消的动作nRedo"},
    {57648, "打开当前打开的document nnew窗口的另一个窗口"},
    {57649, "在窗口底部排列图标n安排图标"},
    {57650, "安排窗口相互重叠ncascade窗口"},
    {57651, "将窗口排列成彼此不重叠的平铺图案nTile窗口"},
    {57652, "将窗口排列成彼此不重叠的平铺图案nTile窗口"},
    {57653, "拆分当前打开的窗口nSplit"},
    {57664, "显示程序，版本和版权信息ninformation"},
    {57665, "提示将文档保存到退出application nexit"},
    {57680, "切换到下一个窗口n下一个窗口"},
    {57681, "切换到上一个窗口n前一个窗口"},
    {59136, "EXT"},
    {59137, "CAP"},
    {59138, "NUM"},
    {59139, "SCRL"},
    {59140, "OVR"},
    {59141, "REC"},
    {59392, "显示/隐藏工具栏nswitch工具栏"},
    {59393, "显示或隐藏状态栏n切换状态栏"},
    {61184, "更改窗口的大小"},
    {61185, "改变窗口的位置"},
    {61186, "显示缩短为图标的窗口"},
    {61187, "将窗口扩展到最大尺寸"},
    {61188, "切换到下一个文档窗口"},
    {61189, "切换到上一个文档窗口"},
    {61190, "关闭当前打开的窗口并询问您是否要保存文档"},
    {61202, "将窗口恢复为原始大小"},
    {61203, "激活任务列表"},
    {61215, "激活此窗口"},
    {61445, "关闭打印预览模式n取消预览"},
};

using fw::ControlKind;

// Labels have no kTabStop, so the Tab key passes over them.
constexpr unsigned kLabel = fw::kCenter | fw::kGroup;
// kAutoHScroll lets a box take text longer than its width.
constexpr unsigned kBox = fw::kBorder | fw::kTabStop | fw::kAutoHScroll;

// After kind, id and text come x, y, width, height and style. The OK button starts at 178 and is
// 50 wide, so it ends at 228, inside the dialog's width of 235. The icon's text "128" is the
// number of IDR_MAINFRAME.
constexpr fw::DialogControl kAboutControls[] = {
    {ControlKind::kIcon, fw::IDC_STATIC, "128", 11, 17, 20, 20},
    {ControlKind::kStatic, fw::IDC_STATIC, "Vora  1.0版本", 40, 10, 119, 8, fw::kNoPrefix | fw::kGroup},
    {ControlKind::kStatic, fw::IDC_STATIC, "视差估计与中间视图合成", 40, 25, 119, 8, fw::kGroup},
    {ControlKind::kDefPushButton, fw::IDOK, "确认", 178, 7, 50, 14, fw::kGroup | fw::kTabStop},
};

// The four edit ids are the ones CParaDlg::DoDataExchange binds to its fields, and the block-size
// box must stay an edit control because OnOK casts it to QLineEdit to give it the focus. A label
// belongs to its box by position only. The numbers 32 and 48 in the labels are fixed text and do
// not follow the constants of the estimation.
constexpr fw::DialogControl kParaControls[] = {
    {ControlKind::kDefPushButton, fw::IDOK, "OK", 72, 162, 50, 14, fw::kTabStop},
    {ControlKind::kPushButton, fw::IDCANCEL, "Cancel", 123, 162, 50, 14, fw::kTabStop},
    {ControlKind::kEdit, IDC_ALPHA, "", 89, 7, 68, 13, kBox},
    {ControlKind::kEdit, IDC_BLOCK_SIZE, "", 90, 29, 67, 15, kBox},
    {ControlKind::kStatic, fw::IDC_STATIC, "alpha", 20, 13, 49, 13, kLabel},
    {ControlKind::kStatic, fw::IDC_STATIC, "块大小", 19, 32, 50, 13, kLabel},
    {ControlKind::kEdit, IDC_SEARCH_RANGE, "", 90, 54, 68, 13, kBox},
    {ControlKind::kEdit, IDC_EXT_RANGE, "", 90, 80, 68, 14, kBox},
    {ControlKind::kStatic, fw::IDC_STATIC, "SearchRange( 32 )", 19, 50, 62, 15, kLabel},
    {ControlKind::kStatic, fw::IDC_STATIC, "image extention range(48)", 15, 76, 68, 21, kLabel},
    {ControlKind::kStatic, fw::IDC_STATIC, "Disparity Estimation and Intermediate View Reconstruction ",
     16, 111, 156, 22, kLabel | fw::kStaticEdge | fw::kClientEdge | fw::kRtlReading},
};

// The About box's font face is stored as "??", a face no machine has, so the default face serves.
constexpr fw::DialogResource kDialogs[] = {
    {IDD_ABOUTBOX, "Vora ??", 0, 0, 235, 161, "??", 9, kAboutControls},
    {IDD_PARA, "中间图像合成小程序", 0, 0, 187, 183, "System", 10, kParaControls},
};

// The values are positional, so their order must follow the members of fw::ResourceSet.
const fw::ResourceSet kResources{kStrings, kMenus, kAccelerators, kToolbars, kIcons, kDialogs, "zh_CN"};

}  // namespace

// Returns a reference to the one static object, so a caller may keep it for as long as the program
// runs.
const fw::ResourceSet& VoraResources() { return kResources; }

// The span views the static table, so it stays valid after the call.
std::span<const fw::Accelerator> VoraWindowKeys() { return kWindowKeys; }
