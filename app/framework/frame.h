// SPDX-License-Identifier: Apache-2.0
// The frame windows of the multiple-document interface and their bars, for code that uses them together:
// the main frame (main_frame.h), the child frames (child_frame.h), the toolbar (toolbar.h), the status
// bar (status_bar.h) and their creation parameters and styles (window_styles.h).
#pragma once

#include "app/framework/child_frame.h"
#include "app/framework/main_frame.h"
#include "app/framework/status_bar.h"
#include "app/framework/toolbar.h"
#include "app/framework/window_styles.h"
