#include "framework/layout/CExpressionScope.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "framework/layout/CUlvoProperty.h"

namespace {

constexpr const char* kParamError = "Warning! (static_cast<long>(paramErr) == static_cast<long>(noErr))";
constexpr int kMaxNesting = 200;
constexpr std::size_t kMaxAlignSizes = 100;

[[noreturn]] void Fail(const char* condition) { throw std::logic_error(std::string("Warning! (") + condition + ")"); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::uint32_t CharValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 36);
  return c == '_' ? 62u : 0u;
}

std::int32_t Wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }
std::uint32_t U(std::int32_t v) { return static_cast<std::uint32_t>(v); }

}  // namespace

std::int32_t UlvoAdd(std::int32_t a, std::int32_t b) { return Wrap(U(a) + U(b)); }
std::int32_t UlvoSubtract(std::int32_t a, std::int32_t b) { return Wrap(U(a) - U(b)); }
std::int32_t UlvoMultiply(std::int32_t a, std::int32_t b) { return Wrap(U(a) * U(b)); }

std::int32_t UlvoDivide(std::int32_t a, std::int32_t b) {
  if (b == 0) return kUndefinedValue;
  if (b == -1) return Wrap(0u - U(a));
  return a / b;
}

std::int32_t UlvoRemainder(std::int32_t a, std::int32_t b) {
  if (b == 0) return kUndefinedValue;
  if (b == -1) return 0;
  return a % b;
}

std::int32_t UlvoFourCharCode(const char* text) {
  std::uint32_t code = 0;
  for (int i = 0; i < 4; ++i) code = (code << 8) | static_cast<unsigned char>(text[i]);
  return Wrap(code);
}

const char* CUlvoStringPool::Intern(const char* text, std::size_t length) {
  if (fLeft < length + 1) {
    const std::size_t size = std::max<std::size_t>(3900, length + 1);
    fBlocks.push_back(std::make_unique_for_overwrite<char[]>(size));
    fWrite = fBlocks.back().get();
    fLeft = size;
  }
  char* copy = fWrite;
  if (length) std::memcpy(copy, text, length);
  copy[length] = '\0';
  fWrite += length + 1;
  fLeft -= length + 1;
  return copy;
}

CExpressionScope::Depth::Depth(int& level) : fLevel(level) {
  if (++fLevel > kMaxNesting) {
    --fLevel;
    Fail("nesting <= 200");
  }
}

std::unique_ptr<CExpressionScope> CExpressionScope::Create(CExpressionScope* parent, CClientFunctions* functions,
                                                           CUlvoStringPool* pool, CParseObserver* observer) {
  return std::unique_ptr<CExpressionScope>(new CExpressionScope(parent, functions, pool, observer));
}

CExpressionScope::CExpressionScope(CExpressionScope* parent, CClientFunctions* functions, CUlvoStringPool* pool,
                                   CParseObserver* observer)
    : fPoolInUse(pool ? pool : &fOwnPool),
      fFunctions(functions ? functions
                 : parent  ? parent->fFunctions
                           : nullptr),
      fObserver(observer),
      fParent(parent),
      fNestingShared(parent ? parent->fNestingShared : &fNesting) {}

CExpressionScope::~CExpressionScope() {
  for (Variable*& head : fTable) {
    while (head) {
      Variable* next = head->next;
      delete head;
      head = next;
    }
  }
}

std::uint32_t CExpressionScope::Bucket(const char* name, std::size_t length) {
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < length; ++i) h = h * 63u + CharValue(name[i]);
  return h % kBuckets;
}

const CExpressionScope::Variable* CExpressionScope::FindLocal(const char* name, std::size_t length,
                                                              std::uint32_t bucket) const {
  for (const Variable* v = fTable[bucket]; v; v = v->next)
    if (v->length == length && std::memcmp(v->name, name, length) == 0) return v;
  return nullptr;
}

const CExpressionScope::Variable* CExpressionScope::Find(const char* name, std::size_t length) const {
  const CExpressionScope* scope = this;
  while (scope && !scope->fHasVariables) scope = scope->fParent;
  if (!scope) return nullptr;
  const std::uint32_t bucket = Bucket(name, length);
  for (; scope; scope = scope->fParent)
    if (const Variable* v = scope->FindLocal(name, length, bucket)) return v;
  return nullptr;
}

const CExpressionScope::Variable* CExpressionScope::Find(const char* name) const {
  return name ? Find(name, std::strlen(name)) : nullptr;
}

CExpressionScope::Variable* CExpressionScope::FindMutable(const char* name, std::size_t length) {
  return const_cast<Variable*>(FindLocal(name, length, Bucket(name, length)));
}

void CExpressionScope::DefineValue(const char* name, std::size_t length, const Value& value) {
  if (Variable* v = FindMutable(name, length)) {
    v->integer = value.integer;
    v->text = value.text ? value.text : "";
    return;
  }
  Variable*& head = fTable[Bucket(name, length)];
  head = new Variable{head, Intern(name, length), static_cast<std::uint32_t>(length), value.integer,
                      value.text ? value.text : ""};
  fHasVariables = true;
}

void CExpressionScope::DefineInteger(const char* name, std::int32_t value) {
  DefineValue(name, std::strlen(name), Value{value, ""});
}

void CExpressionScope::DefineString(const char* name, const char* text) {
  const char* copy = text ? Intern(text, std::strlen(text)) : "";
  DefineValue(name, std::strlen(name), Value{kUndefinedValue, copy});
}

bool CExpressionScope::IsDefined(const char* name) const { return Find(name) != nullptr; }

bool CExpressionScope::GetBool(const char* name, bool* out) const {
  if (!out) Fail("value != NULL");
  const Variable* v = Find(name);
  if (!v) return false;
  *out = v->integer != 0;
  return true;
}

bool CExpressionScope::GetInteger(const char* name, std::int32_t* out) const {
  if (!out) Fail("value != NULL");
  const Variable* v = Find(name);
  if (!v) return false;
  *out = v->integer;
  return true;
}

bool CExpressionScope::GetCode(const char* name, std::int32_t* out) const {
  if (!out) Fail("value != NULL");
  const Variable* v = Find(name);
  if (!v) return false;
  *out = v->integer == kUndefinedValue && std::strlen(v->text) == 4 ? UlvoFourCharCode(v->text) : v->integer;
  return true;
}

bool CExpressionScope::GetString(const char* name, const char** out) const {
  if (!out) Fail("value != NULL");
  const Variable* v = Find(name);
  if (!v) return false;
  *out = v->text;
  return true;
}

CUlvoVariablePropertyList CExpressionScope::ExportVariables() const {
  CUlvoVariablePropertyList list;
  ForEachLocal([&](const Variable& v) {
    switch (KindOf(v)) {
      case 1: list.AddInteger(v.name, 1, "", v.integer); break;
      case 3: list.AddText(v.name, 3, "", v.text); break;
      default: list.AddNew(v.name, 0, ""); break;
    }
  });
  return list;
}

// --- the reader -----------------------------------------------------------

void CExpressionScope::SkipSpace(const char*& p) const {
  while (IsSpace(*p)) ++p;
}

bool CExpressionScope::Literal(const char*& p, const char* word) {
  const char* q = p;
  SkipSpace(q);
  for (; *word; ++word, ++q)
    if (*q != *word) return false;
  p = q;
  return true;
}

bool CExpressionScope::Identifier(const char*& p, const char*& start, std::size_t& length) {
  const char* q = p;
  SkipSpace(q);
  if (!IsLetter(*q)) return false;
  start = q;
  while (IsLetter(*q) || IsDigit(*q)) ++q;
  length = static_cast<std::size_t>(q - start);
  Notify(45, p, q);
  p = q;
  return true;
}

bool CExpressionScope::Number(const char*& p, std::int32_t& value) {
  const char* q = p;
  SkipSpace(q);
  if (!IsDigit(*q)) return false;
  std::uint32_t v = 0;
  while (IsDigit(*q)) v = v * 10u + static_cast<std::uint32_t>(*q++ - '0');
  value = Wrap(v);
  Notify(46, p, q);
  p = q;
  return true;
}

bool CExpressionScope::QuotedText(const char*& p, const char*& start, std::size_t& length) {
  const char* q = p;
  SkipSpace(q);
  if (*q != '\'') return false;
  start = ++q;
  while (*q && *q != '\'') ++q;
  if (*q != '\'') return false;
  length = static_cast<std::size_t>(q - start);
  Notify(11, p, q + 1);
  p = q + 1;
  return true;
}

bool CExpressionScope::ReadValue(const char*& p, const char* terminators, Value& value) {
  const char* begin = p;
  const char* name = nullptr;
  std::size_t length = 0;
  const char* q = p;
  if (Identifier(q, name, length)) {
    SkipSpace(q);
    if (*q && std::strchr(terminators, *q)) {
      if (fObserver && !fObserver->WantsValues()) {
        value = Value{};
      } else {
        const Variable* v = Find(name, length);
        if (!v) Fail("variable != NULL");
        value = Value{v->integer, v->text};
      }
      Notify(13, begin, q);
      p = q;
      return true;
    }
  }
  q = p;
  if (QuotedText(q, name, length)) {
    const char* copy = Intern(name, length);
    value = Value{length == 4 ? UlvoFourCharCode(copy) : kUndefinedValue, copy};
    Notify(14, begin, q);
    p = q;
    return true;
  }
  std::int32_t integer = 0;
  q = p;
  if (Additive(q, integer)) {
    value = Value{integer, ""};
    Notify(15, begin, q);
    p = q;
    return true;
  }
  return false;
}

bool CExpressionScope::ReadArgumentList(const char*& p, CExpressionScope& arguments) {
  const char* begin = p;
  bool first = true;
  while (true) {
    const char* q = p;
    if (!first && !arguments.Literal(q, ",")) break;
    const char* name = nullptr;
    std::size_t length = 0;
    Value value;
    if (!arguments.Identifier(q, name, length) || !arguments.Literal(q, ":") || !arguments.ReadValue(q, ",)", value))
      break;
    arguments.DefineValue(name, length, value);
    Notify(40, p, q);
    p = q;
    first = false;
  }
  Notify(41, begin, p);
  return true;
}

bool CExpressionScope::Statement(const char*& p) { return BuiltInStatement(p) || Assignment(p); }

bool CExpressionScope::Assignment(const char*& p) {
  const char* q = p;
  const char* name = nullptr;
  std::size_t length = 0;
  Value value;
  if (!Identifier(q, name, length) || !Literal(q, "=") || !ReadValue(q, ";", value) || !Literal(q, ";")) return false;
  DefineValue(name, length, value);
  Notify(12, p, q);
  p = q;
  return true;
}

bool CExpressionScope::BuiltInStatement(const char*& p) {
  const char* q = p;
  const auto reference = [&](const char*& r, const char*& name, std::size_t& length) {
    const char* s = r;
    if (!Literal(s, ",") || !Literal(s, "&") || !Identifier(s, name, length)) return false;
    r = s;
    return true;
  };
  if (Literal(q, "step") && Literal(q, "(")) {
    std::int32_t start = 0, increment = 0;
    const char* name = nullptr;
    std::size_t length = 0;
    if (Additive(q, start) && Literal(q, ",") && Additive(q, increment) && reference(q, name, length)) {
      std::int32_t value = start;
      do {
        DefineValue(name, length, Value{value, ""});
        value = UlvoAdd(value, increment);
      } while (reference(q, name, length));
      if (Literal(q, ")") && Literal(q, ";")) {
        Notify(4, p, q);
        Notify(3, p, q);
        p = q;
        return true;
      }
    }
  }
  q = p;
  if (Literal(q, "align_centers") && Literal(q, "(")) {
    std::int32_t base = 0, size = 0;
    std::vector<std::int32_t> sizes;
    if (Additive(q, base) && Literal(q, ",") && Additive(q, size)) {
      sizes.push_back(size);
      while (true) {
        const char* r = q;
        if (!Literal(r, ",") || !Additive(r, size)) break;
        if (sizes.size() == kMaxAlignSizes) Fail("sizeCount <= 100");
        sizes.push_back(size);
        q = r;
      }
      std::int32_t most = 0;
      for (std::int32_t s : sizes) most = std::max(most, s);
      std::size_t named = 0;
      const char* name = nullptr;
      std::size_t length = 0;
      while (named < sizes.size() && reference(q, name, length)) {
        DefineValue(name, length, Value{UlvoAdd(base, UlvoDivide(UlvoSubtract(most, sizes[named]), 2)), ""});
        ++named;
      }
      if (named == sizes.size() && Literal(q, ")") && Literal(q, ";")) {
        Notify(5, p, q);
        Notify(3, p, q);
        p = q;
        return true;
      }
    }
  }
  return false;
}

// --- expressions -----------------------------------------------------------

bool CExpressionScope::Additive(const char*& p, std::int32_t& value) {
  const char* q = p;
  std::int32_t v = 0;
  if (!Multiplicative(q, v)) return false;
  while (true) {
    const char* r = q;
    const bool plus = Literal(r, "+");
    if (!plus && !Literal(r, "-")) break;
    std::int32_t rhs = 0;
    if (!Multiplicative(r, rhs)) break;
    v = v == kUndefinedValue || rhs == kUndefinedValue ? kUndefinedValue
        : plus                                         ? UlvoAdd(v, rhs)
                                                       : UlvoSubtract(v, rhs);
    Notify(plus ? 16 : 17, q, r);
    q = r;
  }
  Notify(9, p, q);
  value = v;
  p = q;
  return true;
}

bool CExpressionScope::Or(const char*& p, std::int32_t& value) {
  const char* q = p;
  std::int32_t v = 0;
  if (!And(q, v)) return false;
  while (true) {
    const char* r = q;
    std::int32_t rhs = 0;
    if (!Literal(r, "||") || !And(r, rhs)) break;
    v = v == kUndefinedValue || rhs == kUndefinedValue ? 0 : (v != 0 || rhs != 0);
    q = r;
  }
  Notify(10, p, q);
  value = v;
  p = q;
  return true;
}

bool CExpressionScope::And(const char*& p, std::int32_t& value) {
  const char* q = p;
  std::int32_t v = 0;
  if (!Relational(q, v)) return false;
  while (true) {
    const char* r = q;
    std::int32_t rhs = 0;
    if (!Literal(r, "&&") || !Relational(r, rhs)) break;
    v = v == kUndefinedValue || rhs == kUndefinedValue ? 0 : (v != 0 && rhs != 0);
    q = r;
  }
  Notify(18, p, q);
  value = v;
  p = q;
  return true;
}

bool CExpressionScope::Relational(const char*& p, std::int32_t& value) {
  const char* q = p;
  std::int32_t v = 0;
  if (!Equality(q, v)) return false;
  static constexpr struct {
    const char* op;
    int code;
  } kOps[] = {{">=", 21}, {">", 20}, {"<=", 23}, {"<", 22}};
  for (const auto& op : kOps) {
    const char* r = q;
    std::int32_t rhs = 0;
    if (!Literal(r, op.op)) continue;
    if (!Equality(r, rhs)) break;
    const bool undefined = v == kUndefinedValue || rhs == kUndefinedValue;
    const bool result = op.code == 20 ? v > rhs : op.code == 21 ? v >= rhs : op.code == 22 ? v < rhs : v <= rhs;
    v = !undefined && result;
    Notify(op.code, q, r);
    q = r;
    break;
  }
  Notify(19, p, q);
  value = v;
  p = q;
  return true;
}

bool CExpressionScope::Equality(const char*& p, std::int32_t& value) {
  const char* q = p;
  std::int32_t v = 0;
  if (!Additive(q, v)) return false;
  const char* r = q;
  const bool equal = Literal(r, "==");
  std::int32_t rhs = 0;
  if ((equal || Literal(r, "!=")) && Additive(r, rhs)) {
    const bool undefined = v == kUndefinedValue || rhs == kUndefinedValue;
    v = !undefined && (equal ? v == rhs : v != rhs);
    Notify(equal ? 25 : 26, q, r);
    q = r;
  }
  Notify(24, p, q);
  value = v;
  p = q;
  return true;
}

bool CExpressionScope::Multiplicative(const char*& p, std::int32_t& value) {
  const char* q = p;
  std::int32_t v = 0;
  if (!Unary(q, v)) return false;
  while (true) {
    const char* r = q;
    char op = 0;
    if (Literal(r, "*"))
      op = '*';
    else if (Literal(r, "/"))
      op = '/';
    else if (Literal(r, "%"))
      op = '%';
    else
      break;
    std::int32_t rhs = 0;
    if (!Unary(r, rhs)) break;
    if (v == kUndefinedValue || rhs == kUndefinedValue)
      v = kUndefinedValue;
    else
      v = op == '*' ? UlvoMultiply(v, rhs) : op == '/' ? UlvoDivide(v, rhs) : UlvoRemainder(v, rhs);
    Notify(op == '*' ? 28 : op == '/' ? 29 : 30, q, r);
    q = r;
  }
  Notify(27, p, q);
  value = v;
  p = q;
  return true;
}

bool CExpressionScope::Unary(const char*& p, std::int32_t& value) {
  Depth depth(NestingLevel());
  const char* q = p;
  std::int32_t v = 0;
  if (Literal(q, "+") && Unary(q, v)) {
    Notify(35, p, q);
  } else if (q = p; Literal(q, "-") && Unary(q, v)) {
    v = v == kUndefinedValue ? v : Wrap(0u - U(v));
    Notify(36, p, q);
  } else if (q = p; fLogical && Literal(q, "!") && Unary(q, v)) {
    v = v == 0;
    Notify(37, p, q);
  } else if (q = p; !Operand(q, v)) {
    return false;
  }
  Notify(31, p, q);
  value = v;
  p = q;
  return true;
}

bool CExpressionScope::Operand(const char*& p, std::int32_t& value) {
  const char* q = p;
  if (Number(q, value) || BuiltInFunction(q, value) || ClientFunction(q, value)) {
    Notify(32, p, q);
    p = q;
    return true;
  }
  const char* name = nullptr;
  std::size_t length = 0;
  if (Identifier(q, name, length)) {
    const Variable* v = Find(name, length);
    value = !v                                                           ? kUndefinedValue
            : v->integer == kUndefinedValue && std::strlen(v->text) == 4 ? UlvoFourCharCode(v->text)
                                                                         : v->integer;
    Notify(33, p, q);
    p = q;
    return true;
  }
  std::int32_t inner = 0;
  if (Literal(q, "(") && (fLogical ? Or(q, inner) : Additive(q, inner)) && Literal(q, ")")) {
    value = inner;
    Notify(34, p, q);
    p = q;
    return true;
  }
  return false;
}

bool CExpressionScope::BuiltInFunction(const char*& p, std::int32_t& value) {
  static constexpr struct {
    const char* name;
    std::size_t least;
    std::size_t most;
    int code;
  } kFunctions[] = {{"min", 2, SIZE_MAX, 43}, {"max", 2, SIZE_MAX, 43}, {"dim", 2, 2, 42}, {"in", 1, SIZE_MAX, 44}};
  for (const auto& f : kFunctions) {
    if (f.code == 44 && !fSetMembership) continue;
    const char* q = p;
    if (!Literal(q, f.name) || !Literal(q, "(")) continue;
    Depth depth(NestingLevel());
    std::vector<std::int32_t> args;
    std::int32_t a = 0;
    if (!Additive(q, a)) continue;
    args.push_back(a);
    while (true) {
      const char* r = q;
      if (!Literal(r, ",") || !Additive(r, a)) break;
      args.push_back(a);
      q = r;
    }
    if (args.size() < f.least || args.size() > f.most || !Literal(q, ")")) continue;
    if (f.name[1] == 'i' && f.name[0] == 'm') {
      value = *std::min_element(args.begin(), args.end());
    } else if (f.name[1] == 'a') {
      value = *std::max_element(args.begin(), args.end());
    } else if (f.code == 42) {
      value = args[0] > args[1] ? UlvoSubtract(args[0], args[1]) : 0;
    } else {
      const std::int32_t x = args[0];
      value = 0;
      if (x != kUndefinedValue && x >= 0 && x <= 31)
        for (std::size_t i = 1; i < args.size(); ++i)
          if (args[i] >= 0 && args[i] <= 31 && args[i] == x) value = 1;
    }
    Notify(f.code, p, q);
    Notify(38, p, q);
    p = q;
    return true;
  }
  return false;
}

bool CExpressionScope::ClientFunction(const char*& p, std::int32_t& value) {
  if (!fFunctions) return false;
  const char* q = p;
  const char* name = nullptr;
  std::size_t length = 0;
  if (!Identifier(q, name, length) || !Literal(q, "(")) return false;
  Depth depth(NestingLevel());
  std::unique_ptr<CExpressionScope> arguments = Create(this, fFunctions, nullptr, fObserver);
  ReadArgumentList(q, *arguments);
  if (!Literal(q, ")")) return false;
  const std::string function(name, length);
  value = fFunctions->Call(function.c_str(), *arguments);
  Notify(39, p, q);
  p = q;
  return true;
}

// --- entry points ----------------------------------------------------------

void CExpressionScope::ParseStatements(const char* text) {
  fLogical = false;
  const char* p = text ? text : "";
  while (Statement(p)) {
  }
  SkipSpace(p);
  if (*p) throw std::logic_error(kParamError);
  Notify(1, text, p);
}

std::int32_t CExpressionScope::EvaluateInteger(const char* text) {
  fLogical = false;
  const char* p = text ? text : "";
  std::int32_t value = kUndefinedValue;
  const bool read = Additive(p, value);
  SkipSpace(p);
  if (!read || *p || value == kUndefinedValue) throw std::logic_error(kParamError);
  return value;
}

bool CExpressionScope::EvaluateCondition(const char* text) {
  fLogical = fSetMembership = true;
  const char* p = text ? text : "";
  std::int32_t value = 0;
  if (!Or(p, value)) return false;
  Notify(0, text, p);
  return value != kUndefinedValue && value != 0;
}

std::string CExpressionScope::EvaluateText(const char* text) {
  const char* p = text ? text : "";
  std::string result;
  const char* start = nullptr;
  std::size_t length = 0;
  const char* q = p;
  if (Identifier(q, start, length)) {
    const Variable* v = Find(start, length);
    result = v ? std::string(v->text) : std::string(start, length);
    Notify(v ? 7 : 6, p, q);
    p = q;
  } else if (QuotedText(q, start, length)) {
    result.assign(start, length);
    Notify(8, p, q);
    p = q;
  }
  SkipSpace(p);
  if (*p) throw std::logic_error(kParamError);
  return result;
}

bool CExpressionScope::CheckCondition(const char* text) {
  fLogical = fSetMembership = true;
  const char* p = text ? text : "";
  std::int32_t value = 0;
  if (!Or(p, value)) return false;
  SkipSpace(p);
  return *p == '\0';
}

int GetIntegerOr(const CExpressionScope& scope, const char* name, int fallback) {
  std::int32_t v = fallback;
  return scope.GetInteger(name, &v) ? v : fallback;
}

bool GetBoolOr(const CExpressionScope& scope, const char* name, bool fallback) {
  bool v = fallback;
  return scope.GetBool(name, &v) ? v : fallback;
}

std::string GetStringOr(const CExpressionScope& scope, const char* name, const std::string& fallback) {
  const char* v = nullptr;
  return scope.GetString(name, &v) ? std::string(v) : fallback;
}

bool CopyBoolVariable(CExpressionScope& destination, const CExpressionScope& source, const char* name) {
  bool v = false;
  if (!source.GetBool(name, &v)) return false;
  destination.DefineInteger(name, v ? 1 : 0);
  return true;
}

bool CopyStringVariable(CExpressionScope& destination, const CExpressionScope& source, const char* name) {
  const char* v = nullptr;
  if (!source.GetString(name, &v)) return false;
  destination.DefineString(name, v);
  return true;
}
