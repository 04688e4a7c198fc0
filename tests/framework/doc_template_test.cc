// SPDX-License-Identifier: Apache-2.0
#include "app/framework/doc_template.h"

#include <gtest/gtest.h>

#include "tests/framework/core_fixture.h"

namespace fw::coretest {
namespace {

// A child frame that leaves the size to the framework.
class PlainChild : public CMDIChildWnd {};

using DocTemplateTest = CoreFixture;

// Checks how a document template splits its resource string into fields, derives the file filter,
// and turns an open request into a document, a child frame and a view. The fixture supplies the
// template, the main frame, the scripted prompts and the record of calls read with Calls(). An
// empty path given to OpenDocumentFile makes a new document, any other opens that file. Static
// flags on the test classes make a single step refuse, so that the clean-up after a failure can be
// seen.
TEST_F(DocTemplateTest, DocumentStringFieldsAndTheQtFilter) {
  const CDocTemplate& raw = docTemplate();
  EXPECT_EQ(raw.GetDocString(CDocTemplate::windowTitle), QString());
  EXPECT_EQ(raw.GetDocString(CDocTemplate::docName), QStringLiteral("Test"));
  EXPECT_EQ(raw.GetDocString(CDocTemplate::fileNewName), QStringLiteral("Test"));
  EXPECT_EQ(raw.GetDocString(CDocTemplate::filterName), QStringLiteral("RAW文件 (*.raw)"));
  EXPECT_EQ(raw.GetDocString(CDocTemplate::filterExt), QStringLiteral(".raw"));
  EXPECT_EQ(raw.GetDocString(CDocTemplate::regFileTypeId), QStringLiteral("Test.Document"));
  EXPECT_EQ(raw.GetDocString(CDocTemplate::regFileTypeName), QStringLiteral("Test Document"));

  struct Case {
    int resourceId;
    const char* filter;
  };
  const Case cases[] = {
      {IDR_TESTTYPE, "RAW文件 (*.raw)"},  // the name shows its pattern: Qt's form already
      {IDR_PLAINTYPE, "PNG图像 (*.png)"},  // a bare name and an extension without its dot
      {999, ""},                           // no document string at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resourceId);
    // The factories may be null because only the filter is asked for and nothing is created.
    const CDocTemplate other(c.resourceId, nullptr, nullptr, nullptr);
    EXPECT_EQ(other.FileFilter(), QString::fromUtf8(c.filter));
  }
}

TEST_F(DocTemplateTest, NewDocumentsAreNumberedFromTheBaseName) {
  TestDoc* first = NewDocument();
  TestDoc* second = NewDocument();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetTitle(), QStringLiteral("Test1"));
  EXPECT_EQ(second->GetTitle(), QStringLiteral("Test2"));
  EXPECT_EQ(first->GetDocTemplate(), &docTemplate());

  TestDoc::refuseNew = true;  // a refused document uses up no number and leaves nothing behind
  EXPECT_EQ(NewDocument(), nullptr);
  // Events are run before counting, so that clean-up left to the event loop has had its turn.
  ProcessEvents();
  EXPECT_EQ(documentCount(), 2u);
  EXPECT_EQ(frame->mdiArea()->subWindowList().size(), 2);
  // The flag is static and would go on refusing every later document.
  TestDoc::refuseNew = false;
  EXPECT_EQ(NewDocument()->GetTitle(), QStringLiteral("Test3"));
}

TEST_F(DocTemplateTest, MakesDocumentFrameAndViewInOrder) {
  TestDoc* doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  // The document is initialised before its view is updated for the first time, so the view finds a
  // ready document.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OnNewDocument", "OnInitialUpdate"}));
  ASSERT_EQ(doc->views().size(), 1u);
  CView* view = doc->views().front();
  EXPECT_EQ(view->GetDocument(), doc);
  CMDIChildWnd* child = view->GetParentFrame();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetActiveView(), view);
  EXPECT_EQ(frame->MDIGetActive(), child);
  EXPECT_TRUE(child->isVisible());
  EXPECT_EQ(child->windowTitle(), QStringLiteral("Test1"));
  EXPECT_EQ(docTemplate().FindDocument(QString()), nullptr);  // untitled documents have no file
}

TEST_F(DocTemplateTest, ChildFrameTakesTheOuterSizeItsPreCreateWindowAsks) {
  TestDoc* doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  CMDIChildWnd* child = doc->views().front()->GetParentFrame();
  EXPECT_EQ(child->size(), QSize(700, 700));  // title bar and borders included
  // The widget inside is shorter than 700 because the title bar and borders take their share of
  // the outer size.
  EXPECT_LT(child->widget()->height(), 700);

  // Differs in its frame class, which asks for no size. The check below thus shows that 700 x 700
  // comes from the frame and is no default of the framework.
  CMultiDocTemplate plain(IDR_TESTTYPE, [] { return std::unique_ptr<CDocument>(new TestDoc); },
                          []() -> CMDIChildWnd* { return new PlainChild; }, []() -> CView* { return new TestView; });
  CDocument* other = plain.OpenDocumentFile(QString());
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->views().front()->GetParentFrame()->size(), QSize(700, 700));
}

TEST_F(DocTemplateTest, AFrameThatRefusesCreationIsReportedAndLeavesNoDocument) {
  TestChild::refuse = true;
  // Queued before the command, because the box must be answered while NewDocument is still
  // running.
  script.Expect(ScriptedPrompts::MessageBox(QStringLiteral("无法创建文档窗口。")));
  EXPECT_EQ(NewDocument(), nullptr);
  EXPECT_EQ(documentCount(), 0u);
  // The frame is created before the document is initialised, so its refusal means OnNewDocument is
  // not reached.
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(script.done());
}

TEST_F(DocTemplateTest, FindsAnOpenDocumentByItsFile) {
  const QString path = Path(QStringLiteral("a.raw"));
  ASSERT_TRUE(WriteFile(path, "x"));
  CDocument* doc = docTemplate().OpenDocumentFile(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(docTemplate().FindDocument(path), doc);
  // Another spelling of the same path must find the same document, so a plain comparison of the
  // strings would not do.
  EXPECT_EQ(docTemplate().FindDocument(dir.path() + QStringLiteral("/./a.raw")), doc);
  EXPECT_EQ(docTemplate().FindDocument(Path(QStringLiteral("b.raw"))), nullptr);
}

}  // namespace
}  // namespace fw::coretest
