// Test support: a generator that builds no views but records, for each
// definition, what it was prepared with and where placing put it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/layout/CExpressViewScope.h"
#include "framework/layout/CUlvoGenerator.h"

namespace Tarvo::test {

struct BuiltFrame {
  std::string className;
  std::int32_t left, top, width, height, labelWidth;
};

class RecordingGenerator : public CGenerator {
 public:
  void PrepareView(const char* className, CExpressionScope& arguments, CExpressionScope& attributes) override {
    prepared.push_back(className);
    CopyVariables(arguments, fRoot, attributes);
    if (attributes.IsDefined("view_id")) preparedIDs.push_back(GetStringOr(attributes, "view_id", ""));
  }
  CView* CreateView(const char* className, CExpressionScope& a, CView*) override {
    const std::string id = GetStringOr(a, "view_id", className);
    frames[id] = BuiltFrame{className,
                            GetIntegerOr(a, "left", -1),
                            GetIntegerOr(a, "top", -1),
                            GetIntegerOr(a, "width", -1),
                            GetIntegerOr(a, "height", -1),
                            GetIntegerOr(a, "label_width", -1)};
    order.push_back(id);
    return nullptr;
  }

  // Parses `text` in a root scope with the standard words.
  void Parse(const char* text) {
    auto root = CExpressViewScope::Create(nullptr, this, nullptr, nullptr, true);
    fRoot = root.get();
    root->ParseDefinition(text);
  }

  std::vector<std::string> prepared, preparedIDs, order;
  std::map<std::string, BuiltFrame> frames;

 private:
  const CExpressionScope* fRoot = nullptr;
};

}  // namespace Tarvo::test
