// expect exit 1
// A scenario that throws stops there and makes the runner exit with 1.
check(true, 'runs before the error');
page.eval('1'); // no page is open yet: this throws
check(true, 'never reached');
