/*
 * Builds the JavaScript source that the desktop browser control puts into its pages, as text
 * spliced together from fixed pieces and host data. Each script starts with Opening, which opens a
 * function body and binds the handler's post and a few built-ins; the public builders append their
 * own body and the closing "})();". ConsoleScript forwards console output and uncaught errors,
 * ObjectsScript installs registered objects through the encoder and build helper in kEncoder, and
 * PageFunctionsScript defines or deletes host page functions. Every host string goes through
 * ScriptString before it is spliced in, and Spec and NameList turn host objects and name lists
 * into literal arrays.
 */
#include "desktop/PageScripts.hpp"

#include <cstdio>

#include "headless/ScriptConversion.hpp"

namespace DG::Desktop {

namespace {

using HostScript::Base;
using HostScript::Function;
using HostScript::Object;

// What every script starts with: the view's message handler, taken before any page script can
// replace the functions it relies on. HANDLER and KEY are string literals.
std::string Opening(const std::string& handler, const std::string& key) {
    // The text ends inside an open function, so every caller must append its own code and then
    // "})();". If no handler exists under that name, the whole script returns before it installs
    // anything.
    return "(function () {\n'use strict';\nconst w = window;\n"
           "const handlers = w.webkit && w.webkit.messageHandlers;\n"
           "const handler = handlers && handlers[" +
           ScriptString(handler) +
           "];\n"
           "if (!handler) return;\n"
           "const post = handler.postMessage.bind(handler);\n"
           "const stringify = JSON.stringify;\n"
           "const slice = Array.prototype.slice;\n"
           "const apply = Reflect.apply;\n"
           "const KEY = " +
           ScriptString(key) + ";\n";
}

// encode emits the tagged form: "a" for arrays, "o" for key and value pairs, "n" for NaN,
// infinities and -0, and "u" for undefined or a cut-off value. Each generated function resets the
// shared budget to a million, and each value encoded takes one from it. A call f(1, "x") posts the
// header ["call", KEY, object, path, 2] and the payload ["a",1,"x"]. One argument is sent bare,
// and none sends an empty payload. build joins nested names with dots, so "save" inside "util" is
// posted as path "util.save".
const char* kEncoder = R"JS(
const isArray = Array.isArray;
const finite = Number.isFinite;
const toWellFormed = String.prototype.toWellFormed;
const replace = String.prototype.replace;
const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
const wellFormed = (s) => typeof toWellFormed === 'function' ? apply(toWellFormed, s, [])
  : apply(replace, s, [loneSurrogate, '\uFFFD']);
let budget = 0;
const encode = (v, depth) => {
  if (--budget < 0 || depth > 64) return '["u"]';
  switch (typeof v) {
  case 'string': return stringify(wellFormed(v));
  case 'number':
    if (v !== v) return '["n","NaN"]';
    if (!finite(v)) return v > 0 ? '["n","Infinity"]' : '["n","-Infinity"]';
    if (v === 0 && 1 / v < 0) return '["n","-0"]';
    return stringify(v);
  case 'boolean': return v ? 'true' : 'false';
  case 'object':
  case 'function':
    if (v === null) return 'null';
    try {
      if (isArray(v)) {
        const n = v.length;
        let out = '["a"';
        for (let i = 0; i < n && budget > 0; i++) out += ',' + encode(v[i], depth + 1);
        return out + ']';
      }
      let out = '["o"';
      for (const k in v) {
        if (budget <= 0) break;
        out += ',' + stringify(wellFormed(k)) + ',' + encode(v[k], depth + 1);
      }
      return out + ']';
    } catch (e) {
      return '["u"]';
    }
  default: return '["u"]';
  }
};
const makeFunction = (objectName, path) => function () {
  budget = 1000000;
  const n = arguments.length;
  let payload = '';
  if (n === 1) {
    payload = encode(arguments[0], 0);
  } else if (n > 1) {
    payload = '["a"';
    for (let i = 0; i < n; i++) payload += ',' + encode(arguments[i], 1);
    payload += ']';
  }
  post(stringify(['call', KEY, objectName, path, n]) + '\n' + payload);
};
const build = (objectName, prefix, spec) => {
  const o = {};
  for (const item of spec) {
    const name = item[0];
    const path = prefix === '' ? name : prefix + '.' + name;
    if (item[1] === 'f') o[name] = makeFunction(objectName, path);
    else if (item[1] === 'o') o[name] = build(objectName, path, item[2]);
    else o[name] = item[2];
  }
  return o;
};
)JS";

// [[name, "f"], [name, "o", [...]], [name, "v", value], ...]
std::string Spec(const Object& object) {
    // Each entry's tag tells build how to install it. A Function becomes a posting function, a
    // nested Object is described recursively, and any other value is embedded as fixed JSON from
    // Headless::ToJson.
    std::string out = "[";
    bool first = true;
    for (const Object::Item& item : object.GetItemTable()) {
        if (!first) out += ",";
        first = false;
        // Quoting the name through ScriptString keeps quotes and line separators in it from ending
        // the literal early.
        out += "[" + ScriptString(item.first.Utf8());
        if (GS::DynamicCast<Function>(item.second) != nullptr)
            out += ",\"f\"]";
        else if (auto nested = GS::DynamicCast<Object>(item.second))
            out += ",\"o\"," + Spec(*nested) + "]";
        else
            out += ",\"v\"," + Headless::ToJson(item.second) + "]";
    }
    return out + "]";
}

// An empty list gives "[]", so the matching loop in PageFunctionsScript does nothing.
std::string NameList(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i > 0 ? "," : "") + ScriptString(names[i]);
    return out + "]";
}

} // namespace

std::string ScriptString(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c == 0xE2 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Skips the two continuation bytes that were just written as part of the escape.
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

// Each of the five console levels is wrapped: it posts its arguments joined by spaces, then calls
// the original. text turns non-strings into JSON and falls back to String() when stringify throws
// or gives undefined, as it does for functions. The error listener runs in the capture phase, so
// load failures of elements, which do not bubble, also reach it and are reported as "cannot load
// <tag> <src or href>".
std::string ConsoleScript(const std::string& handler, const std::string& key) {
    return Opening(handler, key) + R"JS(
const text = (v) => {
  if (typeof v === 'string') return v;
  try { const j = stringify(v); return j === undefined ? String(v) : j; } catch (e) { return String(v); }
};
const map = Array.prototype.map;
const c = w.console;
for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
  const original = c[level];
  c[level] = function () {
    try { post(stringify(['console', KEY, level]) + '\n' + apply(map, arguments, [text]).join(' ')); } catch (e) {}
    if (typeof original === 'function') return apply(original, c, arguments);
  };
}
w.addEventListener('error', (e) => {
  let message;
  if (e.target && e.target !== w && e.target.tagName) {
    message = 'cannot load ' + e.target.tagName.toLowerCase() + ' ' + (e.target.src || e.target.href || '');
  } else {
    message = (e.filename ? e.filename + ':' + e.lineno + ':' + e.colno + ': ' : '') +
      (e.error !== undefined && e.error !== null ? String(e.error) : e.message);
  }
  post(stringify(['error', KEY]) + '\n' + message);
}, true);
w.addEventListener('unhandledrejection', (e) => {
  post(stringify(['error', KEY]) + '\nunhandled rejection: ' + text(e.reason));
});
})();
)JS";
}

// kEncoder is emitted once, ahead of all the assignments. Each object becomes a global under its
// own name, and its functions post that name. If two objects share a name, the later one replaces
// the earlier.
std::string ObjectsScript(const std::string& handler, const std::string& key,
                          const std::vector<GS::Ref<Object>>& objects) {
    std::string script = Opening(handler, key) + kEncoder;
    for (const GS::Ref<Object>& object : objects) {
        const std::string name = ScriptString(object->GetName().Utf8());
        script += "w[" + name + "] = build(" + name + ", '', " + Spec(*object) + ");\n";
    }
    return script + "})();\n";
}

// Removed names are deleted first and current names defined after, so a name found in both lists
// ends up defined. These functions send their arguments through plain JSON.stringify rather than
// the tagged encoder, so NaN arrives as null.
std::string PageFunctionsScript(const std::string& handler, const std::string& key,
                                const std::vector<std::string>& names,
                                const std::vector<std::string>& removed) {
    return Opening(handler, key) + "for (const name of " + NameList(removed) + ") delete w[name];\n" +
           "for (const name of " + NameList(names) +
           ") {\n"
           "  w[name] = function () {\n"
           "    post(stringify(['page', KEY, name]) + '\\n' + stringify(apply(slice, arguments, [])));\n"
           "  };\n"
           "}\n})();\n";
}

} // namespace DG::Desktop
