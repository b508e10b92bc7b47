/*
 * Wraps a JavaScriptCore context that shares the pages' virtual machine, and provides the calls
 * the bindings are built from. Define pairs a C++ callable with the context and hands it to a
 * variadic JS function through Trampoline, which turns C++ exceptions into JS exceptions. Evaluate
 * and Call clear any pending exception first and read it back afterwards through TakeException,
 * answering null with the report text on failure. String and ArgString move text across as UTF-8
 * bytes.
 */
#include "scenario/ScriptContext.hpp"

#include <cstdio>
#include <memory>

#include "DG/HostControl.hpp"
#include "GS/UniString.hpp"

namespace MivoScenario {

namespace {

// Owned by the JS function created in Define and deleted by FreeBox when that function is
// destroyed. It keeps the context so Trampoline can make a result or throw without a
// ScriptContext.
struct NativeBox {
    ScriptContext::Native native;
    JSCContext* context;
};

void FreeBox(gpointer data) {
    delete static_cast<NativeBox*>(data);
}

// Copies the argument array into a vector for the native, and a null answer becomes undefined.
// Anything the native throws becomes a pending JS exception with its text and the call answers
// undefined, so no C++ exception crosses into the engine.
JSCValue* Trampoline(GPtrArray* args, gpointer data) {
    auto* box = static_cast<NativeBox*>(data);
    std::vector<JSCValue*> values;
    for (guint i = 0; args != nullptr && i < args->len; ++i)
        values.push_back(static_cast<JSCValue*>(g_ptr_array_index(args, i)));
    try {
        JSCValue* result = box->native(values);
        return result != nullptr ? result : jsc_value_new_undefined(box->context);
    } catch (const std::exception& e) {
        jsc_context_throw(box->context, e.what());
    } catch (...) {
        jsc_context_throw(box->context, "unknown failure in the host");
    }
    return jsc_value_new_undefined(box->context);
}

// Reads and clears the pending exception and trims trailing newlines. An empty report still reads
// as "exception", so callers can treat any non-empty answer as failure and an empty one as
// success.
std::string TakeException(JSCContext* context) {
    JSCException* exception = jsc_context_get_exception(context);
    if (exception == nullptr) return std::string();
    char* report = jsc_exception_report(exception);
    std::string text = report != nullptr ? report : "exception";
    g_free(report);
    jsc_context_clear_exception(context);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.empty() ? "exception" : text;
}

} // namespace

// On the pages' engine: the scenario's functions are called from inside the pages, and an engine may
// only be entered from within itself.
ScriptContext::ScriptContext()
    : context(jsc_context_new_with_virtual_machine(
          static_cast<JSCVirtualMachine*>(DG::Host::GetScriptEngine()))) {}

ScriptContext::~ScriptContext() {
    g_object_unref(context);
}

void ScriptContext::Define(JSCValue* target, const char* name, Native native) {
    auto* box = new NativeBox{std::move(native), context};
    JSCValue* fn =
        jsc_value_new_function_variadic(context, name, G_CALLBACK(Trampoline), box, FreeBox, JSC_TYPE_VALUE);
    jsc_value_object_set_property(target, name, fn);
    g_object_unref(fn);
}

JSCValue* ScriptContext::NewGlobalObject(const char* name) {
    JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
    jsc_context_set_value(context, name, object);
    return object;
}

JSCValue* ScriptContext::Evaluate(const std::string& code, const std::string& uri, std::string* error) {
    // The engine takes UTF-8 only and crashes on other bytes: a scenario file in another encoding runs
    // with each invalid part read as U+FFFD, as the host string reads it.
    const GS::UniString script(code);
    // Re-encoding through the host string and comparing with the input detects invalid UTF-8. The
    // warning goes to stdout and evaluation goes on with the re-encoded bytes.
    if (script.Utf8() != code)
        std::printf("%s: not valid UTF-8; invalid parts are read as U+FFFD\n", uri.c_str());
    // Clearing first keeps an exception left by an earlier call from being reported as this
    // evaluation's failure.
    jsc_context_clear_exception(context);
    JSCValue* result = jsc_context_evaluate_with_source_uri(
        context, script.Utf8().data(), static_cast<gssize>(script.GetByteLength()), uri.c_str(), 1);
    const std::string text = TakeException(context);
    if (text.empty()) return result;
    // On failure any result is released here, so the caller owns the answer only when it is
    // non-null.
    if (result != nullptr) g_object_unref(result);
    if (error != nullptr) *error = text;
    return nullptr;
}

JSCValue* ScriptContext::Call(JSCValue* function, const std::vector<JSCValue*>& args, std::string* error) {
    jsc_context_clear_exception(context);
    // Copied because the engine's call takes a non-const array of values.
    std::vector<JSCValue*> copy = args;
    JSCValue* result = jsc_value_function_callv(function, static_cast<guint>(copy.size()), copy.data());
    const std::string text = TakeException(context);
    if (text.empty()) return result;
    if (result != nullptr) g_object_unref(result);
    if (error != nullptr) *error = text;
    return nullptr;
}

JSCValue* ScriptContext::String(const std::string& utf8) {
    // Other bytes would leave the engine's string empty.
    const GS::UniString text(utf8);
    GBytes* bytes = g_bytes_new(text.Utf8().data(), text.GetByteLength());
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    return value;
}

JSCValue* ScriptContext::Number(double value) {
    return jsc_value_new_number(context, value);
}
JSCValue* ScriptContext::Boolean(bool value) {
    return jsc_value_new_boolean(context, value);
}
JSCValue* ScriptContext::Undefined() {
    return jsc_value_new_undefined(context);
}

// Any defined value goes through the engine's string conversion, so numbers and objects read as
// their JS string form. Only undefined, an index past the end, or a failed conversion gives the
// fallback; null is converted like any other value.
std::string ArgString(const std::vector<JSCValue*>& args, std::size_t index, const std::string& fallback) {
    if (index >= args.size() || jsc_value_is_undefined(args[index])) return fallback;
    GBytes* bytes = jsc_value_to_string_as_bytes(args[index]);
    if (bytes == nullptr) return fallback;
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data != nullptr ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

// Unlike ArgString, null also gives the fallback; other values go through the engine's number
// conversion.
double ArgNumber(const std::vector<JSCValue*>& args, std::size_t index, double fallback) {
    if (index >= args.size() || jsc_value_is_undefined(args[index]) || jsc_value_is_null(args[index]))
        return fallback;
    return jsc_value_to_double(args[index]);
}

bool ArgIsFunction(const std::vector<JSCValue*>& args, std::size_t index) {
    return index < args.size() && jsc_value_is_function(args[index]);
}

} // namespace MivoScenario
