// The scope of a layout text and of each view body: reads view definitions
// as well as assignments and built-in statements, and hands each definition
// to the generator as soon as its head has been read.
#pragma once

#include <memory>
#include <vector>

#include "framework/layout/CExpressionScope.h"

namespace Tarvo {
class CView;
}

class CGenerator;
class CViewProxy;

using CViewProxyList = std::vector<std::unique_ptr<CViewProxy>>;

class CExpressViewScope : public CExpressionScope {
 public:
  // Without a generator the parent must be a view scope, whose generator is
  // taken.
  static std::unique_ptr<CExpressViewScope> Create(CExpressionScope* parent, CGenerator* generator,
                                                   CClientFunctions* functions, CParseObserver* observer,
                                                   bool defineStandardWords);
  ~CExpressViewScope() override;

  // Turns logical mode and set membership on and, when asked, defines the
  // language's standard words.
  void DefineStandardWords(bool define);
  // Parses a whole layout text; answers what the generator builds from its
  // single top-level definition.
  Tarvo::CView* ParseDefinition(const char* text);
  // The parse alone: the single top-level proxy with its tree, prepared but
  // not yet measured, placed or built.
  std::unique_ptr<CViewProxy> ParseTree(const char* text);

  CGenerator* GetGenerator() const { return fGenerator; }

 protected:
  CExpressViewScope(CExpressionScope* parent, CClientFunctions* functions, CParseObserver* observer);
  bool Statement(const char*& p) override;

 private:
  // Reads statements into this scope, appending the proxies of view
  // definitions to `list`.
  void StatementList(const char*& p, CViewProxy* parentProxy, CViewProxyList& list);
  bool ViewDefinition(const char*& p, CViewProxy* parentProxy, CViewProxyList& list);

  CGenerator* fGenerator = nullptr;
  CViewProxy* fParentProxy = nullptr;
  CViewProxyList* fList = nullptr;
};
