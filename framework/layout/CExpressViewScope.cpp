#include "framework/layout/CExpressViewScope.h"

#include <stdexcept>
#include <string>

#include "framework/layout/CUlvoGenerator.h"

namespace {

[[noreturn]] void Fail(const char* condition) { throw std::logic_error(std::string("Warning! (") + condition + ")"); }

}  // namespace

CExpressViewScope::CExpressViewScope(CExpressionScope* parent, CClientFunctions* functions, CParseObserver* observer)
    : CExpressionScope(parent, functions, nullptr, observer) {}

CExpressViewScope::~CExpressViewScope() = default;

std::unique_ptr<CExpressViewScope> CExpressViewScope::Create(CExpressionScope* parent, CGenerator* generator,
                                                             CClientFunctions* functions, CParseObserver* observer,
                                                             bool defineStandardWords) {
  std::unique_ptr<CExpressViewScope> scope(new CExpressViewScope(parent, functions, observer));
  scope->fGenerator = generator;
  if (!generator) {
    auto* viewParentScope = dynamic_cast<CExpressViewScope*>(parent);
    if (!viewParentScope) Fail("viewParentScope");
    scope->fGenerator = viewParentScope->fGenerator;
  }
  if (!scope->fGenerator) Fail("fGenerator");
  scope->DefineStandardWords(defineStandardWords);
  return scope;
}

void CExpressViewScope::DefineStandardWords(bool define) {
  fLogical = fSetMembership = true;
  if (!define) return;
  static constexpr struct {
    const char* name;
    std::int32_t value;
  } kWords[] = {
      {"true", 1},        {"false", 0},           {"align_fill", 1},   {"align_center", 2}, {"align_proportional", 3},
      {"align_left", 4},  {"align_top", 4},       {"align_right", 5},  {"align_bottom", 5}, {"frame_none", 0},
      {"frame_bevel", 1}, {"frame_rectangle", 2}, {"place_column", 0}, {"place_row", 1},    {"place_offscreen", 2}};
  for (const auto& w : kWords) DefineInteger(w.name, w.value);
}

bool CExpressViewScope::Statement(const char*& p) {
  if (BuiltInStatement(p) || Assignment(p)) return true;
  return fList && ViewDefinition(p, fParentProxy, *fList);
}

void CExpressViewScope::StatementList(const char*& p, CViewProxy* parentProxy, CViewProxyList& list) {
  const char* begin = p;
  fParentProxy = parentProxy;
  fList = &list;
  while (Statement(p)) {
  }
  fList = nullptr;
  fParentProxy = nullptr;
  Notify(49, begin, p);
}

bool CExpressViewScope::ViewDefinition(const char*& p, CViewProxy* parentProxy, CViewProxyList& list) {
  const char* q = p;
  const char* name = nullptr;
  std::size_t length = 0;
  if (!Identifier(q, name, length) || !Literal(q, "(")) return false;
  std::unique_ptr<CViewProxy> proxy;
  {
    std::unique_ptr<CExpressionScope> arguments =
        CExpressionScope::Create(this, GetClientFunctions(), nullptr, GetObserver());
    ReadArgumentList(q, *arguments);
    if (!Literal(q, ")")) return false;
    Notify(52, p, q);
    const std::string className(name, length);
    std::int32_t childHorizontal = 0, childVertical = 0;
    bool offscreen = false;
    if (parentProxy) {
      childHorizontal = parentProxy->childHorizontal;
      childVertical = parentProxy->childVertical;
      offscreen = parentProxy->offscreen;
    }
    std::int32_t placement = 0;
    if (arguments->GetInteger("placement", &placement) && placement == kPlaceOffscreen) offscreen = true;
    proxy = CGenerator::MakeProxy(*fGenerator, className.c_str(), *arguments, parentProxy, childHorizontal,
                                  childVertical, offscreen);
    if (!proxy) Fail("view.get() != NULL");
  }
  if (!Literal(q, ";")) {
    const char* bodyStart = q;
    if (!Literal(q, "{")) return false;
    Depth depth(NestingLevel());
    std::unique_ptr<CExpressViewScope> body = Create(this, nullptr, nullptr, GetObserver(), false);
    CViewProxyList children;
    body->StatementList(q, proxy.get(), children);
    if (!Literal(q, "}")) return false;
    Notify(53, bodyStart, q);
    for (auto& child : children) proxy->children.push_back(std::move(child));
  }
  Notify(51, p, q);
  list.push_back(std::move(proxy));
  p = q;
  return true;
}

std::unique_ptr<CViewProxy> CExpressViewScope::ParseTree(const char* text) {
  const char* p = text ? text : "";
  CViewProxyList list;
  StatementList(p, nullptr, list);
  SkipSpace(p);
  if (*p) Fail("*definition == 0");
  if (list.size() != 1) Fail("viewProxyList->size() == 1");
  Notify(48, text, p);
  return std::move(list.front());
}

Tarvo::CView* CExpressViewScope::ParseDefinition(const char* text) {
  std::unique_ptr<CViewProxy> top = ParseTree(text);
  return CGenerator::Generate(*fGenerator, *top);
}
