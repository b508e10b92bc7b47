// Second run of the host, a day later (the driver removed the time stamp): the service still
// announces 1.1.0, which the user skipped, so the check stays quiet.

const logged = (text) => host.logLines().some((l) => l.includes(text));

host.chooseMenuItem(1);
host.waitIdle();

check(logged('Palette: open (logged in)'), 'still signed in from the first run');
check(logged('http: GET /api/plugin/version?host=archicad&current=1.0.0'), 'the service was asked again');
check(!host.logLines().some((l) => l.includes('update: ')), 'no notice and no update line');
