// expect exit 1
// A scenario whose own check fails makes the runner exit with 1, after running to its end.
host.chooseMenuItem(1);
host.waitIdle();
checkEqual(host.palette('Fixture Panel').title, 'Another Title', 'this check fails on purpose');
check(true, 'later checks still run');
