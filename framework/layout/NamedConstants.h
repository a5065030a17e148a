// The named constants every layout can use: option bits, styles and kinds,
// defined into a layout's root scope before the builders' own constants.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarvo {

class CLayoutContext;

struct NamedConstant {
  const char* name;
  std::int32_t value;
};
struct NamedConstantFamily {
  const char* name;
  std::size_t count;
};

// In definition order, family after family.
extern const NamedConstant kNamedConstants[313];
extern const NamedConstantFamily kNamedConstantFamilies[33];

// Defines the table into the context's root scope, in order.
void DefineNamedConstants(CLayoutContext& context);

}  // namespace Tarvo
