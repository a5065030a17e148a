// The program's one document: it owns the main window, made from the layout
// "BrowserWindow.ulvo" when the document starts and ended and deleted when
// it finishes.
#pragma once

#include <memory>

#include "framework/windows/CDialogs.h"

namespace kst {

class BrowserWindow;

class BrowserDocument : public Tarvo::CDocument {
 public:
  BrowserDocument();
  ~BrowserDocument() override;

  BrowserWindow* GetBrowserWindow() const { return fWindow.get(); }
  Tarvo::CWindow* GetWindow() const override;

  // Start: the window from its layout, then the application knows this
  // document; a failure finishes the document and passes on.
  void OnBegin() override;
  // Finish: the window's execution ends and it goes.
  void OnEnd() override;

 private:
  std::unique_ptr<BrowserWindow> fWindow;
};

}  // namespace kst
