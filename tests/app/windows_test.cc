// SPDX-License-Identifier: Apache-2.0
// The real-data road's windows as the user handles them: the measures table's figures, the commands'
// state after a run, the zoom steps and the fit, the readout after a scroll.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <limits>
#include <random>

#include "app/measures_window.h"
#include "app/voradoc.h"
#include "app/voraview.h"
#include "imaging/evaluate.h"
#include "tests/app/view_harness.h"

namespace {

using namespace vora_app_testing;

TEST(MeasuresWindowTest, HalvesReadAsVoraCliPrintsThem) {
  vora::Measures measures;
  measures.all.n = 8;
  measures.all.bad05 = 3.125;
  measures.all.bad1 = 0.375;
  measures.all.avgerr = 0.0625;
  measures.all.rms = 1.3125;
  CMeasuresWindow window(measures, vora::RgbImage(1, 1), QStringLiteral("t.pfm"));
  EXPECT_EQ(window.TableText(),
            "measure\tall\n"
            "n\t8\nbad0.5\t3.12\nbad1\t0.38\nbad2\tn/a\nbad4\tn/a\ninvalid\tn/a\n"
            "avgerr\t0.062\nrms\t1.312\nA50\tn/a\nA90\tn/a\nA95\tn/a\nA99\tn/a\nD1\tn/a\n");
}

TEST(MeasuresWindowTest, TheTitleNamesTheDocumentAndTheGroundTruth) {
  CMeasuresWindow window(vora::Measures{}, vora::RgbImage(1, 1), QStringLiteral("/d/truth.pfm"), nullptr,
                         QStringLiteral("Vora2"));
  EXPECT_EQ(window.windowTitle(), "与真值比较 - Vora2 - truth.pfm");
}

}  // namespace
