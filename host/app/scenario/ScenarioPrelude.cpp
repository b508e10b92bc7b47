/*
 * Supplies the JavaScript evaluated before each scenario, an expression that yields a function
 * taking the native bindings and the host object. That function installs the check helpers, log,
 * page and service on globalThis, all of them working through the natives. It returns a dispatch
 * function through which the page's calls of names registered with page.define reach the
 * scenario's functions. Values cross between the scenario and the page only as JSON text.
 */
#include "scenario/Runner.hpp"

namespace MivoScenario {

// Runs before the scenario: the checks, log(), and the page object. Answers the dispatcher through
// which the page's calls of scenario-defined page functions arrive.
const char* ScenarioPreludeSource() {
    // Checks compare values by their JSON text (show), so two equal object literals pass, while
    // differing key order or undefined against null fails. Each check passes a fresh Error stack
    // so the runner can place it. Without a native click, page.click scans the page source for
    // elements with an onclick attribute, matching exact text, contained text or id, then
    // evaluates the decoded handler. dispatch answers an empty string both for unknown names and
    // for functions returning undefined.
    return R"JS((function (natives, host) {
  'use strict';
  const g = globalThis;
  const show = (v) => {
    if (v === undefined) return 'undefined';
    try { const s = JSON.stringify(v); return s === undefined ? String(v) : s; } catch (e) { return String(v); }
  };
  const record = (ok, message, detail) =>
    natives.check(!!ok, message === undefined ? 'check' : String(message), detail || '', new Error().stack || '');

  g.check = (condition, message) => record(condition, message, condition ? '' : 'the condition was ' + show(condition));
  g.checkEqual = (actual, expected, message) => {
    const a = show(actual), e = show(expected);
    return record(a === e, message === undefined ? 'equal to ' + e : message, a === e ? '' : 'expected ' + e + '\n    got      ' + a);
  };
  g.checkMatch = (text, pattern, message) => {
    const re = pattern instanceof RegExp ? pattern : new RegExp(String(pattern));
    const ok = re.test(String(text));
    return record(ok, message === undefined ? 'matches ' + re : message, ok ? '' : show(String(text)) + ' does not match ' + re);
  };
  g.checkContains = (container, item, message) => {
    const ok = typeof container === 'string' ? container.includes(String(item))
      : Array.isArray(container) && container.some((x) => show(x) === show(item));
    return record(ok, message === undefined ? 'contains ' + show(item) : message, ok ? '' : show(container) + ' does not contain ' + show(item));
  };
  g.fail = (message) => record(false, message === undefined ? 'fail' : message, '');
  g.log = (...items) => natives.log(items.map((x) => (typeof x === 'string' ? x : show(x))).join(' '));

  const decodeEntities = (s) => s.replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>').replace(/&amp;/g, '&');
  const pageFunctions = new Map();
  const page = {
    define(name, fn) {
      if (typeof fn !== 'function') throw new TypeError('page.define(name, fn) wants a function');
      pageFunctions.set(String(name), fn);
      natives.define(String(name));
    },
    eval(code) {
      const json = natives.evaluate(String(code));
      return json === '' ? undefined : JSON.parse(json);
    },
    call(name, ...args) {
      const list = args.map((a) => (a === undefined ? 'undefined' : JSON.stringify(a))).join(',');
      natives.evaluate('(function(){if(typeof sketchup!=="object"||sketchup===null)throw new Error("the page has no sketchup object");' +
        'if(typeof sketchup[' + JSON.stringify(String(name)) + ']!=="function")throw new Error("sketchup has no function ' +
        String(name).replace(/[^\w$]/g, '?') + '");sketchup[' + JSON.stringify(String(name)) + '](' + list + ')})()');
    },
    // Clicks the element whose onclick the page's HTML declares, found by its id or its text.
    click(label) {
      if (natives.click) { // the desktop host clicks the element in the laid-out page
        natives.log('click "' + natives.click(String(label)) + '"');
        return true;
      }
      const re = /<(\w+)\b([^>]*?)\sonclick\s*=\s*("([^"]*)"|'([^']*)')([^>]*)>([\s\S]*?)<\/\1\s*>/gi;
      const source = natives.source();
      for (let m; (m = re.exec(source)) !== null;) {
        const attributes = m[2] + ' ' + m[6];
        const id = /\bid\s*=\s*["']?([^"'\s>]+)/i.exec(attributes);
        const text = decodeEntities(m[7].replace(/<[^>]*>/g, '')).trim();
        if (text === String(label) || text.includes(String(label)) || (id && id[1] === String(label))) {
          natives.log('click "' + text + '"');
          page.eval(decodeEntities(m[4] !== undefined ? m[4] : m[5]));
          return true;
        }
      }
      throw new Error('page.click: nothing clickable labelled ' + show(String(label)));
    },
    url: () => natives.url(),
    source: () => natives.source(),
    title: () => page.eval('document.title'),
    isOpen: () => natives.isOpen(),
    calls: () => natives.calls(),
    loadCount: () => natives.loadCount(),
    // Waits until the page has loaded `count` more times than `since` (default: one more than now).
    waitForLoad(since, timeoutMs) {
      const base = since === undefined ? natives.loadCount() : since;
      return host.waitFor(() => natives.loadCount() > base, timeoutMs === undefined ? 10000 : timeoutMs, 'a page load');
    },
  };
  page.sketchup = new Proxy({}, {
    get: (_, name) => (typeof name === 'string' ? (...args) => page.call(name, ...args) : undefined),
  });
  g.page = page;

  // The service stand-in (when the run is under service/with-stand-in).
  const control = (method, path, body) => {
    const [status, reply] = natives.service.control(method, path, body === undefined ? '' : JSON.stringify(body));
    if (status < 200 || status >= 300) throw new Error('service ' + method + ' ' + path + ' answered ' + status + ': ' + reply);
    try { return JSON.parse(reply); } catch (e) { return reply; }
  };
  g.service = {
    available: () => natives.service.available(),
    control,
    approve: (requestId) => control('POST', '/control/approve', requestId === undefined ? {} : { requestId }),
    expire: (requestId) => control('POST', '/control/expire', { requestId }),
    issueToken: (credits) => control('POST', '/control/tokens', credits === undefined ? {} : { credits }),
    queue: (answer) => control('POST', '/control/answers', answer),
    clearAnswers: () => control('DELETE', '/control/answers'),
    requests: () => control('GET', '/control/requests'),
    setVersion: (latest, notes, downloadUrl) => control('POST', '/control/version', { latest, notes, downloadUrl }),
    reset: () => control('POST', '/control/reset'),
  };

  return function dispatch(name, argumentsJson) {
    const fn = pageFunctions.get(name);
    if (!fn) return '';
    const result = fn.apply(undefined, JSON.parse(argumentsJson));
    return result === undefined ? '' : JSON.stringify(result);
  };
}))JS";
}

} // namespace MivoScenario
