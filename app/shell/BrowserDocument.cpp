/*
 * Ties the main window's life to the document's: OnBegin builds the window and makes the document
 * known last, and OnEnd undoes both after a failed start, at a normal finish or from the
 * destructor.
 */
#include "app/shell/BrowserDocument.h"

#include "app/shell/AppIdentifiers.h"
#include "app/shell/Application.h"
#include "app/shell/BrowserWindow.h"
#include "framework/layout/CLayoutContext.h"

namespace kst {

BrowserDocument::BrowserDocument() : CDocument(ObjectId("Project/Document/BrowserDocument"), false) {}

BrowserDocument::~BrowserDocument() { OnEnd(); }

Tarvo::CWindow* BrowserDocument::GetWindow() const { return fWindow.get(); }

void BrowserDocument::OnBegin() {
  try {
    CDocument::OnBegin();
    fWindow = std::make_unique<BrowserWindow>(this);
    Tarvo::CLayoutContext context;
    context.LoadWindow(Tarvo::CLayoutSource::Resource(BrowserWindow::kLayoutName), *fWindow);
    if (Application* app = GetApplication()) app->SetDocument(this);
  } catch (...) {
    OnEnd();
    throw;
  }
}

// May run more than once: the application's pointer is cleared only while it names this document,
// and fWindow is null after the first pass.
void BrowserDocument::OnEnd() {
  if (Application* app = GetApplication(); app && app->GetDocument() == this) app->SetDocument(nullptr);
  if (fWindow) {
    fWindow->EndExecution();
    fWindow.reset();
  }
}

}  // namespace kst
