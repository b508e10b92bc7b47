#pragma once
// The scenario's own JavaScript context and the small toolkit the bindings are written with:
// native functions backed by C++ callables, JSON hand-over between contexts, exception text.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <jsc/jsc.h>

namespace MivoScenario {

// Thrown by a binding: becomes a JavaScript exception in the scenario with this text.
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ScriptContext {
public:
    // A binding gets the call's arguments and answers a new value (null: undefined).
    using Native = std::function<JSCValue*(const std::vector<JSCValue*>& args)>;

    ScriptContext();
    ~ScriptContext();
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    JSCContext* Get() const { return context; }

    // Defines `name` on `target` (an object value) as a function running `native`.
    void Define(JSCValue* target, const char* name, Native native);
    // A new empty object, set as global `name`; the caller unrefs it.
    JSCValue* NewGlobalObject(const char* name);

    // Evaluates `code`; on an exception answers null and its report in *error.
    JSCValue* Evaluate(const std::string& code, const std::string& uri, std::string* error);
    // Calls `function` with `args`; on an exception answers null and its report in *error.
    JSCValue* Call(JSCValue* function, const std::vector<JSCValue*>& args, std::string* error);

    // Value helpers (new references).
    JSCValue* String(const std::string& utf8);
    JSCValue* Number(double value);
    JSCValue* Boolean(bool value);
    JSCValue* Undefined();

private:
    JSCContext* context;
};

// Argument readers for bindings: a missing argument reads as the fallback.
std::string ArgString(const std::vector<JSCValue*>& args, std::size_t index,
                      const std::string& fallback = "");
double ArgNumber(const std::vector<JSCValue*>& args, std::size_t index, double fallback);
bool ArgIsFunction(const std::vector<JSCValue*>& args, std::size_t index);

} // namespace MivoScenario
