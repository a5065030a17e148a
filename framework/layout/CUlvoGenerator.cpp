/*
 * Turns a tree of view proxies into placed views and links the tree to the layout context that
 * creates them. MakeProxy gives a proxy its own attribute scope, lets the generator adjust that
 * scope and then caches the numbers in fields. Generate runs three passes in a fixed order:
 * Measure sums sizes from the leaves up, Place hands out positions and spare space from the top
 * down, and Build writes the results back into the attribute scopes and creates the views.
 * CUlvoGenerator carries those scopes in and out of the context's attribute record, which is
 * reused from view to view.
 */
#include "framework/layout/CUlvoGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/layout/CExpressViewScope.h"
#include "framework/layout/CLayoutContext.h"

namespace {

// Geometry is summed in 64 bits and stored back clamped, so that hostile
// sizes cannot overflow.
std::int32_t Store(std::int64_t v) {
  // The lower bound is one above the smallest integer because that smallest value is kLayoutUnset;
  // a computed size can therefore never read as "not given".
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min() + 1,
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Layout text counts column, row, offscreen from 0, the item from 1, which leaves 0 free for "not
// given". Any other number becomes 0.
std::int32_t PlacementToItem(std::int32_t v) { return v == 0 ? 1 : v == 1 ? 2 : v == 2 ? 3 : 0; }
// Column needs no case of its own: 1 falls through to 0, and so does "not given", so callers must
// test for 0 before converting.
std::int32_t PlacementFromItem(std::int32_t v) { return v == 2 ? 1 : v == 3 ? 2 : 0; }
// Reorders the layout's alignment numbers into the item's: 1 becomes 4 (fill), 2 becomes 3
// (center), 4 becomes 1 (left or top). Values outside 0 to 5 count as not given.
std::int32_t AlignToItem(std::int32_t v) {
  static constexpr std::int32_t kMap[] = {0, 4, 3, 5, 1, 2};
  return v >= 0 && v <= 5 ? kMap[v] : 0;
}
// The exact inverse of AlignToItem, so a value that nobody changes survives the round trip: 3 goes
// to 5 and comes back as 3. The two tables must change together.
std::int32_t AlignFromItem(std::int32_t v) {
  static constexpr std::int32_t kMap[] = {0, 4, 5, 2, 1, 3};
  return v >= 0 && v <= 5 ? kMap[v] : 0;
}

// Cells with these alignments share the spare space along the container's axis; start and end
// cells keep their measured size and get none.
bool IsFlexible(std::int32_t a) { return a == kAlignFill || a == kAlignCenter || a == kAlignProportional; }

// Clears the generator's scope pointers however the step ends.
struct ScopeReset {
  CExpressionScope*& a;
  CExpressionScope*& b;
  ~ScopeReset() { a = b = nullptr; }
};

}  // namespace

// The order matters: PrepareView may change the attributes, and ReadLayout copies them into fields
// afterwards, so a change made later to the scope would not reach measuring.
std::unique_ptr<CViewProxy> CGenerator::MakeProxy(CGenerator& generator, const char* className,
                                                  CExpressionScope& arguments, CViewProxy* parent,
                                                  std::int32_t childHorizontal, std::int32_t childVertical,
                                                  bool offscreen) {
  auto proxy = std::make_unique<CViewProxy>(generator, className, parent, childHorizontal, childVertical, offscreen);
  proxy->InheritAttributes(arguments);
  generator.PrepareView(className, arguments, *proxy->attributes);
  proxy->ReadLayout(arguments);
  return proxy;
}

// Copies the variables of `from` and its ancestors up to, but not including, `root`; a null root
// means the whole chain.
void CGenerator::CopyVariables(const CExpressionScope& from, const CExpressionScope* root, CExpressionScope& into) {
  std::vector<const CExpressionScope*> chain;
  for (const CExpressionScope* s = &from; s && s != root; s = s->GetParent()) chain.push_back(s);
  // Goes from the outermost scope inward, so that the innermost definition of a name is the last
  // one written.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    (*it)->ForEachLocal([&](const CExpressionScope::Variable& v) {
      // A four-character text carries its code as well; it is copied with
      // both, so that builders see it like any other text.
      const bool hasText = v.text[0] != '\0';
      // Text is interned through the target scope instead of passing on the source's pointer; a
      // variable with neither an integer kind nor text is left out.
      if (CExpressionScope::KindOf(v) == 1 || hasText)
        into.DefineValue(v.name, v.length, {v.integer, hasText ? into.Intern(v.text, std::strlen(v.text)) : ""});
    });
}

// Place depends on the sums Measure stores, and Build on the positions Place stores. The top proxy
// is never positioned by a parent, so its own x and y stay as they were.
Tarvo::CView* CGenerator::Generate(CGenerator&, CViewProxy& top) {
  top.Measure();
  top.Place();
  return top.Build(nullptr);
}

CViewProxy::CViewProxy(CGenerator& generator, const char* name, CViewProxy* parentProxy, std::int32_t inheritedH,
                       std::int32_t inheritedV, bool isOffscreen)
    : className(name),
      attributes(CExpressionScope::Create(nullptr, nullptr, &generator.GetPool(), nullptr)),
      parent(parentProxy),
      offscreen(isOffscreen),
      inheritedHorizontal(inheritedH),
      inheritedVertical(inheritedV),
      fGenerator(generator) {}

void CViewProxy::InheritAttributes(const CExpressionScope& arguments) {
  for (const char* name : {"alwaysL2R", "reverse"}) CopyBoolVariable(*attributes, arguments, name);
  static constexpr const char* kInherited[] = {
      "width",       "height",           "inset",          "top_inset",     "outset",       "top_outset",
      "left_outset", "bottom_outset",    "right_outset",   "horizontal",    "vertical",     "spacing",
      "placement",   "child_horizontal", "child_vertical", "margin",        "margin_width", "margin_height",
      "margin_top",  "margin_left",      "margin_right",   "margin_bottom", "left_offset",  "top_offset"};
  // Only names that are found get defined, so a missing one stays distinguishable from a given 0.
  for (const char* name : kInherited) {
    std::int32_t v = 0;
    if (arguments.GetInteger(name, &v)) attributes->DefineInteger(name, v);
  }
  // The parent's child alignment is a default: it applies only if the view has no alignment of its
  // own, and 0 means the parent gave none.
  if (inheritedHorizontal != 0 && !attributes->Find("horizontal"))
    attributes->DefineInteger("horizontal", inheritedHorizontal);
  if (inheritedVertical != 0 && !attributes->Find("vertical")) attributes->DefineInteger("vertical", inheritedVertical);
}

// Reads from general to specific and relies on a missing name leaving its field untouched.
// Swapping reads would let a general value overwrite a narrower one.
void CViewProxy::ReadLayout(const CExpressionScope& arguments) {
  const CExpressionScope& a = *attributes;
  const auto read = [&](const char* name, std::int32_t& field) { return a.GetInteger(name, &field); };
  a.GetBool("alwaysL2R", &alwaysL2R);
  read("width", width);
  read("height", height);
  read("inset", inset);
  // With outset 3 and top_outset 5 the top ends up 5 and the other three sides 3.
  if (read("outset", outset)) leftOutset = topOutset = rightOutset = bottomOutset = outset;
  read("top_inset", topInset);
  read("top_outset", topOutset);
  read("left_outset", leftOutset);
  read("bottom_outset", bottomOutset);
  read("right_outset", rightOutset);
  read("horizontal", horizontal);
  read("vertical", vertical);
  // The fallback comes from the arguments, not from the view's own attributes.
  if (!read("spacing", spacing)) arguments.GetInteger("gSpace", &spacing);
  a.GetBool("reverse", &reverse);
  read("placement", placement);
  // Set before child_horizontal is read, so an explicit value still wins over fill.
  if (placement == kPlaceOffscreen) childHorizontal = kAlignFill;
  read("child_horizontal", childHorizontal);
  read("child_vertical", childVertical);
  std::int32_t m = 0, mw = 0, mh = 0;
  read("margin", m);
  // Margin 10, margin_width 20 and margin_left 5 give left 5, right 20, top and bottom 10.
  mw = mh = m;
  read("margin_width", mw);
  read("margin_height", mh);
  marginLeft = marginRight = mw;
  marginTop = marginBottom = mh;
  read("margin_left", marginLeft);
  read("margin_right", marginRight);
  read("margin_top", marginTop);
  read("margin_bottom", marginBottom);
  read("left_offset", leftOffset);
  read("top_offset", topOffset);
  // Remembers that the key was present, since a label width of 0 is also a valid value.
  labelGiven = read("label_width", labelWidth);
}

// --- measuring ------------------------------------------------------------

void CViewProxy::Measure() {
  // Children go first because the container's size is built from theirs. A view without children
  // keeps the size it was given.
  for (auto& c : children) c->Measure();
  if (children.empty()) return;
  // Reverses the stored list itself, before the first and last child are looked up. Placing and
  // building then follow the new order too, and a second Measure would turn it back.
  if (reverse) std::reverse(children.begin(), children.end());
  switch (placement) {
    case kPlaceColumn: MeasureColumn(); break;
    case kPlaceRow: MeasureRow(); break;
    case kPlaceOffscreen: MeasureStack(); break;
    default: break;
  }
}

// Stacks the heights and takes the widest child. A size given in the layout acts as a minimum, not
// as a fixed value.
void CViewProxy::MeasureColumn() {
  const CViewProxy& first = *children.front();
  const CViewProxy& last = *children.back();
  // Only the part of a child's outset that the margin does not absorb reaches the container:
  // outset 5 with margin 3 passes on 2, and a larger outset of the container's own stays.
  topOutset = Store(std::max<std::int64_t>(topOutset, std::int64_t{first.topOutset} - marginTop));
  bottomOutset = Store(std::max<std::int64_t>(bottomOutset, std::int64_t{last.bottomOutset} - marginBottom));
  std::int64_t maxW = 0, maxLabel = 0, maxRest = 0, sumH = 0;
  for (const auto& cp : children) {
    const CViewProxy& c = *cp;
    leftOutset = Store(std::max<std::int64_t>(leftOutset, std::int64_t{c.leftOutset} - marginLeft));
    rightOutset = Store(std::max<std::int64_t>(rightOutset, std::int64_t{c.rightOutset} - marginRight));
    const std::int32_t h = Hor(c);
    if (h == kAlignFill || h == kAlignStart) {
      if (c.labelGiven) {
        labelGiven = true;
        maxLabel = std::max<std::int64_t>(maxLabel, c.labelWidth);
        // Labels and the remainders beside them are maximized separately, because the labels will
        // be aligned. Children 100 wide with label 40 and 90 wide with label 60 need 60 + 60 =
        // 120, more than either alone.
        maxRest = std::max<std::int64_t>(maxRest, std::int64_t{c.width} - c.labelWidth);
      } else {
        maxW = std::max<std::int64_t>(maxW, std::int64_t{c.width} + c.inset);
      }
    } else {
      maxW = std::max<std::int64_t>(maxW, c.width);
    }
    sumH += c.height;
  }
  maxW = std::max(maxW, maxLabel + maxRest);
  sumHeights = Store(sumH);
  // The stored label width counts from the container's left edge, margin included; PlaceAcross
  // subtracts the margin again.
  if (labelGiven) labelWidth = Store(std::max<std::int64_t>(labelWidth, maxLabel + marginLeft));
  const auto n = static_cast<std::int64_t>(children.size());
  height = Store(std::max<std::int64_t>(sumH + spacing * (n - 1) + marginTop + marginBottom, height));
  width = Store(std::max<std::int64_t>(maxW + marginLeft + marginRight, width));
}

// Sums the widths and lines the children up on their top insets, so the height is the deepest
// inset plus the largest part below it.
void CViewProxy::MeasureRow() {
  const CViewProxy& first = *children.front();
  const CViewProxy& last = *children.back();
  leftOutset = Store(std::max<std::int64_t>(
      leftOutset, std::max<std::int64_t>(0, std::int64_t{first.leftOutset} - marginLeft) - leftOutset));
  rightOutset = Store(std::max<std::int64_t>(
      rightOutset, std::max<std::int64_t>(0, std::int64_t{last.rightOutset} - marginRight) - rightOutset));
  // A row takes its label from its first child, which lets an enclosing column align it with its
  // other labels. A centered first child has no fixed left edge, so it does not count.
  if (first.labelGiven && Hor(first) != kAlignCenter) {
    labelGiven = true;
    labelWidth = Store(std::int64_t{first.labelWidth} + marginLeft + leftOutset);
  }
  std::int64_t below = 0, sumW = 0;
  for (const auto& cp : children) {
    const CViewProxy& c = *cp;
    topInset = std::max(topInset, c.topInset);
    // Child A with height 20 and inset 4 and child B with height 16 and inset 8 give topInset 8
    // and below 16: 24 in all, though neither is taller than 20.
    below = std::max<std::int64_t>(below, std::int64_t{c.height} - c.topInset);
    topOutset = Store(std::max<std::int64_t>(topOutset, std::int64_t{c.topOutset} - marginTop));
    bottomOutset = Store(std::max<std::int64_t>(bottomOutset, std::int64_t{c.bottomOutset} - marginBottom));
    sumW += c.width;
  }
  sumWidths = Store(sumW);
  const auto n = static_cast<std::int64_t>(children.size());
  width = Store(std::max<std::int64_t>(sumW + spacing * (n - 1) + marginLeft + marginRight, width));
  height = Store(std::max<std::int64_t>(std::int64_t{topInset} + below + marginTop + marginBottom, height));
}

// The children overlap, so the widest and the tallest decide the size and spacing plays no part.
void CViewProxy::MeasureStack() {
  std::int64_t maxW = 0, maxH = 0;
  for (const auto& cp : children) {
    const CViewProxy& c = *cp;
    topOutset = Store(std::max<std::int64_t>(topOutset, std::int64_t{c.topOutset} - marginTop));
    bottomOutset = Store(std::max<std::int64_t>(bottomOutset, std::int64_t{c.bottomOutset} - marginBottom));
    leftOutset = Store(std::max<std::int64_t>(leftOutset, std::int64_t{c.leftOutset} - marginLeft));
    rightOutset = Store(std::max<std::int64_t>(rightOutset, std::int64_t{c.rightOutset} - marginRight));
    maxW = std::max<std::int64_t>(maxW, c.width);
    maxH = std::max<std::int64_t>(maxH, c.height);
  }
  width = Store(std::max<std::int64_t>(maxW + marginLeft + marginRight, width));
  height = Store(std::max<std::int64_t>(maxH + marginTop + marginBottom, height));
}

// --- placing --------------------------------------------------------------

void CViewProxy::Place() {
  if (children.empty()) return;
  if (placement == kPlaceRow)
    PlaceRow();
  else if (placement == kPlaceOffscreen)
    PlaceStack();
  else
    PlaceColumn();
  // Offsets are added once all siblings are placed, so they shift one child without moving the
  // next.
  for (auto& c : children) {
    c->x = Store(std::int64_t{c->x} + c->leftOffset);
    c->y = Store(std::int64_t{c->y} + c->topOffset);
  }
  // Comes last because placing may have stretched a child, and its own children must divide the
  // final size. Positions are relative to the parent.
  for (auto& c : children) c->Place();
}

// Sets a child's horizontal position in a column or stack. `label` says whether the container's
// label width is to be imposed on the child.
void CViewProxy::PlaceAcross(CViewProxy& c, bool label) {
  switch (Hor(c)) {
    case kAlignFill:
      c.width = Store(std::int64_t{width} - marginLeft - marginRight);
      if (label) c.labelWidth = Store(std::int64_t{labelWidth} - marginLeft);
      c.x = Store(std::int64_t{marginLeft} + leftOutset);
      break;
    case kAlignCenter:
    // Centers within the full width, margins not deducted: 200 wide with a child of 50 gives 75
    // plus the left outset. Across the axis there is no spare share, so proportional means the
    // same as center.
    case kAlignProportional: c.x = Store(leftOutset + (std::int64_t{width} - c.width) / 2); break;
    case kAlignStart:
      if (label && c.labelGiven) {
        const std::int64_t t = std::int64_t{labelWidth} - marginLeft;
        // The width grows with the label, so the part beside it keeps its size: a child 100 wide
        // with label 40 under a common label of 60 becomes 120 wide.
        c.width = Store(c.width + t - c.labelWidth);
        c.labelWidth = Store(t);
      }
      c.x = Store(std::int64_t{marginLeft} + leftOutset + c.inset);
      break;
    case kAlignEnd:
      // Mirrors the left position: the left margin and outset, not the right.
      c.x = Store(std::int64_t{width} - marginLeft - leftOutset - c.width);
      break;
    default: break;
  }
}

namespace {

// The proportional position within the spare space; a cell that takes the
// whole span (nothing to divide) sits at its start.
std::int64_t Proportional(std::int64_t at, std::int64_t start, std::int64_t extra, std::int64_t span,
                          std::int64_t size) {
  // The divisor is the largest offset a cell can have. With span 200, size 40 and extra 60 it is
  // 100: a cell at offset 50 moves by 30, one at offset 100 by the full 60, ending exactly at 200.
  const std::int64_t divisor = span - (size + extra);
  if (divisor == 0) return at;
  return at + std::llround(static_cast<double>(extra) * static_cast<double>(at - start) / static_cast<double>(divisor));
}

}  // namespace

// Works in two passes, trailing end-aligned cells from the bottom up and the rest from the top
// down, then sets the horizontal positions.
void CViewProxy::PlaceColumn() {
  const auto n = static_cast<std::int64_t>(children.size());
  std::int64_t y = std::int64_t{marginTop} + topOutset;
  const std::int64_t start = y;
  const auto g = std::count_if(children.begin(), children.end(), [&](const auto& c) { return IsFlexible(Ver(*c)); });
  std::int64_t extra = 0;
  const std::int64_t avail = std::int64_t{height} - marginTop - marginBottom - spacing * (n - 1);
  // An integer division, so a remainder stays unused: 31 spare among three cells gives 10 each.
  // When the content fills or exceeds the space, extra stays 0 and nothing shrinks.
  if (g > 0 && avail > sumHeights) extra = (avail - sumHeights) / g;
  const std::int64_t span =
      std::int64_t{height} - (std::int64_t{marginTop} + topOutset) - (std::int64_t{marginBottom} + bottomOutset);
  std::int64_t r = marginBottom;
  std::int64_t stop = -1;
  // Packs the trailing end cells against the bottom. With height 100, bottom margin 5, spacing 2
  // and two cells of 10, they land at 85 and 73. The first start or flexible cell ends the run.
  for (std::int64_t i = n - 1; i >= 0; --i) {
    CViewProxy& c = *children[static_cast<std::size_t>(i)];
    const std::int32_t v = Ver(c);
    if (v == kAlignEnd) c.y = Store(std::int64_t{height} - r - c.height);
    r += std::int64_t{c.height} + spacing;
    if (IsFlexible(v) || v == kAlignStart) {
      stop = i;
      break;
    }
  }
  // An end cell above `stop` simply follows its predecessor. If no cell ended the run, stop is -1
  // and this loop does nothing.
  for (std::int64_t i = 0; i <= stop; ++i) {
    CViewProxy& c = *children[static_cast<std::size_t>(i)];
    const std::int32_t v = Ver(c);
    switch (v) {
      case kAlignFill:
        c.height = Store(c.height + extra);
        c.y = Store(y);
        break;
      case kAlignCenter: c.y = Store(y + extra / 2); break;
      case kAlignProportional: c.y = Store(Proportional(y, start, extra, span, c.height)); break;
      case kAlignStart:
      case kAlignEnd: c.y = Store(y); break;
      default: break;
    }
    // A fill cell already has the extra in its height; a centered or proportional one keeps its
    // height, so its share must be added here or the next cell would move into it.
    y += std::int64_t{c.height} + spacing + (v == kAlignCenter || v == kAlignProportional ? extra : 0);
  }
  for (auto& c : children) PlaceAcross(*c, labelGiven);
}

// The same scheme as PlaceColumn along the other axis, with the label settled first because it
// changes the widths to be shared out.
void CViewProxy::PlaceRow() {
  const auto n = static_cast<std::int64_t>(children.size());
  std::int64_t x = std::int64_t{marginLeft} + leftOutset;
  const std::int64_t start = x;
  CViewProxy& first = *children.front();
  // An enclosing column may have widened labelWidth since measuring. With labelWidth 70 and start
  // 10, a first label of 40 grows to 60 and the cell by 20.
  if (labelWidth > 0 && first.labelGiven && Hor(first) != kAlignCenter) {
    const std::int64_t t = labelWidth - start;
    const std::int64_t d = t - first.labelWidth;
    first.width = Store(first.width + d);
    first.labelWidth = Store(t);
    // Without this the spare space would still include what the label has just taken.
    sumWidths = Store(sumWidths + d);
  }
  const auto g = std::count_if(children.begin(), children.end(), [&](const auto& c) { return IsFlexible(Hor(*c)); });
  std::int64_t extra = 0;
  const std::int64_t avail = std::int64_t{width} - marginLeft - marginRight - spacing * (n - 1);
  if (g > 0 && avail > sumWidths) extra = (avail - sumWidths) / g;
  const std::int64_t span =
      std::int64_t{width} - (std::int64_t{marginLeft} + leftOutset) - (std::int64_t{marginRight} + rightOutset);
  for (auto& cp : children) {
    CViewProxy& c = *cp;
    // Moves each child down by the difference between the row's inset and its own, so that the
    // insets meet on one line: with row inset 8, a child with inset 4 starts 4 lower.
    const std::int64_t y0 = std::int64_t{marginTop} + topOutset + topInset - c.topInset;
    const std::int64_t y1 = std::int64_t{height} - marginBottom + topOutset;
    switch (Ver(c)) {
      case kAlignFill:
        c.y = Store(y0);
        c.height = Store(y1 - y0);
        break;
      case kAlignCenter: c.y = Store(y0 + (y1 - y0 - c.height) / 2); break;
      case kAlignStart: c.y = Store(y0); break;
      case kAlignEnd: c.y = Store(y1 - c.height); break;
      default: break;
    }
  }
  std::int64_t r = marginRight;
  std::int64_t stop = -1;
  // Runs after the label change, so the cell widths are final except for fill cells, which never
  // belong to the trailing run.
  for (std::int64_t i = n - 1; i >= 0; --i) {
    CViewProxy& c = *children[static_cast<std::size_t>(i)];
    const std::int32_t h = Hor(c);
    if (h == kAlignEnd) c.x = Store(std::int64_t{width} - r - c.width);
    r += std::int64_t{c.width} + spacing;
    if (IsFlexible(h) || h == kAlignStart) {
      stop = i;
      break;
    }
  }
  for (std::int64_t i = 0; i <= stop; ++i) {
    CViewProxy& c = *children[static_cast<std::size_t>(i)];
    const std::int32_t h = Hor(c);
    switch (h) {
      case kAlignFill:
        c.width = Store(c.width + extra);
        c.x = Store(x);
        break;
      case kAlignCenter: c.x = Store(x + extra / 2); break;
      case kAlignProportional: c.x = Store(Proportional(x, start, extra, span, c.width)); break;
      case kAlignStart:
      case kAlignEnd: c.x = Store(x); break;
      default: break;
    }
    x += std::int64_t{c.width} + spacing + (h == kAlignCenter || h == kAlignProportional ? extra : 0);
  }
}

// Gives every child the same top and the full inner height, whatever its vertical alignment;
// labels are not aligned across a stack.
void CViewProxy::PlaceStack() {
  for (auto& cp : children) {
    CViewProxy& c = *cp;
    PlaceAcross(c, false);
    c.y = Store(std::int64_t{marginTop} + topOutset);
    c.height = Store(std::int64_t{height} - marginTop - marginBottom);
  }
}

// --- building -------------------------------------------------------------

Tarvo::CView* CViewProxy::Build(Tarvo::CView* super) {
  // The computed geometry replaces what the layout gave, since CreateView reads the attributes and
  // not the proxy's fields.
  CExpressionScope& a = *attributes;
  a.DefineInteger("height", height);
  a.DefineInteger("width", width);
  a.DefineInteger("top", y);
  a.DefineInteger("left", x);
  a.DefineInteger("outset", outset);
  a.DefineInteger("top_outset", topOutset);
  a.DefineInteger("left_outset", leftOutset);
  a.DefineInteger("bottom_outset", bottomOutset);
  a.DefineInteger("right_outset", rightOutset);
  a.DefineInteger("label_width", labelWidth);
  Tarvo::CView* view = fGenerator.CreateView(className.c_str(), a, super);
  // The parent has to exist before its children, which receive it as their super view. If
  // CreateView returned null, they are still built, with a null super.
  for (auto& c : children) c->Build(view);
  return view;
}

// --- the generator --------------------------------------------------------

namespace Tarvo {

CUlvoGenerator::CUlvoGenerator(CLayoutContext& context, bool measureOnly)
    : fContext(context), fMeasureOnly(measureOnly) {}

CUlvoGenerator::~CUlvoGenerator() = default;

// Lets the context adjust a view's attributes before measuring: arguments are read into the
// record, the context changes it, and the record goes back into the attributes.
void CUlvoGenerator::PrepareView(const char* className, CExpressionScope& arguments, CExpressionScope& attributes) {
  ScopeReset reset{fCurrent, fWriteBack};
  fCurrent = &arguments;
  fWriteBack = &attributes;
  CopyVariables(arguments, fRootScope, attributes);
  ReadAttributes();
  // The record was read from the arguments alone, so alignments inherited from the parent are not
  // in it; from here on keys come from the merged attributes.
  fCurrent = &attributes;
  fContext.LoadKeys(attributes);
  fContext.PrepareView(className);
  WriteAttributes();
}

void CUlvoGenerator::ReadAttributes() {
  // The context is shared between views, so values of the previous one would otherwise remain
  // where this one gives none.
  fContext.ResetRecord();
  if (!fCurrent) return;
  for (std::size_t i = 0; i < 37; ++i) {
    const CLayoutItem::RecordField& f = CLayoutItem::kRecord[i];
    std::int32_t v = 0;
    // The alternative key counts only when the first is missing.
    if (!fCurrent->GetInteger(f.key, &v) && !(f.alternative && fCurrent->GetInteger(f.alternative, &v))) continue;
    // Depends on the table's order: placement at index 0 and the four alignments at 1 to 4. Moving
    // an entry would convert the wrong field.
    if (i == 0)
      v = PlacementToItem(v);
    else if (i < 5)
      v = AlignToItem(v);
    fContext.*f.field = v;
  }
}

void CUlvoGenerator::WriteAttributes() {
  if (!fWriteBack) return;
  CExpressionScope& w = *fWriteBack;
  const CLayoutItem& item = fContext;
  for (std::size_t i = 0; i < 37; ++i) {
    const CLayoutItem::RecordField& f = CLayoutItem::kRecord[i];
    const std::int32_t v = item.*f.field;
    if (i < 5) {
      // A 0 is skipped so that it does not overwrite an alignment already inherited from the
      // parent.
      if (v != 0) w.DefineInteger(f.key, i == 0 ? PlacementFromItem(v) : AlignFromItem(v));
      continue;
    }
    if (v == kLayoutUnset) continue;
    // An outset is spread over the keys ReadLayout knows, so an outsetWidth of 4 becomes
    // left_outset 4 and right_outset 4. Broader entries must come before narrower ones in kRecord
    // for the narrower to win.
    if (f.field == &CLayoutItem::outset) {
      for (const char* key : {"outset", "left_outset", "top_outset", "right_outset", "bottom_outset"})
        w.DefineInteger(key, v);
    } else if (f.field == &CLayoutItem::outsetWidth) {
      w.DefineInteger("left_outset", v);
      w.DefineInteger("right_outset", v);
    } else if (f.field == &CLayoutItem::outsetHeight) {
      w.DefineInteger("top_outset", v);
      w.DefineInteger("bottom_outset", v);
    } else if (f.alternative) {
      // The value goes out under the alternative key even if it came in under the first.
      w.DefineInteger(f.alternative, v);
    } else {
      w.DefineInteger(f.key, v);
    }
  }
}

CView* CUlvoGenerator::CreateView(const char* className, CExpressionScope& attributes, CView* super) {
  CExpressionScope* none = nullptr;
  // Only fCurrent is in use here; the local null pointer fills the guard's second place.
  ScopeReset reset{fCurrent, none};
  fCurrent = &attributes;
  if (fMeasureOnly) {
    // Build creates parents first, so the first call is for the top view and carries the size of
    // the whole layout. Later calls report nothing.
    if (!fMeasured) {
      ReadAttributes();
      fContext.ReportSize();
      fMeasured = true;
    }
    return nullptr;
  }
  // Reads the record again because Build has since defined the final position and size. The keys
  // are read from the same scope, which must live until the context has finished with them.
  ReadAttributes();
  fContext.LoadKeys(attributes);
  return fContext.CreateView(className, super);
}

}  // namespace Tarvo
