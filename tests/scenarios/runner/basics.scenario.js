// The runner's walk through its fixture add-on: the menu opens a palette with a page, the page's
// calls reach the add-on with their arguments converted, the host's palette messages, close box and
// resizing work, navigations are filtered, and project event 64 ends the palette.

check(!page.isOpen(), 'no page before the panel is opened');
checkEqual(host.paletteMessage(7), false, 'message 7 answers false before the palette exists');

host.chooseMenuItem(1);
host.waitIdle();
let panel = host.palette('Fixture Panel');
check(panel !== null && panel.visible, 'menu item 1 shows the panel');
checkEqual(panel.url, 'about:blank', 'the panel shows its first page');
check(host.logLines().some((line) => line.endsWith('palette created')), 'the add-on logged the creation');

// The page side: what the add-on receives for each kind of argument.
const echoes = [];
page.define('receiveEcho', (text) => { echoes.push(text); });
page.sketchup.echo('zażółć ✓');
page.sketchup.echo('a\u0000b');
page.sketchup.echo(42.5);
page.sketchup.echo(true);
page.sketchup.echo(null);
page.sketchup.echo(undefined);
page.sketchup.echo();
page.sketchup.echo(['x', [1, { k: 'v' }]]);
page.sketchup.echo('/api/credits', '{}', 'r1', 'GET');
host.waitFor(() => echoes.length === 9, 5000, 'nine echoes');
checkEqual(echoes, [
  'string:zażółć ✓', 'string:a\u0000b', 'number:42.5', 'bool:true', 'null', 'undefined', 'none',
  'array[string:x,array[number:1,object{k=string:v}]]',
  'array[string:/api/credits,string:{},string:r1,string:GET]',
], 'each argument kind arrives as the add-on expects');

// Host actions are refused inside a page function: the page is in the middle of a call.
let refusal = '';
page.define('receiveNested', () => {
  try { host.waitIdle(100); } catch (e) { refusal = e.message; }
});
page.eval('receiveNested()');
checkMatch(refusal, /inside a page function/, 'waiting inside a page function is refused');

// Palette messages.
checkEqual(host.paletteMessage(7), true, 'message 7 answers true while shown');
host.paletteMessage(2);
checkEqual(host.palette('Fixture Panel').visible, false, 'message 2 hides it');
host.paletteMessage(3);
checkEqual(host.palette('Fixture Panel').visible, true, 'message 3 shows it again');
host.paletteMessage(1);
checkEqual(host.paletteMessage(7), false, 'message 1 closes it');
host.paletteMessage(6);
checkEqual(host.palette('Fixture Panel').visible, true, 'message 6 opens it');

// The close box hides the palette; resizing moves the browser with it.
checkEqual(host.closePalette('Fixture Panel'), true, 'the add-on accepts the close request');
checkEqual(host.palette('Fixture Panel').visible, false, 'closing hides the palette');
host.chooseMenuItem(1);
host.resizePalette('Fixture Panel', 520, 340);
panel = host.palette('Fixture Panel');
checkEqual([panel.browserWidth, panel.browserHeight], [520, 340], 'the browser fills the resized palette');

// Navigations pass the add-on's filter, whoever starts them.
page.sketchup.navigate('https://blocked.example/');
page.eval("location.href = 'https://blocked.example/from-page'");
host.waitIdle();
checkEqual(page.url(), 'about:blank', 'refused navigations leave the page where it was');
checkContains(host.logLines().map((l) => l.replace(/^\[\d+\] /, '')), 'nav blocked: https://blocked.example/from-page');

const loads = page.loadCount();
page.sketchup.navigate('data:text/html,<title>Second</title><button id="retry" onclick="sketchup.echo(&quot;clicked&quot;)">Try again</button>');
page.waitForLoad(loads);
checkEqual(page.title(), 'Second', 'an allowed navigation loads the page');
checkEqual(page.eval('[typeof sketchup.echo, typeof receiveEcho]'), ['function', 'function'],
  'the object and the page functions are present in the new page');
page.click('Try again');
host.waitFor(() => echoes[echoes.length - 1] === 'string:clicked', 5000, 'the click reached the add-on');

// Project event 64 ends the palette; the host then has no page and message 7 answers false.
host.projectEvent(64);
check(!page.isOpen(), 'no page after project event 64');
checkEqual(host.palette('Fixture Panel'), null, 'the palette is gone');
checkEqual(host.paletteMessage(7), false, 'message 7 answers false again');
