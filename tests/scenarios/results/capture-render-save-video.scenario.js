// A person captures the 3D view, has it rendered, saves the rendering where the Save dialog lets them
// choose, turns the view into a video and opens its page. The desktop's programs are fakes (desktop/
// beside this file): the file chooser answers a name without extension, the browser only notes the
// address; both write what they were asked into the run's data folder.

const desktop = host.dataFolder + '/desktop';
const logged = (text) => host.logLines().some((l) => l.includes(text));
// A file's bytes as text (null when it does not exist), decoded by the page.
const fileText = (path) => {
  const base64 = host.readFile(path);
  return base64 === null ? null : page.eval(`atob(${JSON.stringify(base64)})`);
};
const lines = (path) => (fileText(path) || '').split('\n').filter((l) => l !== '');
const opened = () => lines(desktop + '/opened');
const press = (id) => page.eval(`document.getElementById(${JSON.stringify(id)}).onclick()`);
const seen = () => page.eval('window.seen');

log('== 1. The user opens the panel and signs in.');
host.chooseMenuItem(1);
host.waitFor(() => page.isOpen() && page.url().includes('/api/plugin/ui'), 10000, 'the service page');
host.waitFor(() => logged('Login: browser opened'), 15000, 'the sign-in page opened in the browser');
service.approve();
host.waitFor(() => logged('Login: APPROVED'), 20000, 'signed in');
host.waitIdle();
const serviceHost = page.url().match(/^https:\/\/([^/]+)\//)[1];
const signInPages = opened().length;

// What reaches the page's own functions, noted beside their work.
page.eval(`(function () {
  window.seen = { captures: [], answers: [] };
  var capture = window.receiveCapture, response = window.receiveApiResponse;
  window.receiveCapture = function (data, mime) { seen.captures.push([data, mime]); capture(data, mime); };
  window.receiveApiResponse = function (id, text) { seen.answers.push(text); response(id, text); };
})()`);

log('== 2. Nothing rendered yet: saving and opening a video do nothing.');
page.sketchup.downloadResult();
page.sketchup.openVideoExternal('ignored');
host.waitIdle();
checkEqual(host.readFile(desktop + '/zenity-count'), null, 'no Save dialog without a result');
checkEqual(opened().length, signInPages, 'no browser without a video');

log('== 3. With the 3D window in front, the user captures the view.');
host.setFrontWindow('3d');
press('capture');
host.waitFor(() => seen().captures.length === 1, 10000, 'the captured view');
const [captured, capturedType] = seen().captures[0];
checkEqual(capturedType, 'image/jpeg', 'a 3D view comes as JPEG');
checkEqual(page.eval(`atob(${JSON.stringify(captured)}).slice(0, 3)`), '\xFF\xD8\xFF', 'the text is a JPEG file');
check(logged('capture: window typeID=4 -> 3D'), 'the log names the window');
check(logged('capture: base64 len=' + captured.length + ' mime=image/jpeg'), 'the log names the length and type');
checkEqual(host.savedPictures().map((p) => p.slice(host.hostFolder.length)), ['/mivo_capture.jpg'],
  'the host saved the view once, as mivo_capture.jpg in its folder');
checkEqual(host.readFile(host.hostFolder + '/mivo_capture.jpg'), null, 'the capture file is gone again');
log('   captured ' + captured.length + ' Base64 characters of JPEG');

log('== 4. The user has it rendered.');
press('generate');
host.waitFor(() => seen().answers.length === 1, 30000, 'the rendering');
host.waitIdle();
const reply = JSON.parse(seen().answers[0]);
const rendered = typeof reply.image === 'string' ? reply.image : reply.image.data;
const renderedType = typeof reply.image === 'string' ? 'image/png' : reply.image.mimeType;
check(rendered.length > 0 && rendered !== captured, 'the service sent a changed picture');

log('== 5. The user saves it, typing a name without extension.');
press('download');
host.waitIdle();
const extension = renderedType === 'image/jpeg' ? 'jpg' : 'png';
const asked = lines(desktop + '/zenity-1');
checkEqual(asked.slice(0, 3), ['--file-selection', '--save', '--confirm-overwrite'], 'a Save dialog');
checkMatch(asked[3] || '', new RegExp('^--filename=mivo-visualization-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.' + extension + '$'),
  'it proposes a name with the time and the type\'s extension');
checkEqual(asked.slice(4), [extension === 'jpg' ? '--file-filter=JPEG Image | *.jpg' : '--file-filter=PNG Image | *.png',
  '--file-filter=All Files | *.*'], 'the type\'s filter first, then all files');
checkEqual(host.readFile(desktop + '/saved/render.' + extension), rendered, 'the file holds the rendering\'s bytes');
log('   saved as saved/render.' + extension + ' (' + renderedType + ')');

log('== 6. The user turns the view into a video and opens it.');
press('video');
host.waitFor(() => seen().answers.length === 2, 30000, 'the video');
host.waitIdle();
const video = JSON.parse(seen().answers[1]);
check(typeof video.generationId === 'string' && video.generationId.length > 0, 'the answer names the generation');
press('openVideo');
host.waitFor(() => opened().length === signInPages + 1, 10000, 'the browser opening');
const bare = serviceHost.replace(/^www\./, '');
checkEqual(opened().slice(-1), ['https://www.' + bare + '/en/account?generation=' + video.generationId],
  'the generation\'s page on the service opens');

page.sketchup.changeLanguage('pl');
host.waitIdle();
press('openVideo');
host.waitFor(() => opened().length === signInPages + 2, 10000, 'the browser opening again');
checkEqual(opened().slice(-1), ['https://www.' + bare + '/pl/konto?generation=' + video.generationId],
  'in Polish, the account page is "konto"');
log('   done');
