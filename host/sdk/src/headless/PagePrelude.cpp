/*
 * Supplies, as one raw string literal, the JavaScript that gives a bare engine the browser globals
 * pages commonly use before any page script runs. The source is a single function expression: the
 * host evaluates it and calls the result with a natives object, the page URL and the page title.
 * Everything it installs lives in that call's closure: timers in a Map keyed by id, invented
 * elements in lookup caches, storage in Maps, and location parsed once from pageUrl. The returned
 * fireTimer(id) runs the callback stored for an id handed to natives.armTimer, and fireLoad runs
 * the load events in order.
 */
#include "headless/PagePrelude.hpp"

namespace DG::Headless {

// Answers a pointer to a string literal, so the text lives for the whole program and must not be
// freed.
const char* PagePreludeSource() {
    return R"JS((function (natives, pageUrl, pageTitle) {
  'use strict';
  const g = globalThis;
  g.window = g; g.self = g; g.top = g; g.parent = g; g.frames = g;

  const text = (v) => {
    if (typeof v === 'string') return v;
    try { const j = JSON.stringify(v); return j === undefined ? String(v) : j; } catch (e) { return String(v); }
  };
  const log = (level) => function () { natives.console(level, Array.prototype.map.call(arguments, text).join(' ')); };
  g.console = { log: log('log'), info: log('info'), warn: log('warn'), error: log('error'), debug: log('debug') };

  // Timers run on the host's main loop, one callback at a time.
  const timers = new Map();
  let nextTimer = 1;
  const addTimer = (fn, ms, args, repeat) => {
    const id = nextTimer++;
    const delay = Math.max(0, Number(ms) || 0);
    timers.set(id, { fn, args, repeat, delay });
    natives.armTimer(id, delay);
    return id;
  };
  g.setTimeout = (fn, ms, ...args) => addTimer(fn, ms, args, false);
  g.setInterval = (fn, ms, ...args) => addTimer(fn, ms, args, true);
  g.clearTimeout = g.clearInterval = (id) => { timers.delete(id); };
  g.queueMicrotask = (fn) => Promise.resolve().then(fn);
  g.requestAnimationFrame = (fn) => addTimer(() => fn(Date.now()), 16, [], false);
  g.cancelAnimationFrame = g.clearTimeout;

  // Listener lists for window, document and elements.
  const eventTarget = (target) => {
    const listeners = new Map();
    target.addEventListener = (type, fn) => {
      if (!listeners.has(type)) listeners.set(type, []);
      listeners.get(type).push(fn);
    };
    target.removeEventListener = (type, fn) => {
      const list = listeners.get(type);
      if (list) listeners.set(type, list.filter((f) => f !== fn));
    };
    target.dispatchEvent = (ev) => {
      if (typeof ev === 'string') ev = { type: ev };
      ev.target = ev.target || target; ev.currentTarget = target;
      ev.preventDefault = ev.preventDefault || (() => { ev.defaultPrevented = true; });
      ev.stopPropagation = ev.stopPropagation || (() => {});
      for (const fn of (listeners.get(ev.type) || []).slice()) {
        if (typeof fn === 'function') fn.call(target, ev); else if (fn && fn.handleEvent) fn.handleEvent(ev);
      }
      const handler = target['on' + ev.type];
      if (typeof handler === 'function') handler.call(target, ev);
      return !ev.defaultPrevented;
    };
    return target;
  };
  eventTarget(g);

  // Elements are inert records: scripts may set and read their properties, nothing is laid out.
  const makeElement = (tag, id) => {
    const classes = new Set();
    const attributes = new Map();
    const el = eventTarget({
      tagName: String(tag || 'div').toUpperCase(), nodeName: String(tag || 'div').toUpperCase(), nodeType: 1,
      id: id || '', className: '', textContent: '', innerText: '', innerHTML: '', value: '',
      checked: false, disabled: false, hidden: false, src: '', href: '',
      style: {}, dataset: {}, children: [], childNodes: [], parentNode: null,
      classList: {
        add: (...c) => c.forEach((x) => classes.add(x)), remove: (...c) => c.forEach((x) => classes.delete(x)),
        contains: (c) => classes.has(c),
        toggle: (c, force) => {
          const on = force === undefined ? !classes.has(c) : !!force;
          if (on) classes.add(c); else classes.delete(c);
          return on;
        },
      },
      setAttribute: (n, v) => attributes.set(String(n), String(v)),
      getAttribute: (n) => (attributes.has(String(n)) ? attributes.get(String(n)) : null),
      hasAttribute: (n) => attributes.has(String(n)),
      removeAttribute: (n) => attributes.delete(String(n)),
      appendChild(c) { this.children.push(c); this.childNodes.push(c); if (c) c.parentNode = this; return c; },
      append(...cs) { cs.forEach((c) => this.appendChild(c)); },
      prepend(...cs) { cs.forEach((c) => this.appendChild(c)); },
      insertBefore(c) { return this.appendChild(c); },
      removeChild(c) { this.children = this.children.filter((x) => x !== c); return c; },
      replaceChildren(...cs) { this.children = []; this.childNodes = []; cs.forEach((c) => this.appendChild(c)); },
      remove() { if (this.parentNode) this.parentNode.removeChild(this); },
      querySelector: () => null, querySelectorAll: () => [], getElementsByTagName: () => [],
      getElementsByClassName: () => [], closest: () => null, contains: () => false,
      focus() {}, blur() {}, scrollIntoView() {},
      click() { this.dispatchEvent({ type: 'click' }); },
      getBoundingClientRect: () => ({ x: 0, y: 0, left: 0, top: 0, right: 0, bottom: 0, width: 0, height: 0 }),
    });
    return el;
  };
  const byId = new Map();
  const bySelector = new Map();
  const documentElement = makeElement('html');
  const doc = eventTarget({
    readyState: 'loading', title: pageTitle, URL: pageUrl, cookie: '', documentElement,
    head: makeElement('head'), body: makeElement('body'),
    createElement: (tag) => makeElement(tag),
    createTextNode: (t) => ({ nodeType: 3, textContent: String(t) }),
    createDocumentFragment: () => makeElement('#fragment'),
    getElementById: (id) => { if (!byId.has(id)) byId.set(id, makeElement('div', id)); return byId.get(id); },
    querySelector: (sel) => {
      const s = String(sel);
      if (/^#[\w-]+$/.test(s)) return doc.getElementById(s.slice(1));
      if (!bySelector.has(s)) bySelector.set(s, makeElement('div'));
      return bySelector.get(s);
    },
    querySelectorAll: () => [], getElementsByTagName: () => [], getElementsByClassName: () => [],
  });
  g.document = doc;

  const makeStorage = () => {
    const items = new Map();
    return {
      getItem: (k) => (items.has(String(k)) ? items.get(String(k)) : null),
      setItem: (k, v) => { items.set(String(k), String(v)); },
      removeItem: (k) => { items.delete(String(k)); },
      clear: () => items.clear(),
      key: (i) => Array.from(items.keys())[i] || null,
      get length() { return items.size; },
    };
  };
  g.localStorage = makeStorage();
  g.sessionStorage = makeStorage();
  g.navigator = { userAgent: 'MivoHost-Headless/1.0', language: 'en', languages: ['en'], onLine: true };

  // Address of the page; assigning it navigates (the browser control may refuse).
  const location = {
    get href() { return pageUrl; }, set href(v) { natives.navigate(String(v)); },
    assign: (v) => natives.navigate(String(v)), replace: (v) => natives.navigate(String(v)),
    reload: () => natives.navigate(pageUrl),
    toString: () => pageUrl,
  };
  const parts = /^([a-z][a-z0-9+.-]*:)(?:\/\/([^/?#]*))?([^?#]*)(\?[^#]*)?(#.*)?$/i.exec(pageUrl) || [];
  location.protocol = parts[1] || ''; location.host = parts[2] || '';
  location.hostname = (parts[2] || '').replace(/:\d+$/, ''); location.pathname = parts[3] || '';
  location.search = parts[4] || ''; location.hash = parts[5] || '';
  location.origin = parts[2] !== undefined ? location.protocol + '//' + location.host : 'null';
  Object.defineProperty(g, 'location', { get: () => location, set: (v) => natives.navigate(String(v)), configurable: true });
  Object.defineProperty(doc, 'location', { get: () => location, set: (v) => natives.navigate(String(v)) });
  g.history = { back() {}, forward() {}, go() {}, pushState() {}, replaceState() {}, length: 1, state: null };
  g.open = (url) => { natives.openWindow(String(url === undefined ? '' : url)); return null; };
  g.alert = (m) => natives.console('alert', text(m));
  g.confirm = () => false;
  g.prompt = () => null;
  g.innerWidth = 0; g.innerHeight = 0; g.devicePixelRatio = 1;
  g.getComputedStyle = () => ({ getPropertyValue: () => '' });
  g.matchMedia = () => ({ matches: false, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} });

  if (typeof g.btoa !== 'function') {
    const table = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    g.btoa = (input) => {
      const s = String(input);
      let out = '';
      for (let i = 0; i < s.length; i += 3) {
        const a = s.charCodeAt(i), b = s.charCodeAt(i + 1), c = s.charCodeAt(i + 2);
        if (a > 255 || b > 255 || c > 255) throw new Error('btoa: character outside Latin-1');
        const n = (a << 16) | ((b || 0) << 8) | (c || 0);
        out += table[n >> 18] + table[(n >> 12) & 63] + (i + 1 < s.length ? table[(n >> 6) & 63] : '=') +
               (i + 2 < s.length ? table[n & 63] : '=');
      }
      return out;
    };
    g.atob = (input) => {
      const s = String(input).replace(/[\s=]+/g, '');
      let out = '', bits = 0, value = 0;
      for (const ch of s) {
        const v = table.indexOf(ch);
        if (v < 0) throw new Error('atob: invalid character');
        value = (value << 6) | v; bits += 6;
        if (bits >= 8) { bits -= 8; out += String.fromCharCode((value >> bits) & 255); }
      }
      return out;
    };
  }

  return {
    fireTimer(id) {
      const t = timers.get(id);
      if (!t) return;
      if (t.repeat) natives.armTimer(id, t.delay); else timers.delete(id);
      if (typeof t.fn === 'function') t.fn.apply(g, t.args); else (0, eval)(String(t.fn));
    },
    fireLoad() {
      doc.readyState = 'interactive';
      doc.dispatchEvent({ type: 'DOMContentLoaded' });
      g.dispatchEvent({ type: 'DOMContentLoaded' });
      doc.readyState = 'complete';
      doc.dispatchEvent({ type: 'readystatechange' });
      g.dispatchEvent({ type: 'load' });
    },
  };
}))JS";
}

} // namespace DG::Headless
