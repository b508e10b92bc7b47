#!/bin/sh
# expect-exit.sh CODE PROGRAM ARGS...: runs the program, shows its output, and succeeds only when it
# exits with CODE.
expected=$1
shift
"$@"
actual=$?
if [ "$actual" -ne "$expected" ]; then
    echo "expected exit code $expected, got $actual"
    exit 1
fi
echo "exit code $actual as expected"
