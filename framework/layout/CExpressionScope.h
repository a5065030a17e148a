// One scope of the layout language: its variables (names bound to an
// integer and a text, found through the chain of parent scopes), the string
// pool that holds its names and texts, and the recursive-descent reader and
// evaluator of values, expressions and the built-in statements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CUlvoVariablePropertyList;

// The integer that marks "no value": what an undefined name, a quoted text
// and arithmetic on either give.
inline constexpr std::int32_t kUndefinedValue = static_cast<std::int32_t>(0x80000000u);

// Wrapping and non-trapping integer arithmetic of the language.
std::int32_t UlvoAdd(std::int32_t a, std::int32_t b);
std::int32_t UlvoSubtract(std::int32_t a, std::int32_t b);
std::int32_t UlvoMultiply(std::int32_t a, std::int32_t b);
// Truncating; x / 0 is kUndefinedValue and the one overflowing quotient
// (the most negative value by -1) wraps to itself.
std::int32_t UlvoDivide(std::int32_t a, std::int32_t b);
// The sign of `a`; x % 0 is kUndefinedValue, x % -1 is 0.
std::int32_t UlvoRemainder(std::int32_t a, std::int32_t b);
// A four-character text's code, the first character most significant.
std::int32_t UlvoFourCharCode(const char* text);

class CExpressionScope;

// Calls of functions the language does not know.
class CClientFunctions {
 public:
  virtual ~CClientFunctions() = default;
  virtual std::int32_t Call(const char* name, CExpressionScope& arguments) = 0;
};

// Told of each production that succeeds, with its span of text.
class CParseObserver {
 public:
  virtual ~CParseObserver() = default;
  virtual void Notify(int code, const char* start, const char* end) = 0;
  // False: bare names in values are left unset instead of being resolved.
  virtual bool WantsValues() { return true; }
};

class CUlvoStringPool {
 public:
  // A pooled, NUL-terminated copy that lives as long as the pool.
  const char* Intern(const char* text, std::size_t length);

 private:
  std::vector<std::unique_ptr<char[]>> fBlocks;
  char* fWrite = nullptr;
  std::size_t fLeft = 0;
};

class CExpressionScope {
 public:
  struct Variable {
    Variable* next;
    const char* name;
    std::uint32_t length;
    std::int32_t integer;
    const char* text;
  };
  struct Value {
    std::int32_t integer = kUndefinedValue;
    const char* text = "";
  };
  static constexpr int kBuckets = 127;

  static std::unique_ptr<CExpressionScope> Create(CExpressionScope* parent, CClientFunctions* functions = nullptr,
                                                  CUlvoStringPool* pool = nullptr, CParseObserver* observer = nullptr);
  virtual ~CExpressionScope();
  CExpressionScope(const CExpressionScope&) = delete;
  CExpressionScope& operator=(const CExpressionScope&) = delete;

  void DefineInteger(const char* name, std::int32_t value);
  void DefineString(const char* name, const char* text);
  // The text pointer is kept as given: it must outlive the variable.
  void DefineValue(const char* name, std::size_t length, const Value& value);

  bool IsDefined(const char* name) const;
  // The readers answer whether the name is visible; the output is left
  // alone when it is not. A null output is a logic error.
  bool GetBool(const char* name, bool* out) const;
  bool GetInteger(const char* name, std::int32_t* out) const;
  bool GetCode(const char* name, std::int32_t* out) const;
  bool GetString(const char* name, const char** out) const;

  const Variable* Find(const char* name, std::size_t length) const;
  const Variable* Find(const char* name) const;
  const Variable* FindLocal(const char* name, std::size_t length, std::uint32_t bucket) const;
  static std::uint32_t Bucket(const char* name, std::size_t length);
  const char* Intern(const char* text, std::size_t length) { return fPoolInUse->Intern(text, length); }

  // 1 an integer, 3 a text, 0 both or neither (a four-character text).
  static int KindOf(const Variable& v) {
    const bool hasText = v.text[0] != '\0';
    return v.integer != kUndefinedValue && !hasText ? 1 : v.integer == kUndefinedValue && hasText ? 3 : 0;
  }
  // This scope's own variables, bucket by bucket, newest first.
  CUlvoVariablePropertyList ExportVariables() const;
  // Calls `visit` with each of this scope's own variables.
  template <class F>
  void ForEachLocal(F&& visit) const {
    for (const Variable* head : fTable)
      for (const Variable* v = head; v; v = v->next) visit(*v);
  }

  void ParseStatements(const char* text);
  std::int32_t EvaluateInteger(const char* text);
  bool EvaluateCondition(const char* text);
  std::string EvaluateText(const char* text);
  bool CheckCondition(const char* text);

  CExpressionScope* GetParent() const { return fParent; }
  CClientFunctions* GetClientFunctions() const { return fFunctions; }
  CParseObserver* GetObserver() const { return fObserver; }
  CUlvoStringPool* GetPool() const { return fPoolInUse; }
  bool HasVariables() const { return fHasVariables; }

 protected:
  CExpressionScope(CExpressionScope* parent, CClientFunctions* functions, CUlvoStringPool* pool,
                   CParseObserver* observer);

  // The reader. Each production takes the position, answers whether it
  // matched and, when it did not, leaves the position where it was.
  void SkipSpace(const char*& p) const;
  bool Literal(const char*& p, const char* word);
  bool Identifier(const char*& p, const char*& start, std::size_t& length);
  bool Number(const char*& p, std::int32_t& value);
  bool QuotedText(const char*& p, const char*& start, std::size_t& length);
  // A value up to one of `terminators`: a lone name, a quoted text or an
  // additive expression. Throws when a lone name is not visible.
  bool ReadValue(const char*& p, const char* terminators, Value& value);
  bool ReadArgumentList(const char*& p, CExpressionScope& arguments);
  // A view scope adds view definitions to the statements.
  virtual bool Statement(const char*& p);
  bool Assignment(const char*& p);
  bool BuiltInStatement(const char*& p);

  bool Additive(const char*& p, std::int32_t& value);
  bool Or(const char*& p, std::int32_t& value);
  bool And(const char*& p, std::int32_t& value);
  bool Relational(const char*& p, std::int32_t& value);
  bool Equality(const char*& p, std::int32_t& value);
  bool Multiplicative(const char*& p, std::int32_t& value);
  bool Unary(const char*& p, std::int32_t& value);
  bool Operand(const char*& p, std::int32_t& value);
  bool BuiltInFunction(const char*& p, std::int32_t& value);
  bool ClientFunction(const char*& p, std::int32_t& value);

  void Notify(int code, const char* start, const char* end) const {
    if (fObserver) fObserver->Notify(code, start, end);
  }
  // Bounds how deep values, bodies and argument lists may nest, so that
  // hostile text cannot exhaust the stack.
  struct Depth {
    explicit Depth(int& level);
    ~Depth() { --fLevel; }
    int& fLevel;
  };
  int& NestingLevel() { return *fNestingShared; }

  bool fLogical = true;
  bool fSetMembership = true;

 private:
  Variable* FindMutable(const char* name, std::size_t length);

  CUlvoStringPool fOwnPool;
  CUlvoStringPool* fPoolInUse;
  CClientFunctions* fFunctions;
  CParseObserver* fObserver;
  CExpressionScope* fParent;
  bool fHasVariables = false;
  int fNesting = 0;
  int* fNestingShared;
  Variable* fTable[kBuckets] = {};
};

int GetIntegerOr(const CExpressionScope& scope, const char* name, int fallback);
bool GetBoolOr(const CExpressionScope& scope, const char* name, bool fallback);
std::string GetStringOr(const CExpressionScope& scope, const char* name, const std::string& fallback);
bool CopyBoolVariable(CExpressionScope& destination, const CExpressionScope& source, const char* name);
bool CopyStringVariable(CExpressionScope& destination, const CExpressionScope& source, const char* name);
