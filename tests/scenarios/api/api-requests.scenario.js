// The page's apiRequest through the loaded add-on and the service stand-in: no token answers at once,
// an empty request id answers nothing, and many requests at once are each answered exactly once with
// their own id, whatever route they take. Run under service/with-stand-in.

const pngBase64 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
const line = (text) => host.logLines().some((l) => l.endsWith(text));

// The service's page handles answers itself; its two functions are wrapped so that every answer is
// also recorded (window.answers) while the page's own handling still runs.
function recordAnswers() {
  page.eval(`(function () {
    window.answers = [];
    var response = window.receiveApiResponse, error = window.receiveApiError;
    window.receiveApiResponse = function (id, text) {
      answers.push({ id: id, ok: true, text: text });
      if (typeof response === 'function') response(id, text);
    };
    window.receiveApiError = function (id, message) {
      answers.push({ id: id, ok: false, text: message });
      if (typeof error === 'function') error(id, message);
    };
  })()`);
}
const answers = () => page.eval('window.answers');
const waitForAnswers = (count, ms, what) =>
  host.waitFor(() => page.eval('window.answers.length') >= count, ms, what);

check(service.available(), 'a stand-in is there');

// Opening the panel without a token starts the sign-in; until it is approved there is no token.
host.chooseMenuItem(1);
host.waitFor(() => page.isOpen() && page.url().includes('/api/plugin/ui'), 10000, 'the service page');
host.waitFor(() => page.eval('typeof window.receiveApiResponse') === 'function', 5000, 'the page is ready');
recordAnswers();

// Not signed in: "Not authenticated" during the call itself, before any worker could have run.
page.sketchup.apiRequest(['/api/credits', '{}', 'early', 'GET']);
host.waitFor(() => answers().length === 1, 5000, 'the early answer');
checkEqual(answers(), [{ id: 'early', ok: false, text: 'Not authenticated' }], 'no token: Not authenticated');
check(line('apiRequest: ep=[/api/credits] reqId=[early] method=[GET]'), 'the call is logged');
check(line('apiRequest: no token -> Not authenticated'), 'and the missing token');

// An empty request id: logged, nothing sent, never answered (an array too short has none either).
page.sketchup.apiRequest(['/api/credits', '{}', '', 'GET']);
page.sketchup.apiRequest(['/api/credits']);
host.waitFor(() => line('apiRequest: ep=[/api/credits] reqId=[] method=[]'), 5000, 'the short call is logged');
check(line('apiRequest: ep=[/api/credits] reqId=[] method=[GET]'), 'the call without id is logged');

// The sign-in thread asks the service for a request first; approving before it arrived finds none.
host.waitFor(() => line('Login: browser opened'), 15000, 'the sign-in page opened in the browser');
service.approve();
host.waitFor(() => host.logLines().some((l) => l.includes('Login: APPROVED')), 20000, 'signed in');
host.waitIdle();
checkEqual(answers().length, 1, 'the requests without id were never answered');
checkEqual(service.requests().filter((r) => r.target.startsWith('/api/credits')).length, 0,
  'and nothing reached the service for them');

// Twenty requests at once, on every route: each answered exactly once, with its own id.
const expected = {};
for (let i = 0; i < 20; ++i) {
  const id = 'burst-' + i + '-"q"';
  let request;
  switch (i % 5) {
  case 0: request = ['/api/credits', '', id, 'GET']; expected[id] = { ok: true, has: '"credits":' }; break;
  case 1: request = ['/api/generate', JSON.stringify({ prompt: 'n' + i, _capturedImageBase64: true,
    _imageMimeType: 'image/png', _imageData: pngBase64 }), id, 'POST'];
    expected[id] = { ok: true, has: '"prompt":"n' + i + '"' }; break;
  case 2: request = ['/api/Generate', '{}', id, 'POST']; expected[id] = { ok: false, text: 'Invalid endpoint' }; break;
  case 3: request = ['/api/edit', '{"a\\"b":1}', id, 'PUT'];
    expected[id] = { ok: false, text: 'Invalid field name: a"b' }; break;
  default: request = ['/api/upscale', JSON.stringify({ _capturedImageBase64: true, _imageData: '!!!' }), id, ''];
    expected[id] = { ok: false, text: 'Image decode failed' }; break;
  }
  page.sketchup.apiRequest(request);
}
waitForAnswers(21, 30000, 'twenty answers');
host.waitIdle();
host.sleep(200);
const burst = answers().slice(1);
checkEqual(burst.length, 20, 'exactly twenty answers');
checkEqual(burst.map((a) => a.id).sort(), Object.keys(expected).sort(), 'each request answered once, by its own id');
for (const a of burst) {
  const want = expected[a.id];
  if (!want) continue;
  checkEqual(a.ok, want.ok, a.id + ' answered on the right function');
  if (want.text !== undefined) checkEqual(a.text, want.text, a.id + ' message');
  else checkContains(a.text, want.has, a.id + ' carries its own reply');
}
checkEqual(host.posts().filter((p) => p.command === 'MIVF').length, 20, 'one post per answer');
check(host.posts().every((p) => p.ran), 'every post ran');
checkEqual(host.workerThreads(), 0, 'no worker is left');
const generated = service.requests().filter((r) => r.target === '/api/generate');
checkEqual(generated.length, 4, 'only the valid uploads reached the service');
check(generated.every((r) => r.method === 'POST'), 'as POSTs');

// The service's own message reaches the page intact, quotes and line breaks included.
service.queue({ path: '/api/edit', status: 402, body: JSON.stringify({ error: 'No "credits"\nleft \u00e9' }) });
page.sketchup.apiRequest(['/api/edit', '{"prompt":"x"}', 'poor', 'POST']);
waitForAnswers(22, 10000, 'the 402 answer');
checkEqual(answers()[21], { id: 'poor', ok: false, text: 'No "credits"\nleft \u00e9' }, 'the service\'s message');
check(host.logLines().some((l) => l.includes('apiRequest(worker): http-error body={"error":"No \\"credits\\"')),
  'the error body is logged');

// A 401 ends the sign-in: the page is told, the token is gone, and the next request is refused at once.
service.queue({ path: '/api/credits', status: 401, body: '{"error":"Unauthorized"}' });
page.sketchup.apiRequest(['/api/credits', '', 'expired', 'GET']);
waitForAnswers(23, 10000, 'the 401 answer');
checkEqual(answers()[22], { id: 'expired', ok: false, text: 'Token expired. Please log in again.' },
  'a 401 asks the user to sign in again');
page.sketchup.apiRequest(['/api/credits', '', 'after-401', 'GET']);
waitForAnswers(24, 5000, 'the refusal');
checkEqual(answers()[23], { id: 'after-401', ok: false, text: 'Not authenticated' }, 'the token was cleared');
host.waitIdle();
checkEqual(answers().length, 24, 'nothing else arrived');
