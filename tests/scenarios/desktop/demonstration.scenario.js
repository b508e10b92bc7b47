// The add-on's main job, as a person does it in the desktop host: open the Mivo panel from the menu,
// sign in (the service's sign-in page is approved at the stand-in, as the person would approve it in
// their browser), capture the 3D view, have it rendered, preview the rendering, and sign out. A
// screenshot of the whole screen follows each step (host.screenshot). scripts/run plays it under Xvfb;
// the desktop tests check its screenshots. Desktop host only, under service/with-stand-in.

const logged = (text) => host.logLines().some((l) => l.includes(text));
const text = (id) => page.eval(`document.getElementById(${JSON.stringify(id)}).textContent`);
const shown = (selector) => page.eval(`!!document.querySelector(${JSON.stringify(selector)})`);
if (!host.desktop) throw new Error('the demonstration needs the desktop host (--desktop)');

log('== 1. The person opens the Mivo panel from the host\'s menu.');
host.chooseMenuItem(1);
host.waitFor(() => page.isOpen() && page.url().includes('/api/plugin/ui'), 15000, 'the service page');
host.waitFor(() => text('status').includes('1.0.0'), 10000, 'the page knows the add-on');
check(host.palette('Mivo Design').visible, 'the panel is shown');
check(host.menuItemChecked(1), 'the menu item carries its check mark');
host.screenshot('panel-open');

log('== 2. Signing in: the add-on opened the service\'s sign-in page in the browser; it is approved there.');
host.waitFor(() => logged('Login: browser opened'), 15000, 'the sign-in page opened in the browser');
service.approve();
host.waitFor(() => logged('Login: APPROVED'), 20000, 'the add-on received its token');
host.waitIdle();
// The credits, asked for slowly enough that the page's progress shows on the screenshot.
service.queue({ path: '/api/credits', status: 200, headers: { 'Content-Type': 'application/json' },
                body: '{"credits":100}', delayMs: 2500 });
page.click('Credits');
host.waitFor(() => page.eval("document.getElementById('progress').classList.contains('on')"), 5000, 'progress shown');
host.sleep(1200);
host.screenshot('signed-in-asking-for-credits');
host.waitFor(() => text('credits').includes('100'), 10000, 'the credits');

log('== 3. The person looks at the house in 3D and captures the view.');
host.setFrontWindow('3d');
page.click('Capture view');
host.waitFor(() => shown('#beforeShot img'), 10000, 'the captured view in the page');
checkMatch(text('captureInfo'), /3D/, 'the page says it got the 3D view');
check(logged('-> 3D'), 'the add-on captured a 3D window');
host.screenshot('captured-3d-view');

log('== 4. A rendering of it.');
page.eval("document.getElementById('prompt').value = 'Golden hour, warm light in the windows, a soft lawn'; true");
page.click('Render');
host.waitFor(() => shown('#afterShot img'), 30000, 'the rendering in the page');
host.waitIdle();
// Before and after: the slider a third of the way, as the person drags it.
page.eval("const s = document.getElementById('slider'); s.value = '35'; s.dispatchEvent(new Event('input')); true");
check(page.eval("!document.getElementById('compare').hidden"), 'the before/after comparison is shown');
host.screenshot('rendered');

log('== 5. The rendering in the preview window.');
page.click('Preview');
let waited = 0;
while (waited < 5000 && !(host.palette('Mivo Design - Preview') || {}).visible) {
  host.sleep(100);
  waited += 100;
}
if ((host.palette('Mivo Design - Preview') || {}).visible) log('   the preview palette is shown');
else log('   (this add-on build shows no preview window)');
host.screenshot('preview');

log('== 6. The person signs out.');
const loads = page.loadCount();
page.click('Log out');
page.waitForLoad(loads);
host.waitIdle();
check(logged('Logout: revoke status=200'), 'the service revoked the token');
host.waitFor(() => text('status').includes('1.0.0'), 10000, 'the panel page again');
host.screenshot('signed-out');
