// The panel as a person meets it when the service is away for a moment: the offline page in their
// language, its retry button, the service page once it answers, links kept out of the panel, the
// close box, and the end of the project. Run under service/with-stand-in.

const logged = (text) => host.logLines().some((l) => l.includes(text));
const calls = (text) => page.calls().filter((c) => c.includes(text));

log('== 1. The service does not answer the probe: the panel shows the offline page.');
service.queue({ path: '/api/plugin/ui', status: 503, times: 1 });
host.paletteMessage(6);
host.waitFor(() => page.isOpen(), 10000, 'a page in the panel');
checkMatch(page.url(), /^file:\/\/.*\/mivo_panel\/offline\.html$/, 'the offline page is a local file');
checkContains(page.source(), '<h1>No connection</h1>', 'the offline page speaks English');
check(logged('panel: offline -> splash'), 'the log says why');
check(host.menuItemChecked(1), 'the open command carries its check mark');

log('== 2. The user switches to Polish on the offline page, still offline, and retries.');
page.sketchup.changeLanguage('PL');
host.waitFor(() => calls('setLanguage("pl")').length === 1, 5000, 'the page hears the new language');
service.queue({ path: '/api/plugin/ui', status: 500, times: 1 });
let loads = page.loadCount();
page.click('Try again');
page.waitForLoad(loads);
checkContains(page.source(), '<h1>Brak połączenia</h1>', 'the offline page is now Polish');

log('== 3. The service is back: the retry button brings its page into the same panel.');
loads = page.loadCount();
page.click('Spróbuj ponownie');
page.waitForLoad(loads);
checkMatch(page.url(), /\/api\/plugin\/ui\?v=1\.0\.0$/, 'the service page is shown');
host.waitFor(() => calls('setBridgeInfo("1.0.0")').length === 1, 10000, 'the page asked who it talks to');
const language = calls('setLanguage(');
checkEqual(language[language.length - 1], 'if(typeof setLanguage===\'function\')setLanguage("pl")',
           'the service page hears Polish');

log('== 4. A link to another site does not take the panel away.');
page.eval("location.href = 'https://example.com/elsewhere'");
host.sleep(200);
checkMatch(page.url(), /\/api\/plugin\/ui\?v=1\.0\.0$/, 'the panel stays on the service page');
check(logged('nav blocked [S4]: https://example.com/elsewhere'), 'the refusal is logged');

log('== 5. The close box hides the panel; opening it again shows the same page.');
check(host.closePalette('Mivo Design'), 'the panel accepts the close box');
check(!host.palette('Mivo Design').visible, 'the panel is hidden');
check(!host.menuItemChecked(1), 'the check mark goes with it');
check(host.paletteMessage(7) === false, 'the host hears it is closed');
host.paletteMessage(6);
check(host.palette('Mivo Design').visible, 'the panel is shown again');
checkMatch(page.url(), /\/api\/plugin\/ui\?v=1\.0\.0$/, 'with the page it had');

log('== 6. The project closes: the panel ends.');
host.projectEvent(64);
checkEqual(host.palette('Mivo Design'), null, 'no panel any more');
check(host.paletteMessage(7) === false, 'the host hears it is closed');
