// expect exit 3
// A scenario that outlives its time (--timeout 5 in the test) makes the runner exit with 3.
host.waitFor(() => false, 60000, 'something that never happens');
