// A person opens the Mivo panel, signs in through the browser (the service approves), sends a
// picture of their own to be rendered, gets the rendering back, and signs out. Run under
// service/with-stand-in; scripts/run shows it as the add-on's demonstration.

// A 16 x 16 colour ramp, as PNG: the page's own picture (no view is captured here).
const picture =
  'iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAABlklEQVR42g3LQQEAIQgAQSMQwQhEIIIRjEAEIhjBCETguU8jGMEId/Of' +
  '1hrS6A1tWGM0ZsMb0ViN3chGNU7jNl6jNUGELqhgwhCm4EIIS9hCCiUc4QpP/tCRTu9oxzqjMzveic7q7E52qnM6t/P6HxRRuqKKKUOZ' +
  'iiuhLGUrqZRylKs8/YMhRjfUMGMY03AjjGVsI40yjnGNZ38YyKAPdGCDMZgDH8RgDfYgBzU4gzt44w8TmfSJTmwyJnPik5isyZ7kpCZn' +
  'cidv/sERpzvqmDOc6bgTznK2k045x7nO8z8EEvRAAwtGMAMPIljBDjKo4AQ3ePGHhSz6Qhe2GIu58EUs1mIvclGLs7iLt/6wkU3f6MY2' +
  'YzM3vonN2uxNbmpzNnfz9h8SSXqiiSUjmYknkaxkJ5lUcpKbvPxDIUUvtLBiFLPwIopV7CKLKk5xi1d/OMihH/Rgh3GYBz/EYR32IQ91' +
  'OId7eOcPF7n0i17sMi7z4pe4rMu+5KUu53Iv7/7hIY/+0Ic9xmM+/BGP9diPfNTjPO7jPT6GdLgQ8hjYogAAAABJRU5ErkJggg==';

const logged = (text) => host.logLines().some((l) => l.includes(text));

// The page's answers, recorded beside its own handling of them (window.answers).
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

log('== 1. The user opens the Mivo panel; no one is signed in yet.');
host.chooseMenuItem(1);
host.waitFor(() => page.isOpen() && page.url().includes('/api/plugin/ui'), 10000, 'the service page');
check(host.palette('Mivo Design') !== null && host.palette('Mivo Design').visible, 'the panel is shown');
host.waitFor(() => logged('Login: browser opened'), 15000, 'the sign-in page opened in the browser');
log('== 2. The browser shows the sign-in page; the user approves the device there.');
const approval = service.approve();
host.waitFor(() => logged('Login: APPROVED'), 20000, 'the add-on received its token');
host.waitIdle();
log('   signed in (sign-in request ' + approval.requestId + ')');

log('== 3. The page sends its own picture to be rendered.');
host.waitFor(() => page.eval('typeof window.receiveApiResponse') === 'function', 5000, 'the page is ready');
recordAnswers();
const before = service.requests().length;
page.sketchup.apiRequest(['/api/generate', JSON.stringify({
  prompt: 'a warm evening light',
  _capturedImageBase64: true,
  _imageMimeType: 'image/png',
  _imageData: 'data:image/png;base64,' + picture,
}), 'render-1', 'POST']);
host.waitFor(() => answers().length === 1, 30000, 'the rendering arrives');
host.waitIdle();

const answer = answers()[0];
checkEqual([answer.id, answer.ok], ['render-1', true], 'the page received the answer to its request');
const reply = JSON.parse(answer.text);
check(typeof reply.image === 'string' && reply.image.length > 0, 'the answer carries a PNG picture');
check(reply.image !== picture, 'the service changed the picture');
checkEqual(page.eval(`atob(${JSON.stringify(reply.image)}).slice(1, 4)`), 'PNG', 'the rendering is a PNG');
checkEqual(reply.prompt, 'a warm evening light', 'the service read the prompt');
log('   rendering received: ' + reply.image.length + ' Base64 characters, generation ' + reply.generationId +
    ', credits left ' + reply.credits);

// What went over the wire: a multipart upload with the decoded picture as the file "image".
const sent = service.requests().slice(before).filter((r) => r.target === '/api/generate');
checkEqual(sent.length, 1, 'one upload reached the service');
const headers = Object.fromEntries(sent[0].headers.map(([k, v]) => [k.toLowerCase(), v]));
checkEqual(headers['content-type'], 'multipart/form-data; boundary=----MivoArchicadFormBoundary7c9Xk2Qp',
  'sent as a multipart form');
check(headers['authorization'].startsWith('Bearer '), 'with the user\'s token');
const body = page.eval(`atob(${JSON.stringify(sent[0].body)})`);
checkContains(body, 'Content-Disposition: form-data; name="prompt"\r\n\r\na warm evening light\r\n', 'the prompt part');
checkContains(body, 'Content-Disposition: form-data; name="image"; filename="capture.png"\r\nContent-Type: image/png\r\n\r\n\x89PNG',
  'the picture part, as PNG bytes');
log('   the upload was ' + body.length + ' bytes of multipart form for a ' + picture.length + '-character picture');

log('== 4. The user signs out.');
const loads = page.loadCount();
page.sketchup.logout();
page.waitForLoad(loads);
host.waitIdle();
check(logged('Logout: revoke status=200'), 'the service revoked the token');
checkEqual(service.requests().filter((r) => r.target === '/api/plugin/auth/revoke').length, 1, 'one sign-out request');

log('== 5. Signed out, a request is refused at once.');
host.waitFor(() => page.eval('typeof window.receiveApiResponse') === 'function', 5000, 'the reloaded page is ready');
recordAnswers();
page.sketchup.apiRequest(['/api/credits', '{}', 'after-logout', 'GET']);
host.waitFor(() => answers().length === 1, 5000, 'the refusal');
checkEqual(answers(), [{ id: 'after-logout', ok: false, text: 'Not authenticated' }], 'not signed in any more');
log('   done');
