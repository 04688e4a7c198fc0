// SPDX-License-Identifier: Apache-2.0
// The real-data road's windows as the user handles them: the measures table's figures, the commands'
// state after a run, the zoom steps and the fit, the readout after a scroll.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <limits>
#include <random>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include "app/colour_choice.h"
#include "app/colour_range_dlg.h"
#include "app/framework/scripted_prompts.h"
#include "app/measures_window.h"
#include "app/resources.h"
#include "app/voradoc.h"
#include "app/voraview.h"
#include "imaging/colour_map.h"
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

namespace {

using fw::ScriptedPrompts;

// A pair whose disparities are 2 on the left half and 6 on the right half of the reference image.
PairChoice TwoDepths() {
  PairChoice choice;
  choice.right = vora::GreyImage(32, 64);
  choice.left = vora::GreyImage(32, 64);
  std::mt19937 random(9);
  for (auto& v : choice.right.values) v = std::uint8_t(random() >> 24);
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 64; ++c) {
      const int d = c < 32 ? 2 : 6;
      choice.left.at(r, std::min(63, c + d)) = choice.right.at(r, c);
    }
  choice.blockSize = 8;
  choice.range = 16;
  return choice;
}

TEST(ColourRangeTest, EachDocumentHasItsMapAndASpanFromItsOwnDisparities) {
  UseVoraResources();
  SetCurrentColourMap(vora::ColourMap::kGrey);
  DocumentWindows first, second;
  first.document().StartStereo(TwoDepths());
  first.document().worker().Wait();
  const vora::ColourRange span = first.document().colourRange();
  EXPECT_EQ(span.lo, vora::ValidColourRange(first.document().run()->disparity, 16).lo);
  EXPECT_LT(span.hi - span.lo, 31);  // not the search range's -15 to 16
  EXPECT_FALSE(first.document().colourRangeSet());

  // The map is the document's own; a document made afterwards starts with the last one chosen.
  ASSERT_TRUE(first.view().OnCmdMsg(ID_COLOUR_TURBO, nullptr));
  EXPECT_EQ(first.document().colourMap(), vora::ColourMap::kTurbo);
  EXPECT_EQ(second.document().colourMap(), vora::ColourMap::kGrey);
  DocumentWindows third;
  EXPECT_EQ(third.document().colourMap(), vora::ColourMap::kTurbo);

  // 配色范围…: the search range, then a span by hand, then back to the default.
  ScriptedPrompts script;
  script.Expect(ScriptedPrompts::Act([](QDialog& dialog) {
    auto& range = static_cast<CColourRangeDlg&>(dialog);
    range.searchButton()->click();
    EXPECT_EQ(range.fromBox()->value(), -15);
    EXPECT_EQ(range.toBox()->value(), 16);
    range.accept();
  }));
  script.Expect(ScriptedPrompts::Act([](QDialog& dialog) {
    auto& range = static_cast<CColourRangeDlg&>(dialog);
    range.fromBox()->setValue(4);
    range.toBox()->setValue(4);
    range.accept();
    EXPECT_EQ(range.problemLine()->text(), "配色范围的终点必须大于起点。");
    range.toBox()->setValue(9);
    range.accept();
  }));
  script.Expect(ScriptedPrompts::Act([](QDialog& dialog) {
    static_cast<CColourRangeDlg&>(dialog).validButton()->click();
    dialog.accept();
  }));
  fw::ScopedPrompts installed(script);
  first.view().ChooseColourRange();
  EXPECT_EQ(first.document().colourRange().lo, -15);
  EXPECT_EQ(first.document().colourRange().hi, 16);
  first.view().ChooseColourRange();
  EXPECT_EQ(first.document().colourRange().lo, 4);
  EXPECT_EQ(first.document().colourRange().hi, 9);
  EXPECT_TRUE(first.document().colourRangeSet());
  first.view().ChooseColourRange();
  EXPECT_FALSE(first.document().colourRangeSet());
  EXPECT_EQ(first.document().colourRange().lo, span.lo);
  EXPECT_TRUE(script.done());
  SetCurrentColourMap(vora::ColourMap::kGrey);
}

}  // namespace
