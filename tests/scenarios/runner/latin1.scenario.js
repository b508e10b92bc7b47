// A scenario file that is not UTF-8 (here Latin-1: the bytes of "caf" + e-acute and "Se" + n-tilde
// + "or" below) runs, each invalid byte read as U+FFFD, in the scenario and in the page alike.
checkEqual('café', 'caf\ufffd', 'the byte reads as U+FFFD');
host.chooseMenuItem(1);
host.waitIdle();
const echoes = [];
page.define('receiveEcho', (text) => { echoes.push(text); });
page.sketchup.echo('Señor');
host.waitFor(() => echoes.length === 1, 5000, 'the echo');
checkEqual(echoes, ['string:Se\ufffdor'], 'the page sends U+FFFD on');
