// Work the fixture add-on does on threads comes back through call-from-event-loop: every result
// reaches the page, in the order the threads posted, and a refused post waits for the next one.

host.chooseMenuItem(1);
host.waitIdle();
const done = [];
page.define('receiveWork', (i) => { done.push(i); });

page.sketchup.work(20);
host.waitIdle();
checkEqual(done.length, 20, 'all twenty results arrived');
checkEqual([...done].sort((a, b) => a - b), Array.from({ length: 20 }, (_, i) => i), 'each thread once');
const posted = host.logLines().map((l) => /work: (\d+) posted/.exec(l)).filter(Boolean).map((m) => Number(m[1]));
checkEqual(done, posted, 'results arrive in the order of the posts');
check(host.posts().every((p) => p.ran && !p.fromMainThread && p.command === 'FXWK'), 'every post ran');
checkEqual(host.workerThreads(), 0, 'no worker thread is left');

host.refusePosts(1);
page.sketchup.work(1);
host.waitIdle();
checkEqual(done.length, 20, 'a refused post delivers nothing yet');
check(host.logLines().some((l) => l.includes('work: post refused')), 'the refusal was logged');
page.sketchup.work(1);
host.waitIdle();
checkEqual(done.length, 22, 'the next post delivers both');
