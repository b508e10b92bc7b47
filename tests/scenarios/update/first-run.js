// First run of the host: the user opens the panel and signs in; the service announces 1.1.0, the
// notice appears and the user picks "Skip this version".

const logged = (text) => host.logLines().some((l) => l.includes(text));

service.setVersion('1.1.0', 'Sharper renders & <b>faster</b> previews');
host.chooseMenuItem(1);
host.waitFor(() => logged('Login: browser opened'), 10000, 'sign-in started');
service.approve();
host.waitFor(() => logged('update: skipped version 1.1.0'), 15000, 'the notice was answered with Skip');
host.waitFor(() => logged('Login: APPROVED'), 15000, 'signed in');
host.waitIdle();

check(logged('http: GET /api/plugin/version?host=archicad&current=1.0.0'), 'the service was asked');
check(logged('update: available 1.1.0'), 'the log names the new version');
