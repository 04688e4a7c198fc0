// SPDX-License-Identifier: Apache-2.0
// What a document window's view and the main window tell each other, as two small interfaces, so that
// neither needs the other's class: the view shows its pixel readout and its zoom in the main window's
// status bar (StatusPanes, which CMainFrame provides), and the main window asks the active view for its
// zoom (ZoomedView, which CVoraView provides).
#pragma once

#include <QString>
#include <optional>

class StatusPanes {
 public:
  // The pixel readout in the message pane; an empty text brings the idle text back.
  virtual void ShowReadout(const QString& text) = 0;
  // The zoom pane: "缩放 100%" for the active document window, empty without one.
  virtual void ShowZoom(std::optional<double> zoom) = 0;

 protected:
  ~StatusPanes() = default;
};

class ZoomedView {
 public:
  // The view's zoom: 1 shows each image pixel as one screen pixel.
  virtual double zoom() const = 0;

 protected:
  ~ZoomedView() = default;
};
