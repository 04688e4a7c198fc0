// SPDX-License-Identifier: Apache-2.0
// Vora's resources: the ids of its menus, dialogs, controls and commands, and the data behind them
// (menus 128 and 129, accelerator table 128, toolbar 128, the string table, dialogs 100 and 130, icons
// 128 and 129), declared once in app/resources.cc. Frames, dialogs, the status bar and the tests all
// read these tables; nothing else spells a menu text or a prompt.
//
// The framework's standard ids (ID_FILE_NEW, IDOK, AFX_IDS_APP_TITLE, ...) are in
// app/framework/resources.h and keep their standard numbers.
#pragma once

#include <span>

#include "app/framework/resources.h"

// Resources shared by the main frame: menu, accelerators, toolbar, icon, caption string.
inline constexpr int IDR_MAINFRAME = 128;
// Resources of the document template: menu, icon, document string.
inline constexpr int IDR_VoraTYPE = 129;

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_PARA = 130;

// Boxes of the parameter dialog.
inline constexpr int IDC_ALPHA = 1000;
inline constexpr int IDC_BLOCK_SIZE = 1001;
inline constexpr int IDC_SEARCH_RANGE = 1002;
inline constexpr int IDC_EXT_RANGE = 1003;

// Commands of the program. The first three have prompt strings but no handler: their items show
// disabled (32772 and 32774 are on no menu at all).
inline constexpr int ID_SUM_CONST = 32771;
inline constexpr int ID_SUM_IMAGES = 32772;
inline constexpr int ID_MORPH_EROSION = 32774;
inline constexpr int ID_SELECT_INPUT = 32775;
inline constexpr int ID_GET_PSNR = 32776;
inline constexpr int ID_PSNR_ORIGINAL = 32777;

// Commands of the real-data road: the pair, the zoom, the colouring of pane 3, the exports.
inline constexpr int ID_OPEN_PAIR = 32778;
inline constexpr int ID_VIEW_ZOOM_IN = 32779;
inline constexpr int ID_VIEW_ZOOM_OUT = 32780;
inline constexpr int ID_VIEW_ZOOM_ACTUAL = 32781;
inline constexpr int ID_VIEW_ZOOM_FIT = 32782;
inline constexpr int ID_COLOUR_GREY = 32783;
inline constexpr int ID_COLOUR_KITTI = 32784;
inline constexpr int ID_COLOUR_TURBO = 32785;
inline constexpr int ID_COLOUR_JET = 32786;
// One per pane, in pane order: right, left, disparity, ivr.
inline constexpr int ID_EXPORT_PANE_RIGHT = 32787;
inline constexpr int ID_EXPORT_PANE_LEFT = 32788;
inline constexpr int ID_EXPORT_PANE_DISPARITY = 32789;
inline constexpr int ID_EXPORT_PANE_IVR = 32790;
inline constexpr int ID_EXPORT_DISPARITY = 32791;
inline constexpr int ID_COMPARE_TRUTH = 32792;
inline constexpr int ID_VIEW_SYNTHESIS = 32800;
// The windows of the real-data road (ids from 32850 on, apart from the menus' commands above).
inline constexpr int ID_WINDOW_CLOSE_ACTIVE = 32850;  // Ctrl+F4: closes the active document window

// Keys beside accelerator table 128, which stays as declared: the second keys of the zoom (Ctrl++ and
// the keypad's + and -) and Ctrl+F4. The main frame binds them as actions that send their command.
std::span<const fw::Accelerator> VoraWindowKeys();

// Everything above as one set, for fw::SetResources and for tests.
const fw::ResourceSet& VoraResources();
