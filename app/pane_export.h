// SPDX-License-Identifier: Apache-2.0
// What leaves the view: a pane as an image file at full resolution, a run's disparities as a file, and the
// images they are made from. Files are written through imageio (app/image_files.h), beside the target and
// renamed into place; a failure is told in a message box naming the file and the reason.
#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>

#include "imaging/image.h"

class CVoraDoc;
class QWidget;

// A plane of size.width() x size.height() bytes as an image, without a copy: valid while the plane is.
QImage GreyImageOf(const std::uint8_t* data, QSize size);
// A colour image as an image, without a copy: valid while the colour image is.
QImage ColourImageOf(const vora::RgbImage& image);

// Asks for a file (PNG: the image as it is, grey or colour; PGM: `grey` when it is not null, else the
// image's grey) and writes image. A name without an extension takes the chosen filter's. `grey` is the
// plane a coloured pane shows, so that a PGM holds the plane's bytes rather than its colours' grey.
void ExportPaneImage(QWidget* parent, const QImage& image, const QImage& grey = QImage());
// Asks for a file and writes the run's per-pixel disparities: as PFM (a .pfm name), as a KITTI 16-bit PNG,
// or coloured as PNG (the colour filter; grey chosen colours it with KITTI's map). Precondition: the
// document holds a run.
void ExportRunDisparities(QWidget* parent, const CVoraDoc& document);
