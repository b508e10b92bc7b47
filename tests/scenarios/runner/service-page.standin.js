// Run under service/with-stand-in: the panel loads a page from the service stand-in over HTTPS, and
// the scenario steers the stand-in through its control port.

check(service.available(), 'a stand-in is there to steer');
service.queue({ path: '/fixture/page', status: 200,
  body: '<title>From the service</title><script>sketchup.echo(location.href)</script>' });

const echoes = [];
page.define('receiveEcho', (text) => { echoes.push(text); });
host.chooseMenuItem(1);
host.waitIdle();
const loads = page.loadCount();
page.sketchup.navigate('https://www.mivo.test/fixture/page');
page.waitForLoad(loads);
checkEqual(page.title(), 'From the service', 'the page came from the stand-in');
host.waitFor(() => echoes.length === 1, 5000, 'the page called the add-on');
checkEqual(echoes, ['string:https://www.mivo.test/fixture/page'], 'its script ran with the object present');
checkContains(service.requests().map((r) => r.method + ' ' + r.target), 'GET /fixture/page', 'the stand-in saw the request');
